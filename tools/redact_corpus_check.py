#!/usr/bin/env python3
"""Redacts a rectangle in every corpus file and checks the result.

For each PDF under the corpus (real/ and bench/, encrypted files passed over) the module's
`redact_pages_bytes` removes the text under one rectangle (display coordinates):
  run a: the upper half of page 1;
  run b: the box of one word on a middle page, as PyMuPDF gives it (the middle word of the
         first page from the middle on that has words of three letters or more).
Then, for each output:
  - `qpdf --check` runs on the input and on the output; a warning or error line of the output
    that the input did not have, or a worse exit status, counts as new;
  - PyMuPDF lists the words that the page's content draws before and after: every word lying
    wholly outside the rectangle must still be there (same text, box within a point), and no
    word lying wholly inside it may remain. Words of annotation and field appearances, which
    redaction keeps, are counted apart and must all remain;
  - every earlier revision (the output cut after each %%EOF before its last) is read by PyMuPDF
    and by pdftotext: none may show, inside the rectangle on that page, a word that lay wholly
    inside it (unless an annotation shows that word there, or the page's content stream is one
    another page of the output still draws: counted apart);
  - the output opens in PyMuPDF and in pdftotext with the page count each gives the input, and
    pdftotext gives every other page the text it gives that page of the input.
Misses (words lost or left) whose glyphs our own extraction places differently from PyMuPDF
(inside the rectangle when PyMuPDF's box is outside it, or the other way round) are counted
apart; in run b they are listed by that cause and are no fault of redaction. The last lines
give the counts. Run it under a python3 with python3-fitz (PyMuPDF), with the module built for
that interpreter:
  python3 tools/redact_corpus_check.py [--build build] [--run a|b|both] [--corpus DIR] [--keep DIR]
"""
import argparse
import collections
import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
TOLERANCE = 1.0  # points a kept word may move (numbers are rewritten in single precision)
CROP_MARGIN = 1.0  # points pdftotext's crop keeps inside the rectangle, off its neighbours
GLYPH_SHRINK = 0.1  # the hit test shrinks a glyph's box by this share of its size, each side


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


def display_words(fitz, path, annots, page_index=0):
    """The page's words as (text, (x0, y0, x1, y1)) in display space (rotation applied), drawn
    by the page content only, or with the annotations' appearances too."""
    with fitz.open(str(path)) as doc:
        page = doc[page_index]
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


def revision_cuts(data):
    """The file as it stood at each revision before the last: cut after each %%EOF (and its line
    end) that is not the file's last."""
    cuts = []
    for m in re.finditer(rb"%%EOF[\r\n]*", data):
        if m.end() < len(data.rstrip(b"\r\n\0 ")):
            cuts.append(data[:m.end()])
    return cuts


def pdftotext(path, args=()):
    """pdftotext's text of the file (pages end with a form feed), or None when it fails."""
    done = subprocess.run(["pdftotext", "-q", *args, str(path), "-"], capture_output=True)
    if done.returncode != 0:
        return None
    return done.stdout.decode("utf-8", "replace")


def pdftotext_pages(path):
    text = pdftotext(path)
    if text is None:
        return None
    pages = text.split("\f")
    return pages[:-1] if pages and pages[-1] == "" else pages


def pdftotext_words_in(path, page_index, rect):
    """pdftotext's words of one page within rect shrunk by CROP_MARGIN, or None."""
    x0, y0 = rect[0] + CROP_MARGIN, rect[1] + CROP_MARGIN
    w, h = rect[2] - rect[0] - 2 * CROP_MARGIN, rect[3] - rect[1] - 2 * CROP_MARGIN
    if w <= 0 or h <= 0:
        return []
    n = str(page_index + 1)
    text = pdftotext(path, ["-f", n, "-l", n, "-r", "72", "-x", str(int(x0 + 0.999)),
                            "-y", str(int(y0 + 0.999)), "-W", str(int(w)), "-H", str(int(h))])
    return None if text is None else text.split()


def page_count(fitz, path):
    try:
        with fitz.open(str(path)) as doc:
            return doc.page_count
    except Exception:  # noqa: BLE001 - a file PyMuPDF cannot open has no count
        return None


def our_glyph_boxes(core_doc, page_index):
    """Our extraction's glyph boxes of the page: (char, bbox)."""
    boxes = []
    for block in core_doc.get_rawdict(page_index)["blocks"]:
        for line in block.get("lines", []):
            for span in line["spans"]:
                boxes += [(c["c"], c["bbox"]) for c in span["chars"]]
    return boxes


