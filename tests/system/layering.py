"""The include direction of the sources, read from every #include "..." line.

The modules, lowest first. A file includes headers of its own module and of
the modules below it, never of one above:

  console/    the terminal, text files, memory, the run-time errors
  scanner/    the word reader
  tree/       the word tree, its counting and its listings
  programs/   each program's dialogue (programs/*/main.cpp)

Inside console/, basics.h (Where, PathName) and run_errors.h are at the
bottom and console.h, the services the programs call, is at the top: no
header of console/ includes it; only .cpp files that implement or call its
services do.

Inside a module the units (a header and the .cpp of the same name) form no
circle, but for the one KNOWN below.

A module's public headers (PUBLIC) are all that the modules above it and
the programs may include; its other headers are its own. The tests and the
benchmark may include those too, and say so on the line:

    #include "tree/counting.h"  // internal: the hash's key

A public header so marked is a fault as well, so that the mark stays true.
"""

import os
import re
import tempfile

from systest import check, main

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODULES = ["console", "scanner", "tree", "programs"]
PUBLIC = {
    "console": {"basics.h", "bounded_string.h", "command_line.h", "console.h", "run_errors.h", "textfile.h",
                "threads.h", "utf16.h"},
    "scanner": {"scanner.h", "cuts.h"},
    "tree": {"tree.h", "count_words.h"},
}
# tree.cpp counts the words in the index that counting.h declares over
# tree.h's nodes, and word_keys.h is the index's inline part.
KNOWN = [{"tree/tree", "tree/counting", "tree/word_keys"}]
# The code that is no module: it may reach internals, marked.
OUTSIDE = ["tests", "bench"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"(.*)$')
MARK = re.compile(r"^\s*//\s*internal\b")


def sources(root, tops):
    for top in tops:
        for base, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if d != "build" and not d.startswith(".")]
            for name in sorted(files):
                if name.endswith((".h", ".cpp", ".c")):
                    path = os.path.join(base, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), bool(MARK.match(m.group(2)))


def module_of(name):
    top = name.split("/", 1)[0]
    return top if top in MODULES else None


def circles(edges):
    """The strongly connected sets of more than one unit (Tarjan)."""
    index, low, stack, on, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = set()
            while True:
                w = stack.pop()
                on.discard(w)
                group.add(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(group)

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def faults(root, public=PUBLIC, known=KNOWN):
    """Every line of the sources under root that breaks the layering."""
    found = []
    units = {}
    for name, path in sources(root, MODULES + OUTSIDE):
        mine = module_of(name)
        for number, target, marked in includes(path):
            where = "%s:%d: %s" % (name, number, target)
            theirs = module_of(target)
            if target.split("/", 1)[0] not in MODULES + OUTSIDE:
                continue
            if not os.path.isfile(os.path.join(root, target)):
                found.append("%s: no such file" % where)
                continue
            if theirs is None:
                if mine is not None:
                    found.append("%s: a module includes the tests' or the benchmark's code" % where)
                continue
            head = target.split("/")[-1]
            own = theirs == "programs" or head in public.get(theirs, set())
            if mine is not None:
                if MODULES.index(theirs) > MODULES.index(mine):
                    found.append("%s: %s/ is above %s/" % (where, theirs, mine))
                elif theirs != mine and not own:
                    found.append("%s: internal to %s/" % (where, theirs))
                elif marked:
                    found.append("%s: marked internal, but within reach" % where)
                if mine == theirs == "console" and name.endswith(".h") and target == "console/console.h":
                    found.append("%s: console.h is the top of console/" % where)
                if mine == theirs:
                    units.setdefault(name.rsplit(".", 1)[0], set()).add(target.rsplit(".", 1)[0])
            elif own and marked:
                found.append("%s: marked internal, but public" % where)
            elif not own and not marked:
                found.append("%s: internal to %s/, and not marked so" % (where, theirs))
    for unit, targets in units.items():
        targets.discard(unit)
    for group in circles(units):
        if group not in known:
            found.append("a circle of units: %s" % " ".join(sorted(group)))
    return found


def include_direction(args):
    found = faults(SOURCE)
    check(not found, "the layering is broken:\n  " + "\n  ".join(found))
    # Every module has public headers that are there, and the known circle
    # is still one: else its exception is dead.
    for module, headers in PUBLIC.items():
        for header in headers:
            check(os.path.isfile(os.path.join(SOURCE, module, header)), "no public %s/%s" % (module, header))
    return 0


# A small tree of sources, each file one fault (or none), and the fault the
# check must name for it.
FIXTURE = {
    "console/basics.h": ("", None),
    "console/console.h": ('#include "console/basics.h"\n', None),
    "console/report.h": ('#include "console/console.h"\n', "console.h is the top of console/"),
    "console/screen.cpp": ('#include "console/console.h"\n#include "console/report.h"\n', None),
    "console/core.h": ('#include "scanner/scanner.h"\n', "scanner/ is above console/"),
    "scanner/scanner.h": ('#include "console/console.h"\n', None),
    "scanner/ways.h": ('#include "console/core.h"\n', "internal to console/"),
    "scanner/a.h": ('#include "scanner/b.h"\n', None),
    "scanner/b.cpp": ('#include "scanner/a.h"\n', None),
    "scanner/b.h": ("", None),
    "scanner/c.h": ('#include "scanner/a.h"  // internal: own\n', "marked internal, but within reach"),
    "tree/tree.h": ('#include "tests/lib/x.h"\n', "includes the tests' or the benchmark's code"),
    "programs/p/main.cpp": ('#include "tree/tree.h"\n#include "console/gone.h"\n', "no such file"),
    "tests/lib/x.h": ('#include "scanner/ways.h"\n', "internal to scanner/, and not marked so"),
    "tests/unit/y.cpp": ('#include "scanner/ways.h"  // internal: the ways\n#include "tree/tree.h"  // internal\n',
                         "marked internal, but public"),
    "bench/z.cpp": ('#include "scanner/ways.h"  // internal\n#include "console/console.h"\n', None),
}
FIXTURE_PUBLIC = {"console": {"basics.h", "console.h"}, "scanner": {"scanner.h"}, "tree": {"tree.h"}}


def faults_named(args):
    with tempfile.TemporaryDirectory() as root:
        for name, (text, _) in FIXTURE.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        found = faults(root, FIXTURE_PUBLIC, [])
        for name, (_, fault) in FIXTURE.items():
            mine = [line for line in found if line.startswith(name + ":")]
            if fault is None:
                check(not mine, "%s is sound, but the check says:\n  %s" % (name, "\n  ".join(mine)))
            else:
                check(len(mine) == 1 and fault in mine[0], "%s: expected one fault, %r; got %r" % (name, fault, mine))
        # scanner/a.h and scanner/b.cpp include each other's unit.
        check("a circle of units: scanner/a scanner/b" in found, "the circle is not named:\n  " + "\n  ".join(found))
        check(len(found) == sum(1 for _, fault in FIXTURE.values() if fault) + 1, "faults beyond the fixture's: %r"
              % found)
        # Known, the circle is let be.
        check(not [f for f in faults(root, FIXTURE_PUBLIC, [{"scanner/a", "scanner/b"}]) if "circle" in f],
              "a known circle is named")
    return 0


if __name__ == "__main__":
    raise SystemExit(main({"include_direction": include_direction, "faults_named": faults_named}))
