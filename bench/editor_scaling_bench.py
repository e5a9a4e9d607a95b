"""PdfiumEditorDoc.clean_contents and import_pages at a size and at four times that size.

    python3 bench/editor_scaling_bench.py [BUILD_DIR] [--rounds N]

Work linear in the input gives ratios near 4; last lines read
"<operation>: time ratio 4x/1x: X", the median round. import_pages runs at two sizes: work
that grows with the square of the pages (each inserted page moving the pages after it) shows
only at the larger one. Run with the interpreter of the module (BUILD_DIR/py312 for 3.12,
py311 for 3.11).
"""
import argparse
import pathlib
import statistics
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]


def page_pdf(content):
    data = content.encode("latin-1")
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
               b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"]
    return assemble(objects)


def pages_pdf(count):
    kids = " ".join(f"{3 + i} 0 R" for i in range(count)).encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % count]
    objects += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"] * count
    return assemble(objects)


def assemble(objects):
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def clean_seconds(module, objects):
    doc = module.PdfiumEditorDoc(page_pdf("0 g " + "0 0 1 1 re f " * objects))
    return timed(lambda: doc.clean_contents(0))


def import_seconds(module, pages):
    source = module.PdfiumEditorDoc(pages_pdf(pages))
    target = module.PdfiumEditorDoc()
    return timed(lambda: target.import_pages(source, ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", nargs="?", default=str(ROOT / "build"))
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    tag = f"py{sys.version_info.major}{sys.version_info.minor}"
    sys.path.insert(0, str(pathlib.Path(args.build_dir) / tag))
    import korvane_core
    cases = [("clean_contents", clean_seconds, 50_000), ("import_pages", import_seconds, 2_048),
             ("import_pages large", import_seconds, 80_000)]
    for name, measure, size in cases:
        ratios = []
        for _ in range(args.rounds):
            small, large = measure(korvane_core, size), measure(korvane_core, 4 * size)
            print(f"{name}: {size} in {small:.3f} s, {4 * size} in {large:.3f} s")
            ratios.append(large / small)
        print(f"{name}: time ratio 4x/1x: {statistics.median(ratios):.2f}")


if __name__ == "__main__":
    main()
