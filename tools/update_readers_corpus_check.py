#!/usr/bin/env python3
"""Saves an insertion and a redaction of every PDF under a corpus and checks that other readers
open each output as they opened the input:
  - qpdf --check: no warning or error line the input did not have, no worse exit status, and
    the input's page count;
  - pdfinfo, pdftotext and PyMuPDF: the output opens with the page count each gives the input;
  - the trailer qpdf reads keeps the input's /Info and /ID (and /Encrypt);
  - the output cut after each %%EOF of the input (its last 8) opens in qpdf and pdfinfo as
    the input cut there does.
A call that refuses (an encrypted file, say) counts apart and writes nothing.

    tools/update_readers_corpus_check.py [--build BUILD_DIR] [--fonts DIR] [CORPUS_DIR]

Each save runs in a child process of this interpreter (build/py311 or build/py312 to match
it), so that a crash is one file's result; PyMuPDF runs in the first python3 on PATH that has
it. Prints one line per fault, then the counts. Exit status 1 when some output has a fault.
"""
import collections
import os
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from insert_corpus_check import (TASKS, corpus_arguments, pdfinfo_pages,  # noqa: E402
                                 pymupdf_pages, pymupdf_python, qpdf)

CHILD = r"""
import sys, korvane_core
method, source, target, tasks, fonts = sys.argv[1:6]
try:
    doc = korvane_core.Document(source)
    if method == "insert":
        out = doc.insert_text_to_pages_json(tasks, fonts)
    else:
        out = doc.redact_pages_bytes({0: [[0, 0, 10000, 10000]]})
except Exception as error:
    print(f"REFUSED {type(error).__name__}: {error}")
    sys.exit(0)
open(target, "wb").write(out)
print("WROTE")
"""


def pdftotext_pages(path):
    run = subprocess.run(["pdftotext", "-q", str(path), "-"], capture_output=True, timeout=600)
    return run.stdout.count(b"\f") if run.returncode == 0 else None


def trailer_keys(path):
    """/Info, /ID and /Encrypt of the trailer qpdf reads, as qpdf prints them."""
    run = subprocess.run(["qpdf", "--show-object=trailer", str(path)], capture_output=True,
                         text=True, timeout=600)
    text = run.stdout
    keys = {}
    for key in ("/Info", "/Encrypt"):
        found = re.search(re.escape(key) + r"\s+(\d+ \d+ R)", text)
        keys[key] = found.group(1) if found else None
    found = re.search(r"/ID\s*(\[[^\]]*\])", text)
    keys["/ID"] = found.group(1) if found else None
    return keys


def earlier_revision_faults(source, target, most=8):
    """The output cut after each %%EOF of the input (redaction may blank what earlier
    revisions drew, in place) must open in qpdf and pdfinfo as the input cut there does."""
    data_in, data_out = source.read_bytes(), target.read_bytes()
    faults = []
    ends = [m.end() for m in re.finditer(rb"%%EOF[\r\n]*", data_in)][-most:]
    for k, end in enumerate(ends):
        if data_out[end - 5:end] != data_in[end - 5:end]:
            faults.append(f"revision {k}: the input's %%EOF is not at {end}")
            continue
        cut_in, cut_out = target.with_suffix(".in.pdf"), target.with_suffix(".cut.pdf")
        cut_in.write_bytes(data_in[:end])
        cut_out.write_bytes(data_out[:end])
        rc_in, _, pages_in = qpdf(cut_in)
        rc_out, _, pages_out = qpdf(cut_out)
        if (rc_out, pages_out) != (rc_in, pages_in) or pdfinfo_pages(cut_out) != \
                pdfinfo_pages(cut_in):
            faults.append(f"revision {k} opens otherwise: qpdf exit {rc_in} -> {rc_out}, "
                          f"pages {pages_in} -> {pages_out}")
    return faults


def faults_of(source, target, fitz_python):
    faults = []
    faults += earlier_revision_faults(source, target)
    rc_in, problems_in, pages_in = qpdf(source)
    rc_out, problems_out, pages_out = qpdf(target)
    new = problems_out - problems_in
    if rc_out not in (0, rc_in) or new:
        faults.append(f"qpdf new problems (exit {rc_in} -> {rc_out}): {sorted(new)[:2]}")
    if pages_in is not None and pages_out != pages_in:
        faults.append(f"qpdf pages {pages_in} -> {pages_out}")
    for name, count in (("pdfinfo", pdfinfo_pages), ("pdftotext", pdftotext_pages)):
        before, after = count(source), count(target)
        if before is not None and after != before:
            faults.append(f"{name} pages {before} -> {after}")
    if fitz_python:
        before, after = pymupdf_pages(fitz_python, source, target)
        if before is not None and after != before:
            faults.append(f"PyMuPDF pages {before} -> {after}")
    keys_in, keys_out = trailer_keys(source), trailer_keys(target)
    for key, value in keys_in.items():
        if value is not None and keys_out[key] != value:
            faults.append(f"trailer {key} {value} -> {keys_out[key]}")
    return faults


def main():
    args = corpus_arguments(__doc__.splitlines()[0])
    module_dir = pathlib.Path(args.build) / f"py{sys.version_info.major}{sys.version_info.minor}"
    env = dict(os.environ, PYTHONPATH=str(module_dir))
    fitz_python = pymupdf_python()
    files = sorted(pathlib.Path(args.corpus).rglob("*.pdf"))
    counts = collections.Counter()
    with tempfile.TemporaryDirectory(prefix="update_readers_") as scratch:
        for source in files:
            for method in ("insert", "redact"):
                target = pathlib.Path(scratch) / f"{method}.pdf"
                target.unlink(missing_ok=True)
                run = subprocess.run([sys.executable, "-c", CHILD, method, str(source),
                                      str(target), TASKS, args.fonts], capture_output=True,
                                     text=True, env=env, timeout=1200)
                name = f"{method} {source.relative_to(args.corpus)}"
                if run.returncode != 0:
                    counts[f"{method} crashed"] += 1
                    print(f"CRASH {name}: {run.stderr.strip()[-200:]}")
                    continue
                if run.stdout.startswith("REFUSED"):
                    counts[f"{method} refused"] += 1
                    print(f"refused {name}: {run.stdout.strip()[:160]}")
                    continue
                faults = faults_of(source, target, fitz_python)
                counts[f"{method} {'faulty' if faults else 'fine'}"] += 1
                for fault in faults:
                    print(f"FAULT {name}: {fault}")
    print(f"{len(files)} files")
    for key in sorted(counts):
        print(f"{key}: {counts[key]}")
    return 1 if any(k.endswith(("faulty", "crashed")) for k in counts) else 0


if __name__ == "__main__":
    sys.exit(main())
