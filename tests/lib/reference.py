"""What the programs should show, worked out here without their code.

The word rules are read afresh: the byte classes come from the code page 850
codec and Unicode decompositions, words are found with a regular expression,
and the end of the text is decided from where the search for a word's start
stands. The tree is a plain unbalanced binary search tree. A text in another
code is read as its code page 850 form: the code is chosen from the text as
the rules give it, and each character that is no letter of the 26 becomes a
separator. Two codes in one text are read per character: in UTF-8 a byte
that begins no well-formed sequence is the Windows-1252 character it is
there, and in code page 850 and Windows-1252 a UTF-8 letter of the 26 (or a
combining mark that makes one with the plain letter before it) is that
letter.
"""

import codecs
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


def _letters_of(codec):
    """The bytes from 80 hex up that are one of the 26 letters in codec."""
    return {b for b in range(0x80, 0x100) if bytes([b]).decode(codec, "replace") in PORTUGUESE}


CP850_LETTERS = _letters_of("cp850")
WINDOWS_LETTERS = _letters_of("cp1252")
COMBINING = {"\u0300", "\u0301", "\u0302", "\u0303", "\u0308", "\u0327"}


def _utf8_length(data, i):
    """The length of the well-formed UTF-8 sequence at data[i], or 0."""
    for n in (2, 3, 4):
        try:
            data[i:i + n].decode("utf-8")
            return n
        except UnicodeDecodeError:
            pass
    return 0


def _is_letter(c):
    return 65 <= c <= 90 or 97 <= c <= 122


def _weigh(window, before):
    """Code page 850 or Windows-1252 for the window that begins at a text's
    first byte from 80 hex up: runs of such bytes next to an ASCII letter
    weigh by the code in which they are letters (C7 in neither, the shared
    E0, E2, E9 by the neighbours' case), and a few of Windows' punctuation
    marks and lone letters (é, à, É, À) weigh for Windows-1252."""
    page = windows = 0
    k = 0
    n = len(window)
    while k < n:
        if window[k] < 0x80:
            k += 1
            continue
        j = k
        while j < n and window[j] >= 0x80:
            j += 1
        run = window[k:j]
        ahead = window[k - 1] if k else before
        behind = window[j] if j < n else 32
        if _is_letter(ahead) or _is_letter(behind):
            lower = 97 <= ahead <= 122 or 97 <= behind <= 122
            for c in run:
                if c == 0xc7:
                    continue
                if c in CP850_LETTERS and c in WINDOWS_LETTERS:
                    if lower:
                        windows += 1
                    else:
                        page += 1
                elif c in CP850_LETTERS:
                    page += 1
                elif c in WINDOWS_LETTERS:
                    windows += 1
            if len(run) == 1 and run[0] in (0x85, 0x94) and _is_letter(ahead) and not _is_letter(behind):
                windows += 2
            if len(run) == 1 and run[0] == 0x93 and not _is_letter(ahead) and _is_letter(behind):
                windows += 2
        elif len(run) == 1 and run[0] in (0xe9, 0xe0, 0xc9, 0xc0) and ahead in b" \t\n(" and behind in b" \t\r\n,.;:!?)":
            windows += 1
        elif len(run) == 1 and run[0] in (0x96, 0x97) and ahead == 32 and behind == 32:
            windows += 1
        k = j
    return "cp1252" if windows > page else "cp850"


def _begins_as_units(data, high):
    """UTF-16 without a mark in the text's first 4096 bytes, the high byte of
    each unit at high (1: little-endian): most units with a zero high byte
    and a low byte that is no control but the blanks and 26, surrogates in
    pairs (the window may cut one), no FFFE or FFFF."""
    w = data[:4096]
    units = [w[k + high] << 8 | w[k + 1 - high] for k in range(0, len(w) - 1, 2)]
    zero = 0
    k = 0
    while k < len(units):
        u = units[k]
        if u < 0x100:
            if u >= 0x20 or u in b"\t\n\v\f\r\x1a":
                zero += 1
        elif 0xd800 <= u < 0xdc00:
            if k + 1 < len(units) and not 0xdc00 <= units[k + 1] < 0xe000:
                return False
            k += 1
        elif 0xdc00 <= u < 0xe000 or u >= 0xfffe:
            return False
        k += 1
    return zero * 2 > len(units)


