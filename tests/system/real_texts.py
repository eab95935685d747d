"""Whole runs on the Portuguese text a Debian machine carries (fortunes-br's
"brasil", the pt_BR message catalogues of bash, coreutils, apt and dpkg as
text, the pt_BR manual pages), each in the codes Brazilian text is saved
in: Windows-1252, ISO-8859-1, UTF-16 in either order behind its byte-order
mark and without one, Windows-1252 with its first accented line in UTF-8 and
UTF-8 with that line in Windows-1252 give the screens of the UTF-8 original
byte for byte, as Mac Roman, named, gives its listings; code page 850, with
and without box drawing at its top, the screens of the word rules over it. wordcount runs on every text, wordview, which waits for a
key after each word, on the catalogues of up to 64 KiB (apt and dpkg). A character a code lacks is '?' there, a separator as
it is in UTF-8."""

import concurrent.futures
import glob
import gzip
import os
import shutil
import subprocess
import sys

import reference
from systest import SKIP, check, count_in, filtered, main, same, view_in, workdir, write_file

BOX = bytes([0xc9] + [0xcd] * 40 + [0xbb]) + b"\r\n" + bytes([0xba]) + b" Texto " + bytes([0xba]) + b"\r\n"
CATALOGUES = ("bash", "coreutils", "apt", "dpkg")


def fortunes():
    listed = subprocess.run(["dpkg", "-L", "fortunes-br"], capture_output=True, text=True).stdout.split()
    return {os.path.basename(p): open(p, "rb").read() for p in listed if p.endswith("/brasil")}


def catalogues():
    if shutil.which("msgunfmt") is None:
        return {}
    texts = {}
    for name in CATALOGUES:
        path = "/usr/share/locale/pt_BR/LC_MESSAGES/%s.mo" % name
        if os.path.exists(path):
            texts[name] = subprocess.run(["msgunfmt", path], capture_output=True, check=True).stdout
    return texts


def manual_pages():
    paths = sorted(glob.glob("/usr/share/man/pt_BR/man*/*.gz"))
    return {os.path.relpath(p, "/usr/share/man/pt_BR"): gzip.open(p).read() for p in paths}


def pasted(s, base, line):
    """s in the code base, its first line with an accent in the code line."""
    lines = s.split("\n")
    first = next((k for k, l in enumerate(lines) if any(ord(c) > 127 for c in l)), 0)
    return b"\n".join(l.encode(line if k == first else base, "replace") for k, l in enumerate(lines))


def forms(text):
    """(name, bytes, whether the screens are those of the UTF-8 original)."""
    s = text.decode("utf-8")
    return [("windows-1252", s.encode("cp1252", "replace"), True),
            ("iso-8859-1", s.encode("latin-1", "replace"), True),
            ("utf-16le", b"\xff\xfe" + s.encode("utf-16-le"), True),
            ("utf-16be", b"\xfe\xff" + s.encode("utf-16-be"), True),
            ("utf-16le without a mark", s.encode("utf-16-le"), True),
            ("utf-16be without a mark", s.encode("utf-16-be"), True),
            ("windows-1252 with a line of utf-8", pasted(s, "cp1252", "utf-8"), True),
            ("utf-8 with a line of windows-1252", pasted(s, "utf-8", "cp1252"), True),
            ("cp850", s.encode("cp850", "replace"), False),
            ("cp850 behind box drawing", BOX + s.encode("cp850", "replace"), False)]


def screens(args, data, view):
    with workdir() as d:
        write_file(d, data)
        counted = count_in(args.wordcount, d, 300).output
        viewed = view_in(args.wordview, d, 600).output if view else None
    return counted, viewed


def mac_roman_listings(args, text):
    """The filter's listings of the text in Mac Roman, named."""
    with workdir() as d:
        write_file(d, text.decode("utf-8").encode("mac-roman", "replace"))
        code, out, err = filtered([args.wordcount, "--encoding=macintosh", "in.txt"], d, 300)
    check((code, err) == (0, b""), "Mac Roman: exit %d, stderr %r" % (code, err[-2000:]))
    return out


# wordview waits for a key after each word: it runs on the smaller texts.
VIEWED = 64 * 1024


def check_text(args, name, text, view):
    """Every form of one text; returns the accented words it has."""
    view = view and len(text) <= VIEWED
    original = screens(args, text, view)
    words = reference.read_words(text)
    check(reference.code_of(text) == "utf-8", "%s: not read as UTF-8" % name)
    same(original[0], reference.wordcount_screen(b"in.txt", *reference.count_words(words)),
         "%s: wordcount on the UTF-8 original" % name)
    made = forms(text)
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        shown = list(pool.map(lambda f: screens(args, f[1], view), made))
    for (form, data, as_original), got in zip(made, shown):
        if as_original:
            expected = original
        else:
            w = reference.read_words(data, "cp850")
            expected = (reference.wordcount_screen(b"in.txt", *reference.count_words(w)),
                        reference.wordview_screen(b"in.txt", w) if view else None)
        same(got[0], expected[0], "%s in %s: wordcount" % (name, form))
        if view:
            same(got[1], expected[1], "%s in %s: wordview" % (name, form))
    same(mac_roman_listings(args, text), reference.wordcount_filtered(original[0]), "%s in Mac Roman" % name)
    accented = sum(1 for w in text.decode().split() if any(c in reference.PORTUGUESE for c in w))
    return accented


def run_texts(args, texts, view):
    if not texts:
        print("the texts are not on this machine: fortunes-br's brasil, msgunfmt (gettext) with the pt_BR "
              "catalogues of bash, coreutils, apt and dpkg, the pt_BR manual pages (apt-get install fortunes-br "
              "gettext; .ci/run does)")
        return SKIP
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        done = {name: pool.submit(check_text, args, name, text, view) for name, text in texts.items()}
        accented = sum(f.result() for f in done.values())
    print("%d texts, %d accented words, each in %d forms" % (len(texts), accented, len(forms(b""))))
    return 0


CASES = {
    "fortunes": lambda args: run_texts(args, fortunes(), False),
    "catalogues": lambda args: run_texts(args, catalogues(), True),
    "manual_pages": lambda args: run_texts(args, manual_pages(), False),
}

if __name__ == "__main__":
    sys.exit(main(CASES))
