"""The patches that take each speed trick out for bench/tricks.py still apply
to the code, and one that no longer does fails the script, named."""

import os
import subprocess
import sys
import tempfile

from systest import check, main

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(SOURCE, "bench", "tricks.py")
PATCHES = os.path.join(SOURCE, "bench", "tricks")


def tricks(build, *more):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.join(SOURCE, "tests", "lib"),
                                                       os.environ.get("PYTHONPATH", "")]))
    return subprocess.run([sys.executable, "-B", SCRIPT, "--build", build, "--check", *more], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)


def patches_apply(args):
    names = sorted(f[:-len(".patch")] for f in os.listdir(PATCHES) if f.endswith(".patch"))
    check(names, "no patches in %s" % PATCHES)
    with tempfile.TemporaryDirectory() as build:
        done = tricks(build)
        check(done.returncode == 0, "tricks.py --check ended with %d:\n%s" % (done.returncode, done.stderr))
        for name in names:
            copy = os.path.join(build, "tricks", name, "src")
            diff = subprocess.run(["diff", "-r", "-q", "-x", "build", "-x", ".git", "-x", "__pycache__", SOURCE, copy],
                                  stdout=subprocess.PIPE, text=True).stdout
            # Each patch changes the copy, and only what it names.
            with open(os.path.join(PATCHES, name + ".patch")) as f:
                named = {line.split()[2][2:] for line in f if line.startswith("diff --git ")}
            changed = {line.split()[1][len(SOURCE) + 1:] for line in diff.splitlines() if line.startswith("Files ")}
            check(changed and changed == named, "%s: the copy differs in %s, the patch names %s"
                  % (name, sorted(changed), sorted(named)))
    return 0


def stale_patch_named(args):
    with tempfile.TemporaryDirectory() as scratch:
        patches = os.path.join(scratch, "patches")
        os.mkdir(patches)
        with open(os.path.join(PATCHES, "counting-threads.patch")) as f:
            good = f.read()
        with open(os.path.join(patches, "good.patch"), "w") as f:
            f.write(good)
        # The same trick after its code changed under the patch's context.
        stale = good.replace("\n bool CountInThreads(WordTree& tree, TextInput& in) {\n",
                             "\n bool CountInThreads(WordTree& tree, TextInput& input) {\n")
        check(stale != good, "counting-threads.patch no longer has the line this test changes")
        with open(os.path.join(patches, "stale.patch"), "w") as f:
            f.write(stale)
        done = tricks(os.path.join(scratch, "build"), "--patches", patches)
        check(done.returncode == 1, "a stale patch: tricks.py ended with %d" % done.returncode)
        check("the patch of stale no longer applies" in done.stderr, "the stale patch is not named:\n%s" % done.stderr)
        check(done.stderr.endswith("patches that no longer apply: stale\n") and "the patch of good" not in done.stderr,
              "not the stale patch alone is named:\n%s" % done.stderr)
    return 0


if __name__ == "__main__":
    raise SystemExit(main({"patches_apply": patches_apply, "stale_patch_named": stale_patch_named}))
