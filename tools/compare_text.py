#!/usr/bin/env python3
"""How far our page text agrees with two peers, pdftotext and PyMuPDF, page by page.

For every PDF under the corpus (../shared/corpus next to the source tree, or
$KORVANE_CORPUS_DIR), our text of each page is compared with pdftotext's (poppler-utils)
and with PyMuPDF's text of the page content (python3-fitz, annotations left out:
page.get_displaylist(annots=False).get_textpage().extractText()), as multisets of their
non-space characters: agreement = 2 * matching / (ours + theirs), 1.0 when both are
empty. Reading order and spacing do not count, so the figure measures which characters
were found. Files that the corpus's pages.tsv marks as encrypted are left out. Pages
below the threshold against both peers are listed; the last lines are the summaries,
against each peer and against the closer one.

  tools/compare_text.py [--tool build/kor_pagetext] [--threshold 0.9]
                        [--fitz-python python3] [files...]

--fitz-python names the interpreter that has PyMuPDF (Debian's python3 with python3-fitz);
by default the one running this script.
"""
import argparse
import collections
import locale
import os
import subprocess
import sys

FITZ_PAGES = r"""
import sys
import fitz
doc = fitz.open(sys.argv[1])
out = []
for page in doc:
    out.append(page.get_displaylist(annots=False).get_textpage().extractText())
sys.stdout.write("\f".join(out) + "\f")
"""


def corpus_files():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.environ.get("KORVANE_CORPUS_DIR") or os.path.join(here, "..", "..", "shared", "corpus")
    files = []
    for sub in ("real", "bench"):
        folder = os.path.join(root, sub)
        if os.path.isdir(folder):
            files += sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".pdf"))
    return files


def encrypted_files(paths):
    """Base names that a pages.tsv beside the files marks as encrypted."""
    names = set()
    for folder in sorted({os.path.dirname(p) for p in paths}):
        table = os.path.join(folder, "pages.tsv")
        if not os.path.isfile(table):
            continue
        with open(table, encoding="utf-8") as f:
            for line in f:
                cells = line.rstrip("\n").split("\t")
                if len(cells) >= 3 and cells[2] == "yes":
                    names.add(cells[0])
    return names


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
    locale.setlocale(locale.LC_ALL, "C")
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(here, "..", "build", "kor_pagetext"))
    parser.add_argument("--threshold", type=float, default=0.9)
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--fitz-python", default=sys.executable)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    files = args.files or corpus_files()
    if not files:
        print("no corpus files found", file=sys.stderr)
        return 1
    code, _, err = run([args.fitz_python, "-c", "import fitz"], args.timeout)
    if code != 0:
        print(f"PyMuPDF is not importable by {args.fitz_python}: {err.strip()}", file=sys.stderr)
        return 1
    skipped = encrypted_files(files)
    total_pages = 0
    good = {"pdftotext": 0, "PyMuPDF": 0, "closer peer": 0}
    low = []
    left_out = 0
    for path in files:
        name = os.path.basename(path)
        if name in skipped:
            left_out += 1
            continue
        code, ours_text, err = run([args.tool, path], args.timeout)
        if code not in (0, 2):
            print(f"{name}: our tool failed ({code}): {err.strip()}", file=sys.stderr)
        _, poppler_text, _ = run(["pdftotext", "-enc", "UTF-8", path, "-"], args.timeout)
        code, fitz_text, err = run([args.fitz_python, "-c", FITZ_PAGES, path], args.timeout)
        if code != 0:
            print(f"{name}: PyMuPDF failed: {err.strip().splitlines()[-1:]}", file=sys.stderr)
        ours = pages_of(ours_text)
        peers = {"pdftotext": pages_of(poppler_text), "PyMuPDF": pages_of(fitz_text)}
        count = max([len(ours)] + [len(p) for p in peers.values()])
        for i in range(count):
            a = ours[i] if i < len(ours) else ""
            scores = {}
            for peer, pages in peers.items():
                scores[peer] = agreement(a, pages[i] if i < len(pages) else "")
            scores["closer peer"] = max(scores["pdftotext"], scores["PyMuPDF"])
            total_pages += 1
            for key, score in scores.items():
                if score >= args.threshold:
                    good[key] += 1
            if scores["closer peer"] < args.threshold:
                low.append((name, i, scores, len(a)))
        counts = {peer: len(pages) for peer, pages in peers.items()}
        if any(n != len(ours) for n in counts.values()):
            print(f"{name}: page counts differ: ours {len(ours)}, pdftotext {counts['pdftotext']}, "
                  f"PyMuPDF {counts['PyMuPDF']}")
    for name, page, scores, n_ours in low:
        print(f"{name} page {page}: pdftotext {scores['pdftotext']:.3f}, "
              f"PyMuPDF {scores['PyMuPDF']:.3f} (ours {n_ours} chars)")
    if left_out:
        print(f"encrypted files left out: {left_out}")
    for key in ("pdftotext", "PyMuPDF", "closer peer"):
        print(f"pages at or above {args.threshold} against {key}: {good[key]} of {total_pages}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
