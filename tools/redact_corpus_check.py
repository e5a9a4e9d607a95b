#!/usr/bin/env python3
"""Redacts the upper half of the first page of every corpus file and checks the result.

For each PDF under the corpus (real/ and bench/, encrypted files passed over) the module's
`redact_pages_bytes` removes the text under the upper half of page 1 (display coordinates).
Then:
  - `qpdf --check` runs on the input and on the output; a warning or error line of the output
    that the input did not have, or a worse exit status, counts as new;
  - PyMuPDF lists the words that page 1's content draws before and after: every word lying
    wholly outside the rectangle must still be there (same text, box within a point), and no
    word lying wholly inside it may remain. Words of annotation and field appearances, which
    redaction keeps, are counted apart and must all remain.
The last lines give the counts. Run it under an interpreter that has PyMuPDF (fitz), with the
module built for that interpreter:
  /usr/bin/python3 tools/redact_corpus_check.py --build build [--corpus DIR] [--keep DIR]
"""
import argparse
import collections
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
TOLERANCE = 1.0  # points a kept word may move (numbers are rewritten in single precision)


def load_module(build):
    tag = f"py{sys.version_info.major}{sys.version_info.minor}"
    sys.path.insert(0, str(pathlib.Path(build).resolve() / tag))
    import korvane_core
    return korvane_core


def corpus_files(corpus):
    files = []
    for sub in ("real", "bench"):
        files += sorted((corpus / sub).glob("*.pdf"))
    return files


def qpdf_problems(path):
    done = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    lines = done.stdout.splitlines() + done.stderr.splitlines()
    # qpdf's all-clear ("No syntax or stream encoding errors found; the file may still contain
    # errors that qpdf cannot detect") names errors too.
    clear = ("No syntax or stream encoding errors found", "errors that qpdf cannot detect")
    problems = {line.replace(str(path), "FILE") for line in lines
                if ("WARNING" in line or "error" in line.lower())
                and not any(c in line for c in clear)}
    return done.returncode, problems


def display_words(fitz, path, annots):
    """Page 1's words as (text, (x0, y0, x1, y1)) in display space (rotation applied), drawn
    by the page content only, or with the annotations' appearances too."""
    with fitz.open(str(path)) as doc:
        page = doc[0]
        # A display list holds the page as shown: its coordinates have the rotation applied.
        text_page = page.get_displaylist(annots=annots).get_textpage()
        return [(w[4], tuple(w[:4])) for w in text_page.extractWORDS()]


def outside(box, rect):
    return box[2] < rect[0] or box[0] > rect[2] or box[3] < rect[1] or box[1] > rect[3]


def inside(box, rect):
    return box[0] >= rect[0] and box[2] <= rect[2] and box[1] >= rect[1] and box[3] <= rect[3]


def missing_words(before, after, rect):
    """Words wholly outside rect before that are not found after."""
    left = collections.defaultdict(list)
    for text, box in after:
        left[text].append(box)
    lost = []
    for text, box in before:
        if not outside(box, rect):
            continue
        boxes = left[text]
        match = next((i for i, b in enumerate(boxes)
                      if all(abs(p - q) <= TOLERANCE for p, q in zip(box, b))), None)
        if match is None:
            lost.append((text, box))
        else:
            boxes.pop(match)
    return lost


