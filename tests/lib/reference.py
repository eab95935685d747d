"""What the programs should show, worked out here without their code.

The word rules are read afresh: the byte classes come from the code page 850
codec and Unicode decompositions, words are found with a regular expression,
and the end of the text is decided from where the search for a word's start
stands. The tree is a plain unbalanced binary search tree. Texts in UTF-8 are
held to their code page 850 conversion, which reads the same.
"""

import re
import unicodedata

END = 26
MAX_WORD = 255
PORTUGUESE = "çáéíóúàãõâêôüÇÁÉÍÓÚÀÃÕÂÊÔÜ"

CLEAR = b"\x1b[H\x1b[2J"
BANNER = b">> ZORVALE <<"
NAME_PROMPT = b"Nome do arquivo: "
PRE_ORDER = b">> Dados Identados em Pre-Ordem <<"
IN_ORDER = b">> Salvar em Disco: dados em ordem alfabetica [sem remocao]"
REPEATED = b">> Salvar em Disco: dados em ordem alfabetica [com remocao]"
PAUSE = b">> Tecle <enter> para continuar..."
CLOSING = b">> FIM! <<"
WORD_LABEL = b"Palavra: "
VIEW_CLOSING = b"FIM!"


def _normal_table():
    table = bytearray(range(256))
    for b in range(256):
        ch = bytes([b]).decode("cp850")
        if ch in PORTUGUESE:
            ch = unicodedata.normalize("NFD", ch)[0]
        if "a" <= ch <= "z":
            ch = ch.upper()
        if "A" <= ch <= "Z":
            table[b] = ord(ch)
    return bytes(table)


NORMAL = _normal_table()
WORD = re.compile(rb"[A-Z][A-Z0-9_]*")


def read_words(data):
    """The words of a code page 850 text in the order they are delivered.

    The search for a word's start takes bytes from pos on. After each byte
    it takes it looks at the next one; the text has ended when there is none
    or it is 26, unless the byte just taken is a letter, which then still
    begins a word. A word goes on over letters, digits and '_' and takes the
    byte that ends it; only its first 255 characters are kept."""
    text = data.translate(NORMAL)
    if END not in text:
        # Each search then goes on from the byte behind the last word.
        return [w[:MAX_WORD] for w in WORD.findall(text)]
    words = []
    pos = 0
    while True:
        m = WORD.search(text, pos)
        if m is None:
            return words
        # A 26 anywhere after the first byte taken and before the letter.
        if text.find(bytes([END]), pos + 1, m.start()) >= 0:
            return words
        words.append(m.group()[:MAX_WORD])
        pos = m.end() + 1


def count_words(words):
    """(distinct words in order of first occurrence, count of each)."""
    counts = {}
    order = []
    for w in words:
        if w in counts:
            counts[w] += 1
        else:
            counts[w] = 1
            order.append(w)
    return order, counts


def pre_order(order):
    """(word, depth) of the tree built by inserting order one by one."""
    if not order:
        return []
    left = [-1] * len(order)
    right = [-1] * len(order)
    for i in range(1, len(order)):
        w = order[i]
        p = 0
        while True:
            if w > order[p]:
                if right[p] < 0:
                    right[p] = i
                    break
                p = right[p]
            else:
                if left[p] < 0:
                    left[p] = i
                    break
                p = left[p]
    listed = []
    stack = [(0, 0)]
    while stack:
        p, depth = stack.pop()
        listed.append((order[p], depth))
        if right[p] >= 0:
            stack.append((right[p], depth + 1))
        if left[p] >= 0:
            stack.append((left[p], depth + 1))
    return listed


def line(word, count, depth=0):
    return b" " * depth + word + b" - " + str(count).encode() + b"\r\n"


def wordcount_screen(name, order, counts):
    """The whole byte stream of a wordcount run answered at every wait."""
    pause = PAUSE + b"\r\n"
    alphabetical = sorted(order)
    out = [CLEAR, BANNER + b"\r\n", b"\r\n",
           NAME_PROMPT, name, b"\r\n", b"\r\n", b"\r\n",
           PRE_ORDER + b"\r\n", b"\r\n"]
    out += [line(w, counts[w], d) for w, d in pre_order(order)]
    out += [b"\r\n", pause, b"\r\n", IN_ORDER + b"\r\n", b"\r\n"]
    out += [line(w, counts[w]) for w in alphabetical]
    out += [b"\r\n", pause, REPEATED + b"\r\n", b"\r\n"]
    out += [line(w, counts[w]) for w in alphabetical if counts[w] != 1]
    out += [b"\r\n", pause, b"\r\n", CLOSING + b"\r\n", b"\r\n"]
    return b"".join(out)


def wordview_screen(name, words):
    out = [CLEAR, NAME_PROMPT + b"\r\n", name, b"\r\n"]
    out += [WORD_LABEL + w + b"\r\n" for w in words]
    out += [VIEW_CLOSING + b"\r\n", b"\r\n"]
    return b"".join(out)


def wordcount_filtered(screen):
    """What wordcount writes as a filter for the text of a dialogue's
    screen: its three listings under their headings, the empty lines as
    they stand, no pause line, lines ending in LF."""
    start = screen.index(PRE_ORDER)
    end = screen.rindex(PAUSE)
    return screen[start:end].replace(PAUSE + b"\r\n", b"").replace(b"\r\n", b"\n")


def wordview_filtered(screen):
    """What wordview writes as a filter for the text of a dialogue's screen:
    each word shown, a line each."""
    lines = screen.split(b"\r\n")
    return b"".join(l[len(WORD_LABEL):] + b"\n" for l in lines[2:] if l.startswith(WORD_LABEL))


def wordcount_answers(name):
    """What a whole wordcount run is answered at its waits, as rules of
    (pattern, reply, most replies)."""
    return [(NAME_PROMPT, name + b"\r", 1),
            (PAUSE, b"\r", 3),
            (CLOSING + b"\r\n", b"\r", 1)]


def wordview_answers(name, key=b" "):
    return [(NAME_PROMPT + b"\r\n", name + b"\r", 1),
            (WORD_LABEL, key, None),
            (VIEW_CLOSING + b"\r\n", b"\r", 1)]


def report(number, module=None, terminal=False):
    """A regex for the run-time error report on standard output. On the
    terminal (it is written there after the terminal's mode came back) its
    CR LF may show as CR CR LF."""
    where = b"%04X" % module if module is not None else b"[0-9A-F]{4}"
    end = b"\r+\n" if terminal else b"\r\n"
    return b"Runtime error %03d at %s:[0-9A-F]{4}\\.%s" % (number, where, end)


def difference(actual, expected):
    """None when equal, else where and how the two byte strings part."""
    if actual == expected:
        return None
    n = min(len(actual), len(expected))
    at = 0
    while at + 4096 <= n and actual[at:at + 4096] == expected[at:at + 4096]:
        at += 4096
    while at < n and actual[at] == expected[at]:
        at += 1
    lo = max(0, at - 120)
    return ("outputs differ at byte %d (actual %d bytes, expected %d)\n"
            "  actual:   %r\n  expected: %r"
            % (at, len(actual), len(expected), actual[lo:at + 120], expected[lo:at + 120]))