def code_of(data):
    """The code the programs read data in, chosen from the text."""
    if data[:2] == b"\xff\xfe":
        return "utf-16-le"
    if data[:2] == b"\xfe\xff":
        return "utf-16-be"
    if 0 in data[:4]:
        if _begins_as_units(data, 1):
            return "utf-16-le"
        if _begins_as_units(data, 0):
            return "utf-16-be"
    m = re.search(rb"[\x80-\xff]", data)
    if m is None:
        return "cp850"
    i = m.start()
    if _utf8_length(data, i):
        return "utf-8"
    # The byte before counts where the reading stands in a word there (a run
    # of word bytes with a letter in it ends at it); elsewhere it is taken for
    # a blank.
    j = i
    while j > 0 and (_is_letter(data[j - 1]) or 48 <= data[j - 1] <= 57 or data[j - 1] == 95):
        j -= 1
    before = data[i - 1] if any(_is_letter(c) for c in data[j:i]) else 32
    return _weigh(data[i:i + 4096], before)


def _utf16_characters(data, big):
    """The characters of UTF-16 units; a lone surrogate or an odd last byte
    is U+FFFD."""
    order = "big" if big else "little"
    units = [int.from_bytes(data[k:k + 2], order) for k in range(0, len(data) - 1, 2)]
    out = []
    k = 0
    while k < len(units):
        u = units[k]
        if 0xd800 <= u < 0xdc00 and k + 1 < len(units) and 0xdc00 <= units[k + 1] < 0xe000:
            out.append(chr(0x10000 + ((u - 0xd800) << 10) + units[k + 1] - 0xdc00))
            k += 2
            continue
        out.append("\ufffd" if 0xd800 <= u < 0xe000 else chr(u))
        k += 1
    if len(data) % 2:
        out.append("\ufffd")
    return "".join(out)


def _stray_windows(error):
    """A byte that begins no well-formed UTF-8 sequence: the letter of the 26
    it is in Windows-1252, else U+FFFD."""
    b = error.object[error.start]
    return (chr(b) if b in WINDOWS_LETTERS else "\ufffd"), error.start + 1


codecs.register_error("_stray_windows", _stray_windows)


def _byte_table(code):
    """Each byte of a code of one byte per character as the code page 850
    byte that reads the same: a letter of the 26 as itself, another byte
    from 80 hex up as '?' (code page 850 keeps its own)."""
    if code == "cp850":
        return bytes(range(256))
    table = bytearray(range(256))
    for b in range(0x80, 0x100):
        ch = bytes([b]).decode(code, "replace")
        table[b] = ch.encode("cp850")[0] if ch in PORTUGUESE else 63
    return bytes(table)


_UTF8_SEQUENCE = re.compile(rb"[\xc2-\xdf][\x80-\xbf]|[\xe0-\xef][\x80-\xbf]{2}|[\xf0-\xf4][\x80-\xbf]{3}")


def _one_byte_form(data, code):
    """A text of one byte per character: in code page 850 and Windows-1252 a
    well-formed UTF-8 sequence is its character where that is a letter of
    the 26, a combining mark after the plain letter it makes one of them
    with, or a separator of three bytes or more or of Latin-1 (below
    U+0100); other sequences are bytes. Mac Roman as it is."""
    table = _byte_table(code)
    if code == "mac-roman":
        return data.translate(table)
    out = bytearray()
    pos = 0
    for m in _UTF8_SEQUENCE.finditer(data):
        try:
            ch = m.group().decode("utf-8")
        except UnicodeDecodeError:
            continue
        joined = ""
        if ch in COMBINING and m.start() > pos and _is_letter(data[m.start() - 1]):
            joined = unicodedata.normalize("NFC", chr(data[m.start() - 1]) + ch)
        if joined and joined in PORTUGUESE:
            out += data[pos:m.start() - 1].translate(table) + joined.encode("cp850")
        elif len(m.group()) > 2 or ord(ch) < 0x100:
            out += data[pos:m.start()].translate(table) + (ch.encode("cp850") if ch in PORTUGUESE else b"?")
        else:
            continue
        pos = m.end()
    return bytes(out + data[pos:].translate(table))


