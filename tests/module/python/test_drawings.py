"""Document.get_drawings: fills and strokes of small pages built here, against values by hand."""
import struct

import pytest

import korvane_core
from conftest import build_pdf
from test_render_page import page_pdf


def f32(value):
    """The value as single precision gives it back."""
    return struct.unpack("f", struct.pack("f", value))[0]


def drawings(content, entries="/MediaBox [0 0 612 792]", extra_objects=()):
    return korvane_core.Document(page_pdf(entries, content, extra_objects)).get_drawings(0)


def fill(box, rgb, alpha=1.0):
    return {"type": "fill", "scissor_clip": box,
            "fill_color": {"components": [f32(c) for c in rgb], "alpha": f32(alpha)}}


def stroke(box, rgb, alpha=1.0):
    return {"type": "stroke", "scissor_clip": box,
            "stroke_color": {"components": [f32(c) for c in rgb], "alpha": f32(alpha)}}


RED, GREEN, BLUE, BLACK = (1, 0, 0), (0, 1, 0), (0, 0, 1), (0, 0, 0)
# Rectangle x 10..110, y 20..70 on a page 792 high: y flips to 722..772.
RECT = (10.0, 722.0, 110.0, 772.0)
# The same grown by half of the default line width 1.
RECT_STROKED = (9.5, 721.5, 110.5, 772.5)


@pytest.mark.parametrize("content, expected", [
    ("1 0 0 rg 10 20 100 50 re f", [fill(RECT, RED)]),
    ("1 0 0 rg 10 20 100 50 re f*", [fill(RECT, RED)]),  # the fill rule is not kept
    ("0 0 1 RG 10 20 100 50 re S", [stroke(RECT_STROKED, BLUE)]),
    # Fill and stroke of one operator: one object, its fill item first, both with the
    # stroked bounds.
    ("1 0 0 rg 10 20 100 50 re B", [fill(RECT_STROKED, RED), stroke(RECT_STROKED, BLACK)]),
    ("0 1 0 rg 1 0 0 RG 10 20 100 50 re b*", [fill(RECT_STROKED, GREEN),
                                            stroke(RECT_STROKED, RED)]),
    # Closed path by h: the same box as the rectangle.
    ("0 0 1 rg 10 20 m 110 20 l 110 70 l 10 70 l h f", [fill(RECT, BLUE)]),
    # Curves: the box of the end and control points.
    ("0 g 10 20 m 110 20 110 70 10 70 c f", [fill(RECT, BLACK)]),
    ("0 g 10 20 m 110 70 10 70 v f", [fill((10.0, 722.0, 110.0, 772.0), BLACK)]),
    ("0 g 10 20 m 110 20 10 70 y f", [fill(RECT, BLACK)]),
    # A transformed path: the box on the page.
    ("q 2 0 0 2 50 50 cm 0 g 0 0 10 10 re f Q", [fill((50.0, 722.0, 70.0, 742.0), BLACK)]),
    # Width 4 under a scale of 2 grows the box by 4 on every side.
    ("q 2 0 0 2 0 0 cm 4 w 1 0 0 RG 50 50 m 100 50 l S Q",
     [stroke((96.0, 688.0, 204.0, 696.0), RED)]),
    ("0.2 g 10 20 100 50 re f", [fill(RECT, (51 / 255,) * 3)]),
    ("0.2 0.4 0.6 rg 10 20 100 50 re f", [fill(RECT, (51 / 255, 102 / 255, 153 / 255))]),
    ("1 0 0 0 k 10 20 100 50 re f", [fill(RECT, (0, 1, 1))]),
    # A clipping path is neither filled nor stroked.
    ("10 20 100 50 re W n", []),
    ("q 10 20 100 50 re W n 1 0 0 rg 0 0 612 792 re f Q",
     [fill((0.0, 0.0, 612.0, 792.0), RED)]),
    ("BT /F1 12 Tf 72 720 Td (text only) Tj ET", []),
    ("", []),
])
def test_drawings_of_small_pages(content, expected):
    assert drawings(content) == expected