def hit_by(box, rect):
    """Whether our hit test takes a glyph of this box under rect: its box shrunk by a tenth."""
    dx, dy = (box[2] - box[0]) * GLYPH_SHRINK, (box[3] - box[1]) * GLYPH_SHRINK
    return (min(rect[2], box[2] - dx) > max(rect[0], box[0] + dx) and
            min(rect[3], box[3] - dy) > max(rect[1], box[1] + dy))


def glyph_box_differs(glyphs, word, rect, should_hit):
    """Whether our glyphs of a PyMuPDF word (its characters whose boxes meet its box) are judged
    against rect otherwise than PyMuPDF's box is: none hit when it lies wholly inside, or some
    hit when it lies wholly outside."""
    text, word_box = word
    grown = (word_box[0] - TOLERANCE, word_box[1] - TOLERANCE,
             word_box[2] + TOLERANCE, word_box[3] + TOLERANCE)
    # Glyphs PyMuPDF cannot read (U+FFFD) are ours whatever we read them as: matched by place.
    unread = "\ufffd" in text
    mine = [b for c, b in glyphs if (unread or c in text) and not outside(b, grown)]
    if not mine:
        return False
    hits = [hit_by(b, rect) for b in mine]
    return not any(hits) if should_hit else any(hits)


def choose_word(fitz, path, count):
    """Run b's page and rectangle: the middle word of the first page from the middle on that
    has words, one of three letters or digits or more where there is one."""
    count = min(count, page_count(fitz, path) or 0)
    order = list(range(count // 2, count)) + list(range(count // 2 - 1, -1, -1))
    for page_index in order:
        words = [w for w in display_words(fitz, path, False, page_index)
                 if any(ch.isalnum() for ch in w[0])]
        longer = [w for w in words if sum(ch.isalnum() for ch in w[0]) >= 3]
        words = longer or words
        if words:
            text, box = words[len(words) // 2]
            return page_index, list(box), text
    return None


def check_file(core, fitz, path, work, keep, run):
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
    if run == "a":
        page_index = 0
        x0, y0, x1, y1 = doc.page_rect(0)
        rect = [x0, y0, x1, y0 + (y1 - y0) / 2]
    else:
        chosen = choose_word(fitz, path, doc.page_count())
        if chosen is None:
            result["status"] = "no words"
            return result
        page_index, rect, word = chosen
        result["word"] = word
    result["page"] = page_index
    try:
        out = doc.redact_pages_bytes({page_index: [rect]})
    except Exception as e:  # noqa: BLE001 - a refusal is counted, with its message
        result["status"] = f"refused: {type(e).__name__}: {e}"
        return result
    target = work / path.name
    target.write_bytes(out)
    if keep is not None:
        (keep / (path.name if run == "a" else f"{path.stem}.{run}.pdf")).write_bytes(out)
    rc_in, problems_in = qpdf_problems(path)
    rc_out, problems_out = qpdf_problems(target)
    result["new_problems"] = sorted(problems_out - problems_in)
    result["worse_exit"] = rc_out > rc_in
    # The page content: what redaction rewrites.
    before = display_words(fitz, path, False, page_index)
    after = display_words(fitz, target, False, page_index)
    result["words_outside"] = sum(1 for _, box in before if outside(box, rect))
    inside_words = [(t, b) for t, b in before if inside(b, rect)]
    result["words_inside"] = len(inside_words)
    result["lost"] = missing_words(before, after, rect)
    result["left_inside"] = [(t, b) for t, b in after if inside(b, rect)]
    # Annotation and field appearances are kept whole, inside the rectangle too.
    with_annots = display_words(fitz, target, True, page_index)
    result["left_in_annotations"] = [(t, b) for t, b in with_annots if inside(b, rect)]
    for word in result["left_inside"]:
        if word in result["left_in_annotations"]:
            result["left_in_annotations"].remove(word)
    annots_before = display_words(fitz, path, True, page_index)
    for word in display_words(fitz, path, False, page_index):
        if word in annots_before:
            annots_before.remove(word)
    result["annotation_words_lost"] = missing_words(annots_before, with_annots,
                                                    [1e30, 1e30, 1e30, 1e30])
    # Misses our own glyph boxes explain.
    glyphs = our_glyph_boxes(doc, page_index)
    result["lost_glyph_box"] = [w for w in result["lost"]
                                if glyph_box_differs(glyphs, w, rect, False)]
    result["left_glyph_box"] = [w for w in result["left_inside"]
                                if glyph_box_differs(glyphs, w, rect, True)]
    # Words that annotation appearances show there stay: pdftotext reads those too.
    shown_by_annotations = {t for t, b in annots_before if not outside(b, rect)}
    check_revisions(fitz, out, target, work / f"cut-{path.name}", page_index, rect,
                    {t for t, _ in inside_words} - shown_by_annotations, result)
    check_other_pages(fitz, path, target, page_index, result)
    result["status"] = "redacted"
    target.unlink()
    return result


def content_streams(fitz, path, pages):
    """The content stream numbers the given pages draw, as PyMuPDF reads the file."""
    found = set()
    with fitz.open(str(path)) as doc:
        for i in pages:
            if i < doc.page_count:
                found.update(doc[i].get_contents())
    return found


def check_revisions(fitz, out, target, cut_path, page_index, rect, inside_texts, result):
    """The words that lay wholly inside the rectangle, looked for in every earlier revision. An
    earlier revision that draws the page through a content stream that another page of the
    output still draws shows them on that page anyway: listed by that cause, no fault."""
    result["revisions"] = 0
    result["revisions_unread"] = 0
    result["revision_words"] = []
    result["revision_words_shared"] = []
    others = None
    for i, cut in enumerate(revision_cuts(out)):
        result["revisions"] += 1
        cut_path.write_bytes(cut)
        found = []
        try:
            count = page_count(fitz, cut_path)
            if count is not None and page_index < count:
                for text, box in display_words(fitz, cut_path, False, page_index):
                    if text in inside_texts and inside(box, rect):
                        found.append((i, "pymupdf", text))
            else:
                result["revisions_unread"] += 1
        except Exception:  # noqa: BLE001 - an earlier revision PyMuPDF cannot read shows nothing
            result["revisions_unread"] += 1
        words = pdftotext_words_in(cut_path, page_index, rect)
        found += [(i, "pdftotext", text) for text in words or [] if text in inside_texts]
        if found:
            if others is None:
                total = page_count(fitz, target) or 0
                others = content_streams(fitz, target, [p for p in range(total) if p != page_index])
            try:
                shared = bool(content_streams(fitz, cut_path, [page_index]) & others)
            except Exception:  # noqa: BLE001 - unreadable: no cause found
                shared = False
            result["revision_words_shared" if shared else "revision_words"] += found
    if cut_path.exists():
        cut_path.unlink()


def check_other_pages(fitz, path, target, page_index, result):
    """Page counts as PyMuPDF and pdftotext give them, and pdftotext's text of the other pages."""
    result["count_faults"] = []
    for reader, count in (("pymupdf", lambda p: page_count(fitz, p)),
                          ("pdftotext", lambda p: len(pdftotext_pages(p) or []) or None)):
        before, after = count(path), count(target)
        if before is not None and after != before:
            result["count_faults"].append(f"{reader}: {before} pages, {after} after")
    pages_in, pages_out = pdftotext_pages(path), pdftotext_pages(target)
    result["other_pages_changed"] = []
    if pages_in is not None and pages_out is not None:
        for i, (a, b) in enumerate(zip(pages_in, pages_out)):
            if i != page_index and a != b:
                result["other_pages_changed"].append(i)


COUNT_KEYS = ("files", "redacted", "encrypted", "refused", "not opened", "no pages", "no words",
              "files with a fault", "words outside the rectangle", "outside words lost",
              "of them our glyph box differs", "words inside the rectangle", "inside words left",
              "of them our glyph box differs (left)", "inside words kept in annotations",
              "annotation words lost", "new qpdf problems", "worse qpdf exit",
              "earlier revisions", "earlier revisions unreadable by pymupdf",
              "inside words in earlier revisions",
              "of them drawn by a stream another page still draws", "page count faults",
              "other pages changed")


def run_corpus(core, fitz, files, work, keep, run):
    counts = collections.Counter()
    for path in files:
        r = check_file(core, fitz, path, work, keep, run)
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
        counts["of them our glyph box differs"] += len(r["lost_glyph_box"])
        counts["inside words left"] += len(r["left_inside"])
        counts["of them our glyph box differs (left)"] += len(r["left_glyph_box"])
        counts["inside words kept in annotations"] += len(r["left_in_annotations"])
        counts["annotation words lost"] += len(r["annotation_words_lost"])
        counts["new qpdf problems"] += len(r["new_problems"])
        counts["worse qpdf exit"] += int(r["worse_exit"])
        counts["earlier revisions"] += r["revisions"]
        counts["earlier revisions unreadable by pymupdf"] += r["revisions_unread"]
        counts["inside words in earlier revisions"] += (len(r["revision_words"]) +
                                                       len(r["revision_words_shared"]))
        counts["of them drawn by a stream another page still draws"] += len(
            r["revision_words_shared"])
        counts["page count faults"] += len(r["count_faults"])
        counts["other pages changed"] += len(r["other_pages_changed"])
        # In run b a miss that our glyph box explains is listed by that cause, not as a fault.
        by_cause = run == "b"
        lost = [w for w in r["lost"] if not (by_cause and w in r["lost_glyph_box"])]
        left = [w for w in r["left_inside"] if not (by_cause and w in r["left_glyph_box"])]
        bad = (lost or left or r["new_problems"] or r["worse_exit"] or
               r["annotation_words_lost"] or r["revision_words"] or r["count_faults"] or
               r["other_pages_changed"])
        if bad:
            counts["files with a fault"] += 1
        note = "FAULT" if bad else "ok"
        where = f"page {r['page'] + 1}" + (f" word {r['word']!r}" if "word" in r else "")
        print(f"{path.name}: {note}: {where}: outside {r['words_outside']}, lost {len(r['lost'])}, "
              f"inside {r['words_inside']}, left {len(r['left_inside'])} "
              f"(+{len(r['left_in_annotations'])} in annotations), "
              f"new qpdf problems {len(r['new_problems'])}"
              f"{', worse qpdf exit' if r['worse_exit'] else ''}, "
              f"earlier revisions {r['revisions']}")
        for text, box in lost[:5]:
            print(f"    lost {text!r} at {tuple(round(v, 1) for v in box)}")
        for text, box in left[:5]:
            print(f"    left {text!r} at {tuple(round(v, 1) for v in box)}")
        for text, box in (r["lost_glyph_box"] if by_cause else [])[:5]:
            print(f"    lost {text!r} at {tuple(round(v, 1) for v in box)}: our glyph box differs")
        for text, box in (r["left_glyph_box"] if by_cause else [])[:5]:
            print(f"    left {text!r} at {tuple(round(v, 1) for v in box)}: our glyph box differs")
        for line in r["new_problems"][:5]:
            print(f"    qpdf: {line}")
        for rev, reader, text in r["revision_words"][:5]:
            print(f"    earlier revision {rev + 1} ({reader}) shows {text!r}")
        for rev, reader, text in r["revision_words_shared"][:5]:
            print(f"    earlier revision {rev + 1} ({reader}) shows {text!r}: its content "
                  f"stream is another page's too")
        for line in r["count_faults"]:
            print(f"    page count: {line}")
        if r["other_pages_changed"]:
            print(f"    pdftotext text changed on pages "
                  f"{[i + 1 for i in r['other_pages_changed'][:10]]}")
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    default_corpus = os.environ.get("KORVANE_CORPUS_DIR") or str(ROOT.parent / "shared" / "corpus")
    parser.add_argument("--corpus", default=default_corpus)
    parser.add_argument("--run", choices=("a", "b", "both"), default="a",
                        help="a: upper half of page 1; b: one word on a middle page")
    parser.add_argument("--keep", help="folder to keep the redacted files in")
    args = parser.parse_args()
    core = load_module(args.build)
    try:
        import fitz
    except ImportError:
        print("PyMuPDF (fitz) is missing: run this under a python3 with python3-fitz")
        return 1
    corpus = pathlib.Path(args.corpus)
    files = corpus_files(corpus)
    if not files:
        print(f"no corpus files under {corpus}")
        return 1
    keep = pathlib.Path(args.keep) if args.keep else None
    if keep is not None:
        keep.mkdir(parents=True, exist_ok=True)
    runs = ("a", "b") if args.run == "both" else (args.run,)
    faults = 0
    with tempfile.TemporaryDirectory(prefix="redact_corpus_") as work:
        for run in runs:
            if len(runs) > 1:
                print(f"== run {run}")
            counts = run_corpus(core, fitz, files, pathlib.Path(work), keep, run)
            print("== counts" + (f" (run {run})" if len(runs) > 1 else ""))
            for key in COUNT_KEYS:
                print(f"{key}: {counts[key]}")
            faults += counts["files with a fault"]
    return 0 if faults == 0 else 2


if __name__ == "__main__":
    sys.exit(main())