def code_page_850_form(data, code=None):
    """data in code (chosen from the text when None) as the code page 850
    bytes that read the same: the six combining marks after a plain letter
    make the letter they compose, every other character that is no letter
    of the 26 becomes '?'."""
    code = code or code_of(data)
    if code in ("cp850", "cp1252", "mac-roman"):
        return _one_byte_form(data, code)
    if code == "utf-8":
        text = data.decode("utf-8", "_stray_windows")
    else:
        text = _utf16_characters(data, code == "utf-16-be")

    def compose(m):
        c = unicodedata.normalize("NFC", m.group())
        return c if c in PORTUGUESE else m.group(1) + "?"

    text = re.sub("([A-Za-z])([\u0300\u0301\u0302\u0303\u0308\u0327])", compose, text)
    return text.encode("cp850", "replace")


def read_words(data, code=None):
    """The words of a text in the order they are delivered; its code is
    chosen as the programs choose it, or given.

    The search for a word's start takes bytes from pos on. After each byte
    it takes it looks at the next one; the text has ended when there is none
    or it is 26, unless the byte just taken is a letter, which then still
    begins a word. A word goes on over letters, digits and '_' and takes the
    byte that ends it; only its first 255 characters are kept."""
    text = code_page_850_form(data, code).translate(NORMAL)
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


BY_COUNT_ALL = b">> Salvar em Disco: dados por frequencia [sem remocao]"
BY_COUNT_REPEATED = b">> Salvar em Disco: dados por frequencia [com remocao]"
LISTINGS = ("tree", "all", "repeated")


def by_count(counts):
    """The frequency model: the words by count, highest first, equal counts
    in alphabetical (byte) order."""
    return sorted(counts, key=lambda w: (-counts[w], w))


def chosen_rows(order, counts, listing, by_count_order=False, top=None):
    """The (word, count) rows of the listing all or repeated as chosen, or
    the (depth, word, count) rows of the tree."""
    if listing == "tree":
        return [(d, w, counts[w]) for w, d in pre_order(order)]
    words = by_count(counts) if by_count_order else sorted(order)
    if listing == "repeated":
        words = [w for w in words if counts[w] != 1]
    return [(w, counts[w]) for w in words[:top]]


def totals_line(counts):
    once = sum(1 for c in counts.values() if c == 1)
    return b">> Total: %d palavras, %d distintas, %d uma vez <<" % (sum(counts.values()), len(counts), once)


def chosen_listings(order, counts, listings=LISTINGS, by_count_order=False, top=None, totals=False, paused=False):
    """The chosen listings as wordcount writes them, CR LF lines: the
    dialogue's (paused) from its first heading to its closing line, or the
    filter's. Each listing stands under its heading and an empty line, with
    an empty line behind it; in the dialogue a pause follows, and an empty
    line behind that unless the repeated words' heading comes next. The
    filter writes the same without the pauses, up to the last one; the
    totals and an empty line close both."""
    shown = [name for name in LISTINGS if name in listings]
    headings = {"tree": PRE_ORDER, "all": BY_COUNT_ALL if by_count_order else IN_ORDER,
                "repeated": BY_COUNT_REPEATED if by_count_order else REPEATED}
    out = []
    for k, name in enumerate(shown):
        following = shown[k + 1] if k + 1 < len(shown) else None
        out += [headings[name] + b"\r\n", b"\r\n"]
        if name == "tree":
            out += [line(w, c, d) for d, w, c in chosen_rows(order, counts, "tree")]
        else:
            out += [line(w, c) for w, c in chosen_rows(order, counts, name, by_count_order, top)]
        out.append(b"\r\n")
        if paused:
            out.append(PAUSE + b"\r\n")
        if following != "repeated" and (paused or following is not None):
            out.append(b"\r\n")
    if totals:
        out += [totals_line(counts) + b"\r\n", b"\r\n"]
    return b"".join(out)


def chosen_screen(name, order, counts, **choice):
    """The whole byte stream of a wordcount run with the listings' options,
    answered at every wait."""
    out = [CLEAR, BANNER + b"\r\n", b"\r\n", NAME_PROMPT, name, b"\r\n", b"\r\n", b"\r\n",
           chosen_listings(order, counts, paused=True, **choice), CLOSING + b"\r\n", b"\r\n"]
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


def chosen_answers(name, listings=LISTINGS):
    """The answers of a wordcount run that shows the listings given: a
    pause each."""
    return [(NAME_PROMPT, name + b"\r", 1),
            (PAUSE, b"\r", len(listings)),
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
