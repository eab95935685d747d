"""Whole runs on a Portuguese text in UTF-8 in several forms: each screen of
both programs is the same, byte for byte, as on the text's code page 850
conversion, whose screens are held to the word rules."""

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


FORMS = {
    "utf8": lambda d: d,
    "utf8_nfd": nfd,
    "utf8_bom_crlf": lambda d: BOM + crlf(d),
    "utf8_nfd_bom_crlf": lambda d: BOM + crlf(nfd(d)),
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