def test_channel_128_in_single_precision():
    [item] = drawings(f"{128 / 255} 0 0 rg 10 20 100 50 re f")
    assert round(item["fill_color"]["components"][0], 7) == 0.5019608


@pytest.mark.parametrize("state, expected", [
    ("/ca 0.4 /CA 1", [fill(RECT_STROKED, RED, 102 / 255), stroke(RECT_STROKED, BLACK)]),
    ("/ca 1 /CA 0.2", [fill(RECT_STROKED, RED), stroke(RECT_STROKED, BLACK, 51 / 255)]),
    # Alpha 0 leaves the item out.
    ("/ca 0 /CA 1", [stroke(RECT_STROKED, BLACK)]),
    ("/ca 0 /CA 0", []),
])
def test_alpha_from_the_graphics_state(state, expected):
    result = drawings("/GS1 gs 1 0 0 rg 10 20 100 50 re B",
                      "/MediaBox [0 0 612 792] /Resources << /ExtGState << /GS1 5 0 R >> >>",
                      [(5, f"<< /Type /ExtGState {state} >>")])
    assert result == expected


def test_form_contents_are_not_listed():
    form = "1 0 0 rg 0 0 10 10 re f"
    result = drawings("/Fm1 Do 0 g 10 20 100 50 re f",
                      "/MediaBox [0 0 612 792] /Resources << /XObject << /Fm1 5 0 R >> >>",
                      [(5, f"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                           f"/Length {len(form)} >>\nstream\n{form}\nendstream")])
    assert result == [fill(RECT, BLACK)]


def test_crop_box_measures_y_from_the_visible_top():
    result = drawings("0 g 10 20 100 50 re f", "/MediaBox [0 0 612 792] /CropBox [0 0 612 400]")
    assert result == [fill((10.0, 330.0, 110.0, 380.0), BLACK)]


# x 110..210, y 120..170 in user space, on the page as render_page draws it and page_rect
# measures it: turned, and from the visible box's top-left corner.
@pytest.mark.parametrize("entries, box", [
    ("/MediaBox [0 0 612 792]", (110, 622, 210, 672)),
    ("/MediaBox [0 0 612 792] /Rotate 90", (120, 110, 170, 210)),
    ("/MediaBox [0 0 612 792] /Rotate 180", (402, 120, 502, 170)),
    ("/MediaBox [0 0 612 792] /Rotate -90", (622, 402, 672, 502)),
    ("/MediaBox [30 40 612 792]", (80, 622, 180, 672)),
    ("/MediaBox [-50 -60 562 732]", (160, 562, 260, 612)),
    ("/MediaBox [0 0 612 792] /CropBox [100 100 500 700]", (10, 530, 110, 580)),
    ("/MediaBox [0 0 612 792] /CropBox [100 100 500 700] /Rotate 90", (20, 10, 70, 110)),
    # A crop box reaching past the media box is cut to it.
    ("/MediaBox [20 0 612 792] /CropBox [0 0 700 800]", (90, 622, 190, 672)),
])
def test_boxes_are_in_display_coordinates(entries, box):
    [item] = drawings("1 0 0 rg 110 120 100 50 re f", entries)
    assert item["scissor_clip"] == pytest.approx(box, abs=1e-3)


@pytest.fixture
def two_rects():
    return page_pdf(content="1 0 0 rg 10 20 100 50 re B")


@pytest.mark.parametrize("index", [-1, 1, 2 ** 31 - 1])
def test_pages_outside_the_document_give_nothing(two_rects, index):
    assert korvane_core.Document(two_rects).get_drawings(index) == []


def test_bytes_and_path_give_the_same_list(two_rects, tmp_path):
    path = tmp_path / "rects.pdf"
    path.write_bytes(two_rects)
    by_path = korvane_core.Document(str(path)).get_drawings(0)
    assert by_path == korvane_core.Document(two_rects).get_drawings(0)
    assert len(by_path) == 2


def test_file_broken_after_opening_changes_nothing(two_rects, tmp_path):
    path = tmp_path / "rects.pdf"
    path.write_bytes(two_rects)
    doc = korvane_core.Document(str(path))
    opened = doc.get_drawings(0)
    assert len(opened) == 2
    path.write_bytes(b"%PDF-1.4\nbroken")
    assert doc.get_drawings(0) == opened
    path.unlink()
    assert doc.get_drawings(0) == opened


def test_many_objects_in_order():
    content = " ".join(f"{i / 8} g {i * 10} 0 5 5 re f" for i in range(9))
    result = drawings(content)
    assert [item["scissor_clip"][0] for item in result] == [i * 10.0 for i in range(9)]
    assert [item["fill_color"]["components"][0] for item in result] == [
        f32(round(i / 8 * 255) / 255) for i in range(9)]


def test_drawings_beyond_the_bound_of_a_call_raise():
    # One fill more than a call hands out, from a few kilobytes of compressed content: refused
    # before any item is built (a million such items took 3.4 GB).
    content = "0 g " + "0 0 1 1 re f " * (2 ** 18 + 1)
    with pytest.raises(RuntimeError, match="more than 262144 drawings"):
        drawings(content)


GREY = (191 / 255,) * 3
PATTERN_RESOURCES = ("/MediaBox [0 0 612 792] /Resources << /Pattern << /P1 5 0 R >> "
                     "/ColorSpace << /Cs1 [/Pattern /DeviceRGB] >> >>")
# Squares 30 and 300 wide: the first fits one 50-unit cell, the second needs many.
SMALL, LARGE = (10.0, 742.0, 40.0, 772.0), (10.0, 472.0, 310.0, 772.0)
SMALL_STROKED = (9.5, 741.5, 40.5, 772.5)


def tiling_pattern(paint_type):
    cell = "1 0 0 rg 0 0 40 40 re f"
    return (5, f"<< /Type /Pattern /PatternType 1 /PaintType {paint_type} /TilingType 1 "
               f"/BBox [0 0 50 50] /XStep 50 /YStep 50 /Resources << >> /Length {len(cell)} >>\n"
               f"stream\n{cell}\nendstream")


@pytest.mark.parametrize("paint_type, content, expected", [
    # A coloured pattern: the path in middle grey; the cell's red square is no page object.
    (1, "/Pattern cs /P1 scn 10 20 30 30 re f", [fill(SMALL, GREY)]),
    (1, "/Pattern cs /P1 scn 10 20 300 300 re f", [fill(LARGE, GREY)]),
    # An uncoloured pattern: the colour given with it, not the cell's own.
    (2, "/Cs1 cs 0 0 1 /P1 scn 10 20 30 30 re f", [fill(SMALL, BLUE)]),
    (2, "/Cs1 cs 0 0 1 /P1 scn 10 20 300 300 re f", [fill(LARGE, BLUE)]),
    # Pattern strokes, and one operator filling and stroking: still one object.
    (1, "/Pattern CS /P1 SCN 1 0 0 rg 10 20 30 30 re B",
     [fill(SMALL_STROKED, RED), stroke(SMALL_STROKED, GREY)]),
    (1, "/Pattern cs /P1 scn 0 0 1 RG 10 20 30 30 re B",
     [fill(SMALL_STROKED, GREY), stroke(SMALL_STROKED, BLUE)]),
    # A clip path set with a fill does not hide what follows.
    (1, "/Pattern cs /P1 scn 10 20 30 30 re W f 0 0 1 rg 100 100 10 10 re f",
     [fill(SMALL, GREY), fill((100.0, 682.0, 110.0, 692.0), BLUE)]),
])
def test_pattern_paths_are_page_objects(paint_type, content, expected):
    assert drawings(content, PATTERN_RESOURCES, [tiling_pattern(paint_type)]) == expected
