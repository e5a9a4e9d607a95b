#!/usr/bin/env python3
"""How far our page text agrees with pdftotext (poppler-utils), page by page.

For every PDF under the corpus (../shared/corpus next to the source tree, or
$KORVANE_CORPUS_DIR), both texts of each page are compared as multisets of their
non-space characters: agreement = 2 * matching / (ours + theirs), 1.0 when both are
empty. Reading order and spacing do not count, so the figure measures which characters
were found. Pages below the threshold are listed; the last line is the summary.

  tools/compare_text.py [--tool build/kor_pagetext] [--threshold 0.9] [files...]
"""
import argparse
import collections
import os
import subprocess
import sys


def corpus_files():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.environ.get("KORVANE_CORPUS_DIR") or os.path.join(here, "..", "..", "shared", "corpus")
    files = []
    for sub in ("real", "bench"):
        folder = os.path.join(root, sub)
        if os.path.isdir(folder):
            files += sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".pdf"))
    return files


def pages_of(text):
    pages = text.split("\f")
    if pages and pages[-1] == "":
        pages.pop()
    return pages


def agreement(ours, theirs):
    a = collections.Counter(c for c in ours if not c.isspace())
    b = collections.Counter(c for c in theirs if not c.isspace())
    total = sum(a.values()) + sum(b.values())
    if total == 0:
        return 1.0
    matching = sum((a & b).values())
    return 2.0 * matching / total


def run(cmd, timeout):
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(here, "..", "build", "kor_pagetext"))
    parser.add_argument("--threshold", type=float, default=0.9)
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    files = args.files or corpus_files()
    if not files:
        print("no corpus files found", file=sys.stderr)
        return 1
    total_pages = 0
    good_pages = 0
    low = []
    for path in files:
        name = os.path.basename(path)
        code, ours_text, err = run([args.tool, path], args.timeout)
        if code not in (0, 2):
            print(f"{name}: our tool failed ({code}): {err.strip()}", file=sys.stderr)
        _, theirs_text, _ = run(["pdftotext", "-enc", "UTF-8", path, "-"], args.timeout)
        ours = pages_of(ours_text)
        theirs = pages_of(theirs_text)
        count = max(len(ours), len(theirs))
        for i in range(count):
            a = ours[i] if i < len(ours) else ""
            b = theirs[i] if i < len(theirs) else ""
            score = agreement(a, b)
            total_pages += 1
            if score >= args.threshold:
                good_pages += 1
            else:
                low.append((name, i, score, len(a), len(b)))
        if len(ours) != len(theirs):
            print(f"{name}: page counts differ: ours {len(ours)}, pdftotext {len(theirs)}")
    for name, page, score, n_ours, n_theirs in low:
        print(f"{name} page {page}: {score:.3f} (ours {n_ours} chars, pdftotext {n_theirs})")
    print(f"pages at or above {args.threshold}: {good_pages} of {total_pages}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
