#!/usr/bin/env python3
"""Inserts one text box on the first page of every PDF under a corpus and checks each output
with qpdf: no error or warning that the input did not have, and the same page count.

    tools/insert_corpus_check.py [--build BUILD_DIR] [--fonts DIR] [CORPUS_DIR]

CORPUS_DIR defaults to $KORVANE_CORPUS_DIR, else ../shared/corpus beside the source tree. Each
file runs in a child process of this interpreter (build/py311 or build/py312 to match it), so
that a crash is one file's result. Prints one line per file that is not plainly fine, then the
counts. Exit status 1 when some output has a new qpdf problem, lost pages or crashed.
"""
import argparse
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
TASKS = json.dumps({"0": [{"text": "Inserted note: the quick brown fox jumps over the lazy dog.",
                           "rect": [72, 72, 300, 200], "color": [200, 0, 0], "size": 11,
                           "multiline": True}]})

CHILD = r"""
import sys, korvane_core
source, target, tasks, fonts = sys.argv[1:5]
try:
    out = korvane_core.Document(source).insert_text_to_pages_json(tasks, fonts)
except Exception as error:
    print(f"REFUSED {type(error).__name__}: {error}")
    sys.exit(0)
open(target, "wb").write(out)
print("WROTE")
"""


def qpdf(path):
    """(exit code, the set of problem lines with offsets and numbers blanked, page count)."""
    check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    lines = (check.stdout + check.stderr).splitlines()
    problems = {re.sub(r"\d+", "#", line.replace(str(path), "FILE")) for line in lines
                if "WARNING" in line or "ERROR" in line or line.startswith("qpdf:")}
    pages = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True, text=True)
    count = int(pages.stdout.strip()) if pages.returncode in (0, 3) and pages.stdout.strip() \
        else None
    return check.returncode, problems, count


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"))
    parser.add_argument("--fonts", default=str(SOURCE_DIR / "fonts"))
    parser.add_argument("corpus", nargs="?", default=os.environ.get(
        "KORVANE_CORPUS_DIR", str(SOURCE_DIR.parent / "shared" / "corpus")))
    args = parser.parse_args()
    files = sorted(pathlib.Path(args.corpus).rglob("*.pdf"))
    env = dict(os.environ)
    env["PYTHONPATH"] = str(pathlib.Path(args.build) / ("py%d%d" % sys.version_info[:2]))
    counts = {"files": len(files), "written": 0, "refused": 0, "crashed": 0, "clean": 0,
              "new qpdf problems": 0, "page count changed": 0}
    with tempfile.TemporaryDirectory(prefix="korvane-insert-corpus-") as scratch:
        for path in files:
            target = pathlib.Path(scratch) / "out.pdf"
            run = subprocess.run([sys.executable, "-c", CHILD, str(path), str(target), TASKS,
                                  args.fonts], env=env, capture_output=True, text=True)
            name = path.relative_to(args.corpus)
            last = run.stdout.strip().splitlines()[-1] if run.stdout.strip() else ""
            if run.returncode != 0:
                counts["crashed"] += 1
                print(f"CRASHED {name}: exit {run.returncode} {run.stderr[-300:]}")
                continue
            if last.startswith("REFUSED"):
                counts["refused"] += 1
                print(f"{last.split(':')[0]} {name}: {last.split(':', 1)[1].strip()}")
                continue
            counts["written"] += 1
            code_in, problems_in, pages_in = qpdf(path)
            code_out, problems_out, pages_out = qpdf(target)
            new = sorted(problems_out - problems_in)
            bad = False
            # qpdf exits 0 when clean, 3 with warnings only, 2 with errors.
            worse = {0: 0, 3: 1, 2: 2}
            if new or worse.get(code_out, 2) > worse.get(code_in, 2):
                counts["new qpdf problems"] += 1
                bad = True
                print(f"NEW QPDF PROBLEMS {name}: exit {code_in} -> {code_out}; "
                      + " | ".join(new[:3]))
            if pages_in != pages_out:
                counts["page count changed"] += 1
                bad = True
                print(f"PAGES {name}: {pages_in} -> {pages_out}")
            if not bad:
                counts["clean"] += 1
            target.unlink(missing_ok=True)
    print(json.dumps(counts))
    return 1 if counts["crashed"] or counts["new qpdf problems"] or \
        counts["page count changed"] else 0


if __name__ == "__main__":
    sys.exit(main())