def check_file(core, fitz, path, work, keep):
    """One file's outcome: a dict of what was found."""
    result = {"file": path.name}
    try:
        doc = core.Document(str(path))
    except Exception as e:  # noqa: BLE001 - a file the module cannot open is reported
        result["status"] = f"not opened: {e}"
        return result
    if doc.is_encrypted():
        result["status"] = "encrypted"
        return result
    if doc.page_count() == 0:
        result["status"] = "no pages"
        return result
    x0, y0, x1, y1 = doc.page_rect(0)
    rect = [x0, y0, x1, y0 + (y1 - y0) / 2]
    try:
        out = doc.redact_pages_bytes({0: [rect]})
    except Exception as e:  # noqa: BLE001 - a refusal is counted, with its message
        result["status"] = f"refused: {type(e).__name__}: {e}"
        return result
    target = work / path.name
    target.write_bytes(out)
    if keep is not None:
        (keep / path.name).write_bytes(out)
    rc_in, problems_in = qpdf_problems(path)
    rc_out, problems_out = qpdf_problems(target)
    result["new_problems"] = sorted(problems_out - problems_in)
    result["worse_exit"] = rc_out > rc_in
    # The page content: what redaction rewrites.
    before = display_words(fitz, path, False)
    after = display_words(fitz, target, False)
    result["words_outside"] = sum(1 for _, box in before if outside(box, rect))
    result["words_inside"] = sum(1 for _, box in before if inside(box, rect))
    result["lost"] = missing_words(before, after, rect)
    result["left_inside"] = [(t, b) for t, b in after if inside(b, rect)]
    # Annotation and field appearances are kept whole, inside the rectangle too.
    with_annots = display_words(fitz, target, True)
    result["left_in_annotations"] = [(t, b) for t, b in with_annots if inside(b, rect)]
    for word in result["left_inside"]:
        if word in result["left_in_annotations"]:
            result["left_in_annotations"].remove(word)
    annots_before = display_words(fitz, path, True)
    for word in display_words(fitz, path, False):
        if word in annots_before:
            annots_before.remove(word)
    result["annotation_words_lost"] = missing_words(annots_before, with_annots, [1e30, 1e30, 1e30, 1e30])
    result["status"] = "redacted"
    target.unlink()
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    default_corpus = os.environ.get("KORVANE_CORPUS_DIR") or str(ROOT.parent / "shared" / "corpus")
    parser.add_argument("--corpus", default=default_corpus)
    parser.add_argument("--keep", help="folder to keep the redacted files in")
    args = parser.parse_args()
    core = load_module(args.build)
    import fitz
    corpus = pathlib.Path(args.corpus)
    files = corpus_files(corpus)
    if not files:
        print(f"no corpus files under {corpus}")
        return 1
    keep = pathlib.Path(args.keep) if args.keep else None
    if keep is not None:
        keep.mkdir(parents=True, exist_ok=True)
    counts = collections.Counter()
    with tempfile.TemporaryDirectory(prefix="redact_corpus_") as work:
        for path in files:
            r = check_file(core, fitz, path, pathlib.Path(work), keep)
            status = r["status"]
            counts["files"] += 1
            if status != "redacted":
                key = status.split(":")[0]
                counts[key] += 1
                print(f"{path.name}: {status}")
                continue
            counts["redacted"] += 1
            counts["words outside the rectangle"] += r["words_outside"]
            counts["words inside the rectangle"] += r["words_inside"]
            counts["outside words lost"] += len(r["lost"])
            counts["inside words left"] += len(r["left_inside"])
            counts["inside words kept in annotations"] += len(r["left_in_annotations"])
            counts["annotation words lost"] += len(r["annotation_words_lost"])
            counts["new qpdf problems"] += len(r["new_problems"])
            counts["worse qpdf exit"] += int(r["worse_exit"])
            bad = (r["lost"] or r["left_inside"] or r["new_problems"] or r["worse_exit"] or
                   r["annotation_words_lost"])
            if bad:
                counts["files with a fault"] += 1
            note = "FAULT" if bad else "ok"
            print(f"{path.name}: {note}: outside {r['words_outside']}, lost {len(r['lost'])}, "
                  f"inside {r['words_inside']}, left {len(r['left_inside'])} "
                  f"(+{len(r['left_in_annotations'])} in annotations), "
                  f"new qpdf problems {len(r['new_problems'])}"
                  f"{', worse qpdf exit' if r['worse_exit'] else ''}")
            for text, box in r["lost"][:5]:
                print(f"    lost {text!r} at {tuple(round(v, 1) for v in box)}")
            for text, box in r["left_inside"][:5]:
                print(f"    left {text!r} at {tuple(round(v, 1) for v in box)}")
            for line in r["new_problems"][:5]:
                print(f"    qpdf: {line}")
    print("== counts")
    for key in ("files", "redacted", "encrypted", "refused", "not opened", "no pages",
                "files with a fault", "words outside the rectangle", "outside words lost",
                "words inside the rectangle", "inside words left",
                "inside words kept in annotations", "annotation words lost", "new qpdf problems",
                "worse qpdf exit"):
        print(f"{key}: {counts[key]}")
    return 0 if counts["files with a fault"] == 0 else 2


if __name__ == "__main__":
    sys.exit(main())
