"""Whole runs on a Portuguese text in UTF-8 in several forms, and in UTF-16
without a byte-order mark and in two codes at once, Windows-1252 and UTF-8
by lines: each screen of both programs is the same, byte for byte, as on the
text's code page 850 conversion, whose screens are held to the word rules."""

import os
import subprocess
import sys
import unicodedata

from systest import check, count_data, count_in, main, same, view_data, view_in, workdir, write_file

HERE = os.path.dirname(os.path.abspath(__file__))
BOM = "\ufeff".encode()


def text():
    with open(os.path.join(HERE, "fixtures", "portugues.txt"), "rb") as f:
        return f.read()


def code_page_850(data):
    converted = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP850"], input=data,
                               stdout=subprocess.PIPE, check=True).stdout
    check(converted == data.decode().encode("cp850"), "iconv and the cp850 codec disagree")
    return converted


def nfd(data):
    return unicodedata.normalize("NFD", data.decode()).encode()


def crlf(data):
    return data.replace(b"\n", b"\r\n")


def by_lines(data, first, other):
    """Every third line, from the second, in the code other, the rest in first."""
    lines = data.decode().split("\n")
    return b"\n".join(l.encode(other if k % 3 == 1 else first) for k, l in enumerate(lines))


FORMS = {
    "utf8": lambda d: d,
    "utf8_nfd": nfd,
    "utf8_bom_crlf": lambda d: BOM + crlf(d),
    "utf8_nfd_bom_crlf": lambda d: BOM + crlf(nfd(d)),
    "utf16le_no_mark": lambda d: d.decode().encode("utf-16-le"),
    "utf16be_no_mark": lambda d: crlf(d).decode().encode("utf-16-be"),
    "windows1252_utf8_lines": lambda d: by_lines(d, "cp1252", "utf-8"),
    "utf8_windows1252_lines": lambda d: by_lines(crlf(d), "utf-8", "cp1252"),
}


def same_screens(args, form):
    original = text()
    data = FORMS[form](original)
    reference = code_page_850(original)
    check(data != reference and any(b >= 0x80 for b in data), "the form is no UTF-8 text")
    counted, words = count_data(args.wordcount, reference)
    # Words that hold accented letters, lower and upper case.
    for word in (b"LICAO", b"CORACAO", b"LINGUICA", b"ACUCAR", b"CORACOES", b"AGUENTAR", b"LAMPADA"):
        check(word in words, "%r not among the words of the code page 850 form" % word)
    viewed, _ = view_data(args.wordview, reference)
    with workdir() as d:
        write_file(d, data)
        same(count_in(args.wordcount, d).output, counted.output, "wordcount on %s" % form)
        same(view_in(args.wordview, d).output, viewed.output, "wordview on %s" % form)
    return 0


CASES = {form: (lambda args, form=form: same_screens(args, form)) for form in FORMS}

if __name__ == "__main__":
    sys.exit(main(CASES))
