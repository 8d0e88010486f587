#!/usr/bin/env python3
"""What a rebuild with nothing changed leaves alone: the asset generator rewrites none of its files
when its inputs are the same (whether or not their times changed), and rewrites what changed when
they are not; the web build's time keeper puts back the time of every file that came out the same.
The native build decides by these times what to recompile and relink."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

failures = []
OUTPUTS = ["asset_blob.bin", "asset_blob.S", "asset_table.gperf", "asset_table.hpp"]


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else " " + str(detail)))
    if not condition:
        failures.append(name)


def snapshot(folder, names):
    state = {}
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            state[name] = (f.read(), os.stat(path).st_mtime_ns)
    return state


def age(folder, names):
    """Sets the files' times an hour back, so that any rewrite shows whatever the clock's grain."""
    for name in names:
        path = os.path.join(folder, name)
        old = os.stat(path).st_mtime_ns - 3600 * 10**9
        os.utime(path, ns=(old, old))


def changed(before, after):
    return sorted(name for name in before if before[name] != after[name])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--node", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--dist-times", required=True)
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="pivra-rebuild-") as root:
        dist = os.path.join(root, "dist")
        out = os.path.join(root, "out")
        shutil.copytree(options.dist, dist)

        def generate():
            run = subprocess.run([options.node, options.generator, "--dist", dist, "--out", out, "--icon",
                                  options.icon, "--symbol", "fixture"], capture_output=True, text=True)
            check("the generator succeeds", run.returncode == 0, run.stderr)
            return run.stdout

        generate()
        age(out, OUTPUTS)
        first = snapshot(out, OUTPUTS)
        record = os.path.join(out, "inputs.sha256")

        cases = [
            ("a second run", lambda: None),
            ("a run after the web build wrote the same files again",
             lambda: [os.utime(os.path.join(dist, name)) for name in ("index.html", "assets/index-C7ZfyDV1.js")]),
            ("a run without the record of its inputs",
             lambda: os.path.exists(record) and os.remove(record)),
        ]
        for name, change in cases:
            change()
            generate()
            after = snapshot(out, OUTPUTS)
            check(f"{name} rewrites nothing", changed(first, after) == [], changed(first, after))

        with open(os.path.join(dist, "assets", "index-C7ZfyDV1.js"), "a") as f:
            f.write("\nconsole.log('changed');\n")
        generate()
        after = snapshot(out, OUTPUTS)
        # The assembler file names the blob and the icon only, so it stays as it was.
        check("a changed script rewrites the blob and the tables",
              changed(first, after) == ["asset_blob.bin", "asset_table.gperf", "asset_table.hpp"],
              changed(first, after))
        age(out, OUTPUTS)
        first = snapshot(out, OUTPUTS)
        generate()
        check("and the run after that rewrites nothing", changed(first, snapshot(out, OUTPUTS)) == [])

        # The web build writes every file again; those that came out the same keep their times.
        names = ["index.html", "assets/index-Bq3xTz9e.css", "assets/vendor-Dx9aQ2Lm.js"]
        age(dist, names)
        before = snapshot(dist, names)
        times = os.path.join(root, "times.json")
        subprocess.run([sys.executable, options.dist_times, "record", dist, times], check=True)
        for name, contents in before.items():
            with open(os.path.join(dist, name), "wb") as f:
                f.write(contents[0] + (b"/* new */" if name.endswith(".css") else b""))
        subprocess.run([sys.executable, options.dist_times, "restore", dist, times], check=True)
        after = snapshot(dist, names)
        check("files built again the same keep their times, a changed one does not",
              changed(before, after) == ["assets/index-Bq3xTz9e.css"], changed(before, after))

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
