#!/usr/bin/env python3
"""Writes samples/sample.pdf, the small real PDF that tools/run_main.sh reads when it is given
no file: two pages of text in the standard fonts (a heading, paragraphs in two styles, a
coloured word, a numbered list, a rotated note), made with ReportLab (python3-reportlab).

    python3 tools/gen_sample_pdf.py [OUT.pdf]   (a python3 with Debian's python3-reportlab)

ReportLab's invariant mode leaves dates and ids out, so the file comes out the same each run.
"""
import pathlib
import sys

from reportlab.lib.colors import Color
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]

PARAGRAPHS = [
    "This file is the sample that the main job reads when it is given no file of its own.",
    "It holds two pages of text set in the standard fonts, so that extraction finds blocks,",
    "lines and spans of several styles without any embedded font program.",
]


def first_page(c):
    width, height = A4
    c.setFont("Helvetica-Bold", 20)
    c.drawString(72, height - 90, "Korvane sample document")
    c.setFont("Times-Roman", 12)
    y = height - 130
    for line in PARAGRAPHS:
        c.drawString(72, y, line)
        y -= 16
    y -= 12
    c.setFont("Times-Italic", 12)
    c.drawString(72, y, "A line in italics, then one with a ")
    x = 72 + c.stringWidth("A line in italics, then one with a ", "Times-Italic", 12)
    c.setFillColor(Color(0.8, 0.1, 0.1))
    c.drawString(x, y, "red")
    c.setFillColor(Color(0, 0, 0))
    c.drawString(x + c.stringWidth("red ", "Times-Italic", 12), y, "word.")
    y -= 36
    c.setFont("Helvetica", 11)
    for number, item in enumerate(["Open the file.", "Extract each page.", "Read the text."], 1):
        c.drawString(90, y, f"{number}.")
        c.drawString(108, y, item)
        y -= 15


def second_page(c):
    width, height = A4
    c.setFont("Helvetica-Bold", 16)
    c.drawString(72, height - 90, "Second page")
    c.setFont("Courier", 10)
    c.drawString(72, height - 120, "monospaced: get_dict(1)")
    c.saveState()
    c.translate(60, 200)
    c.rotate(90)
    c.setFont("Helvetica", 9)
    c.drawString(0, 0, "A note set upright along the margin.")
    c.restoreState()


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else SOURCE_DIR / "samples" / "sample.pdf"
    c = canvas.Canvas(str(out), pagesize=A4, invariant=1, pageCompression=1)
    c.setTitle("Korvane sample document")
    first_page(c)
    c.showPage()
    second_page(c)
    c.showPage()
    c.save()


if __name__ == "__main__":
    main()
