"""wordcount's options of the listings (--listing, --by-count, --top,
--totals, --format) against the reference's listings and frequency models:
the filter's output and the dialogue's whole screen on a pseudo-terminal for
one table of option sets, and the tables read back by Python's csv module."""

import csv
import io
import random

import ptyterm
import reference
from systest import NAME, check, ended_normally, filtered, main, same, workdir, write_file


def large_counts():
    # Counts on both sides of the counting sort's largest place (16384),
    # equal ones among them, first met in an order that is not alphabetical.
    counts = {b"z": 20000, b"y": 17000, b"x": 17000, b"w": 3, b"v": 16384, b"u": 16383, b"t": 16384}
    words = list(counts)
    for w, c in counts.items():
        words += [w] * (c - 1)
    return b" ".join(words) + b"\r\n"


def many_words():
    # More distinct words than the filter puts together ahead by threads,
    # with few counts, so nearly every count is shared.
    words = [b"w%05d" % i for i in range(70000)]
    random.Random(27).shuffle(words)
    return b" ".join(w for i, w in enumerate(words) for _ in range((1, 1, 2, 3)[i % 4])) + b"\r\n"


# name, text, also in the dialogue
TEXTS = [
    # Equal counts first met out of alphabetical order; accents fold.
    ("ties", b"b a c a b d e e e f A\x87\xc6o acao\r\n", True),
    ("sample", b"O gato e o rato\r\nO rato roeu a roupa do rei de Roma\r\n", True),
    ("empty", b"", True),
    ("one word", b"palavra\r\n", True),
    ("large counts", large_counts(), True),
    ("many words", many_words(), False),
]

# arguments, the model's choice
OPTION_SETS = [
    ([], {}),
    (["--listing=repeated", "--totals"], {"listings": ["repeated"], "totals": True}),
    (["--by-count", "--top=5"], {"by_count_order": True, "top": 5}),
    (["--listing=all", "--by-count"], {"listings": ["all"], "by_count_order": True}),
    (["--listing=repeated,tree"], {"listings": ["tree", "repeated"]}),
    (["--listing=tree", "--totals"], {"listings": ["tree"], "totals": True}),
    (["--listing=all,repeated", "--top=2"], {"listings": ["all", "repeated"], "top": 2}),
    (["--top=3"], {"top": 3}),
    (["--by-count", "--top=1000000", "--totals"], {"by_count_order": True, "top": 1000000, "totals": True}),
    (["--listing", "all", "--top", "1", "--by-count"], {"listings": ["all"], "top": 1, "by_count_order": True}),
    (["--listing=REPEATED", "--by-count", "--top=2"], {"listings": ["repeated"], "by_count_order": True, "top": 2}),
    (["--totals", "--listing=all,tree", "--by-count"], {"listings": ["tree", "all"], "by_count_order": True,
                                                         "totals": True}),
    (["--top=99999999999999999999999"], {}),
]


def model(data):
    return reference.count_words(reference.read_words(data))


def filter_option_sets(args):
    for label, data, _ in TEXTS:
        order, counts = model(data)
        with workdir() as d:
            write_file(d, data)
            for options, choice in OPTION_SETS:
                what = "%s, %r" % (label, options)
                code, out, err = filtered([args.wordcount] + options + [NAME.decode()], d)
                check((code, err) == (0, b""), "%s: exit %d, stderr %r" % (what, code, err))
                same(out, reference.chosen_listings(order, counts, **choice).replace(b"\r\n", b"\n"), what)
    return 0


def dialogue_option_sets(args):
    # The pauses as many as the listings shown, the options given before
    # the name typed at the prompt.
    for label, data, dialogue in TEXTS:
        if not dialogue:
            continue
        order, counts = model(data)
        with workdir() as d:
            write_file(d, data)
            for options, choice in OPTION_SETS:
                what = "%s, %r" % (label, options)
                rules = reference.chosen_answers(NAME, choice.get("listings", reference.LISTINGS))
                result = ptyterm.run([args.wordcount] + options, rules, d)
                ended_normally(result, what)
                same(result.output, reference.chosen_screen(NAME, order, counts, **choice), what)
    return 0


# arguments, the listing, the model's choice
TABLES = [
    ([], "all", {}),
    (["--listing=repeated"], "repeated", {}),
    (["--listing=tree"], "tree", {}),
    (["--by-count", "--top=4"], "all", {"by_count_order": True, "top": 4}),
    (["--listing=repeated", "--by-count"], "repeated", {"by_count_order": True}),
    (["--top=2", "--listing", "all"], "all", {"top": 2}),
]


def read_table(out, form):
    """The rows of a table as the csv module reads them, its line ends held
    to the format's."""
    text = out.decode("ascii")
    if form == "csv":
        check(out.count(b"\n") == out.count(b"\r\n") and out.endswith(b"\r\n"), "CSV lines end in CR LF: %r" % out[-80:])
        return list(csv.reader(io.StringIO(text, newline="")))
    check(b"\r" not in out and (out == b"" or out.endswith(b"\n")), "TSV lines end in LF: %r" % out[-80:])
    return list(csv.reader(io.StringIO(text, newline=""), dialect="excel-tab"))


def tables(args):
    for label, data, _ in TEXTS:
        order, counts = model(data)
        with workdir() as d:
            write_file(d, data)
            for form in ("tsv", "csv"):
                for options, listing, choice in TABLES:
                    what = "%s, --format=%s %r" % (label, form, options)
                    code, out, err = filtered([args.wordcount, "--format=" + form] + options + [NAME.decode()], d)
                    check((code, err) == (0, b""), "%s: exit %d, stderr %r" % (what, code, err))
                    rows = read_table(out, form)
                    if form == "csv":
                        header = ["depth", "word", "count"] if listing == "tree" else ["word", "count"]
                        check(rows[:1] == [header], "%s: header %r" % (what, rows[:1]))
                        rows = rows[1:]
                    expected = [[str(field) if isinstance(field, int) else field.decode() for field in row]
                                for row in reference.chosen_rows(order, counts, listing, **choice)]
                    check(rows == expected, "%s: %d rows, %r..., expected %d, %r..." % (
                        what, len(rows), rows[:4], len(expected), expected[:4]))
    return 0


if __name__ == "__main__":
    raise SystemExit(main({f.__name__: f for f in [filter_option_sets, dialogue_option_sets, tables]}))
