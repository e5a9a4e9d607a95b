"""Document.render_page: sizes, clip windows, rotation, colours, annotations and errors."""
import math
import os
import pathlib
import subprocess
import sys
import tempfile
import zlib

import pytest

import korvane_core
from conftest import HELVETICA, build_pdf, corpus_dir


def page_pdf(entries="/MediaBox [0 0 612 792]", content=None, extra_objects=()):
    """One page; content (when given) becomes object 4, its /Contents."""
    objects = list(extra_objects)
    if content is not None:
        data = content.encode("latin-1")
        objects.append((4, f"<< /Length {len(data)} >>\nstream\n{content}\nendstream"))
        entries += " /Contents 4 0 R"
    return build_pdf([entries], extra_objects=objects)


def pixel(result, x, y):
    offset = y * result["stride"] + x * 4
    return tuple(result["samples"][offset:offset + 4])


# A red square at the page's bottom-left corner and a blue one at its top-right, in user space.
CORNERS = "1 0 0 rg 10 10 100 100 re f 0 0 1 rg 502 682 100 100 re f"


@pytest.mark.parametrize("media, scale, size", [
    ((612, 792), 1.0, (612, 792)),
    ((612, 792), 0.5, (306, 396)),
    ((612, 792), 2.0, (1224, 1584)),
    ((101, 51), 0.5, (51, 26)),       # 50.5 and 25.5 round away from zero
    ((101, 51), 1.5, (152, 77)),      # 151.5 and 76.5
    ((612, 792), 0.001, (1, 1)),      # 0.612 rounds to 1
    ((612, 792), 0.0005, (1, 1)),     # 0.306 rounds to 0, raised to 1
])
def test_sizes(media, scale, size):
    doc = korvane_core.Document(page_pdf(f"/MediaBox [0 0 {media[0]} {media[1]}]"))
    result = doc.render_page(0, scale)
    assert list(result) == ["width", "height", "channels", "stride", "samples"]
    assert (result["width"], result["height"]) == size
    assert result["channels"] == 4
    assert result["stride"] == 4 * size[0]
    assert len(result["samples"]) == size[0] * size[1] * 4


@pytest.mark.parametrize("entries, size", [
    ("/MediaBox [0 0 612 792] /CropBox [100 100 400 500]", (300, 400)),
    # A crop box reaching beyond the media box is cut to it.
    ("/MediaBox [0 0 612 792] /CropBox [-50 -50 700 900]", (612, 792)),
    ("/MediaBox [0 0 612 792] /Rotate 90", (792, 612)),
    ("/MediaBox [0 0 612 792] /Rotate 180", (612, 792)),
    ("/MediaBox [0 0 612 792] /Rotate 270", (792, 612)),
    ("/MediaBox [0 0 612 792] /Rotate -90", (792, 612)),
])
def test_visible_page_size(entries, size):
    result = korvane_core.Document(page_pdf(entries)).render_page(0)
    assert (result["width"], result["height"]) == size


RED, BLUE, WHITE = (255, 0, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)


@pytest.mark.parametrize("entries, size", [
    ("/MediaBox [0 0 300 300] /CropBox [0 0 600 600]", (300, 300)),  # cut to the media box
    ("/MediaBox [0 0 300 300] /CropBox [-100 50 600 600]", (300, 250)),
    ("/MediaBox [0 0 300 300] /CropBox [400 400 500 500]", (300, 300)),  # outside it: ignored
    ("/MediaBox [0 0 300 300] /CropBox [0 0 0 0]", (300, 300)),  # without area: ignored
    # Media boxes that cannot bound a page give the default.
    ("/MediaBox [0 0 0 0]", (595, 842)),
    ("/MediaBox [0 0 1000000000 1000000000]", (595, 842)),
    ("/MediaBox [0 0 1e39 500]", (595, 842)),
    ("/MediaBox [0 0 nan 500]", (595, 842)),
    ("/MediaBox [0 0 300 0.5]", (595, 842)),
    ("/MediaBox [0 0 300]", (595, 842)),
    ("", (595, 842)),
    # Numbers given by reference (object 5 holds 250).
    ("/MediaBox [0 0 5 0 R 50]", (250, 50)),
    ("/MediaBox [0 0 300 300] /CropBox [10 10 5 0 R 200]", (240, 190)),
    # Keys are matched exactly: /mediabox is no PDF key.
    ("/mediabox [0 0 300 200]", (595, 842)),
    ("/MediaBox [0 0 300 200] /Rotate 5 0 R", (200, 300)),  # a quarter turn from 250
    # User units are not applied: the page keeps the size of its text coordinates.
    ("/MediaBox [0 0 300 200] /UserUnit 2", (300, 200)),
    ("/MediaBox [0 0 300 200] /UserUnit 75000", (300, 200)),
    # MuPDF scales by 0 to nothing, which could not be undone: the page was refused.
    ("/MediaBox [0 0 300 200] /UserUnit 0", (300, 200)),
    ("/MediaBox [0 0 300 200] /UserUnit -0.0", (300, 200)),
    ("/MediaBox [0 0 300 200] /Rotate 45", (200, 300)),  # the nearest quarter turn
])
def test_page_rect_is_the_rendered_size(entries, size):
    doc = korvane_core.Document(page_pdf(entries, extra_objects=[(5, "250")]))
    result = doc.render_page(0)
    assert (result["width"], result["height"]) == size
    # A turned page's rectangle carries the single-precision residue of its rotation.
    assert doc.page_rect(0) == pytest.approx([0, 0, size[0], size[1]], abs=1e-3)


@pytest.mark.parametrize("user_unit", ["0", "0.0", "-0", "1e-10", "2"])
def test_user_unit_moves_nothing(user_unit):
    # /UserUnit is not applied: the page is drawn as without it, 0 included, and drawn again
    # alike from the same Document.
    plain = korvane_core.Document(page_pdf("/MediaBox [0 0 612 792]", CORNERS)).render_page(0)
    doc = korvane_core.Document(page_pdf(f"/MediaBox [0 0 612 792] /UserUnit {user_unit}",
                                         CORNERS))
    assert doc.render_page(0) == plain
    assert doc.render_page(0) == plain
    assert pixel(plain, 50, 732) == RED and pixel(plain, 552, 50) == BLUE


def test_text_and_drawing_land_where_the_page_rect_says():
    # The crop box reaches beyond the media box: text, drawings and pixels measure the same box.
    doc = korvane_core.Document(page_pdf(
        "/MediaBox [0 0 300 300] /CropBox [-100 -100 600 600] "
        "/Resources << /Font << /F1 6 0 R >> >>",
        "0 0 1 rg 100 200 50 50 re f BT /F1 20 Tf 20 20 Td (Hi) Tj ET",
        extra_objects=[(6, HELVETICA)]))
    assert doc.page_rect(0) == [0.0, 0.0, 300.0, 300.0]
    result = doc.render_page(0)
    x0, y0, x1, y1 = doc.get_drawings(0)[0]["scissor_clip"]
    assert (x0, y0, x1, y1) == (100.0, 50.0, 150.0, 100.0)
    assert pixel(result, 125, 75) == BLUE and pixel(result, 125, 45) == WHITE
    span = doc.get_dict(0)["blocks"][0]["lines"][0]["spans"][0]
    assert span["text"] == "Hi" and 20 <= span["bbox"][0] < 21
    assert 255 < span["bbox"][1] < 280 < span["bbox"][3] < 290  # baseline at 300 - 20


@pytest.mark.parametrize("rotate, red_at, blue_at", [
    (0, (50, 732), (552, 50)),
    # Turned clockwise: the bottom-left corner comes to the top-left.
    (90, (50, 50), (732, 552)),
    (180, (552, 50), (50, 732)),
    (270, (732, 552), (50, 50)),
])
def test_rotation_places_content(rotate, red_at, blue_at):
    doc = korvane_core.Document(page_pdf(f"/MediaBox [0 0 612 792] /Rotate {rotate}", CORNERS))
    result = doc.render_page(0)
    assert pixel(result, *red_at) == RED
    assert pixel(result, *blue_at) == BLUE


def test_blank_page_is_all_white():
    result = korvane_core.Document(page_pdf()).render_page(0, 0.5)
    assert set(result["samples"]) == {255}


def test_known_colours_in_rgb_and_gray():
    content = "1 0 0 rg 10 10 100 100 re f 0.2 g 200 200 50 50 re f 0 1 0 rg 300 600 20 20 re f"
    result = korvane_core.Document(page_pdf(content=content)).render_page(0)
    assert pixel(result, 60, 792 - 60) == RED
    assert pixel(result, 225, 792 - 225) == (51, 51, 51, 255)
    assert pixel(result, 310, 792 - 610) == (0, 255, 0, 255)
    assert pixel(result, 150, 150) == WHITE
    # Edges land on pixel boundaries: the red square is exactly 100 pixels wide.
    assert pixel(result, 10, 720) == RED and pixel(result, 109, 720) == RED
    assert pixel(result, 9, 720) == WHITE and pixel(result, 110, 720) == WHITE


def test_text_annotation_appearance_is_drawn():
    appearance = "0 0.2 0 rg 0 0 20 20 re f"
    pdf = page_pdf("/MediaBox [0 0 612 792] /Annots [5 0 R]", extra_objects=[
        (5, "<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /AP << /N 6 0 R >> >>"),
        (6, f"<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length {len(appearance)} >>\n"
            f"stream\n{appearance}\nendstream"),
    ])
    result = korvane_core.Document(pdf).render_page(0)
    assert pixel(result, 110, 792 - 110) == (0, 51, 0, 255)
    assert pixel(result, 90, 792 - 110) == WHITE


@pytest.fixture
def corners_doc():
    return korvane_core.Document(page_pdf(content=CORNERS))


def window(result, x0, y0, w, h):
    """The w x h pixels of a whole-page result from (x0, y0), as clip results hold them."""
    rows = [result["samples"][(y0 + i) * result["stride"] + x0 * 4:][:w * 4] for i in range(h)]
    return b"".join(rows)


@pytest.mark.parametrize("scale, clip, origin, size", [
    (2.0, (100, 50, 0, 0), (0, 0), (200, 100)),        # corners in either order
    (2.0, (0, 0, 100, 50), (0, 0), (200, 100)),
    (1.0, (-20, -20, 10, 10), (0, 0), (10, 10)),       # cut to the page
    (1.0, (10.2, 10.2, 10.3, 10.3), (10, 10), (1, 1)),  # at least one pixel
    (1.0, (40, 680, 80, 760), (40, 680), (40, 80)),    # over the red square's edge
    (1.0, (590, 780, 700, 900), (590, 780), (22, 12)),  # partly beyond the bottom right
    (0.5, (0, 0, 612, 792), (0, 0), (306, 396)),
])
def test_clip_windows(corners_doc, scale, clip, origin, size):
    whole = corners_doc.render_page(0, scale)
    result = corners_doc.render_page(0, scale, list(clip))
    assert (result["width"], result["height"], result["stride"]) == (size[0], size[1], 4 * size[0])
    assert result["samples"] == window(whole, origin[0], origin[1], size[0], size[1])


def test_clip_at_a_large_scale_draws_only_the_clip(corners_doc):
    # The whole page at this scale would be 61,200 x 79,200 pixels; the clip is 1000 x 1000,
    # over the top-left corner of the blue square at (502, 10) in display space.
    result = corners_doc.render_page(0, 100.0, (497, 5, 507, 15))
    assert (result["width"], result["height"]) == (1000, 1000)
    assert pixel(result, 499, 600) == WHITE and pixel(result, 501, 600) == BLUE
    assert pixel(result, 600, 499) == WHITE and pixel(result, 600, 501) == BLUE
    assert corners_doc.render_page(0, 100.0, (0, 0, 10, 10))["samples"] == bytes([255]) * 4_000_000


def test_zero_width_window_at_the_right_edge(corners_doc):
    result = corners_doc.render_page(0, 1.0, (700, 10, 800, 30))
    assert (result["width"], result["height"], result["stride"]) == (0, 20, 0)
    assert result["samples"] == b""


def test_clip_none_is_the_whole_page(corners_doc):
    assert corners_doc.render_page(0, 1.0, None) == corners_doc.render_page(0)


def test_clip_not_numbers_stays_inside_the_bitmap(corners_doc):
    result = corners_doc.render_page(0, 1.0, (math.nan, math.nan, math.inf, -math.inf))
    assert 0 <= result["width"] <= 612 and 0 <= result["height"] <= 792
    assert len(result["samples"]) == result["width"] * result["height"] * 4


@pytest.mark.parametrize("clip, type_name", [
    ([1, 2, 3], "list"), ([1, 2, 3, 4, 5], "list"), ((1, 2, "x", 4), "tuple"), ("abcd", "str"),
    (5, "int"),
])
def test_clip_that_does_not_convert(corners_doc, clip, type_name):
    # The binding library's cast error, naming the type of what was given.
    with pytest.raises(RuntimeError) as caught:
        corners_doc.render_page(0, 1.0, clip)
    assert str(caught.value).startswith(
        f"Unable to cast Python instance of type <class '{type_name}'> to C++ type '")


@pytest.mark.parametrize("scale", [0.0, -1.0, math.nan])
def test_scale_must_be_positive(corners_doc, scale):
    # Raised before the clip is looked at, and without the renderer's prefix.
    with pytest.raises(RuntimeError) as caught:
        corners_doc.render_page(0, scale, [1, 2, 3])
    assert str(caught.value) == "scale must be > 0"


@pytest.mark.parametrize("index", [1, -1, 2 ** 31 - 1])
def test_page_index_out_of_range(corners_doc, index):
    with pytest.raises(RuntimeError) as caught:
        corners_doc.render_page(index)
    assert str(caught.value) == "render_page_to_bytes failed: page_index out of range"


@pytest.mark.parametrize("media, scale, size", [
    ((612, 792), 1e30, "6.12e+32 x 7.92e+32"),     # sides beyond an int
    ((612, 792), 1e6, "612000000 x 792000000"),   # was MemoryError without a message
    ((1000, 1000), 2e6, "2000000000 x 2000000000"),  # its byte count overflowed: SystemError
    ((612, 792), 30.0, "18360 x 23760"),          # 1.7 GB, beyond one bitmap
    ((612, 792), math.inf, "inf x inf"),
])
def test_bitmap_too_large_is_refused_naming_its_size(media, scale, size):
    doc = korvane_core.Document(page_pdf(f"/MediaBox [0 0 {media[0]} {media[1]}]"))
    with pytest.raises(RuntimeError) as caught:
        doc.render_page(0, scale)
    assert str(caught.value) == (
        f"render_page_to_bytes failed: FPDFBitmap_CreateEx failed: a bitmap of {size} pixels, "
        "more than the 1073741824 bytes of one bitmap")
    # The window of a clip is what has to fit.
    assert doc.render_page(0, 1e6, (0, 0, 2 ** -10, 2 ** -10))["width"] == 977


@pytest.mark.parametrize("clip, size", [
    ((-100, 10, -50, 30), (0, 20)),     # left of the page
    ((700, 10, 800, 30), (0, 20)),      # right of it
    ((10, -100, 30, -50), (20, 0)),     # above it
    ((10, 900, 30, 1000), (20, 0)),     # below it
    ((-100, -100, -50, -50), (0, 0)),   # beyond a corner
    ((10, 10, 10, 50), (0, 40)),        # of no width
    ((10, 10, 50, 10), (40, 0)),        # of no height
    ((10, 10, 10, 10), (0, 0)),
])
def test_clip_leaving_nothing_of_the_page_is_empty(corners_doc, clip, size):
    result = corners_doc.render_page(0, 1.0, clip)
    assert (result["width"], result["height"]) == size
    assert result["stride"] == 4 * size[0] and result["samples"] == b""


def stream_object(num, entries, data):
    return (num, f"<< {entries} /Length {len(data)} >>\nstream\n{data}\nendstream")


# Pages MuPDF refuses to draw: an annotation whose /Parent chain loops (the page cannot be
# loaded for drawing), and a mesh shading that is no stream (drawing stops part way).
UNDRAWABLE = {
    "annotation parent cycle": page_pdf(
        "/MediaBox [0 0 100 100] /Annots [5 0 R]",
        extra_objects=[(5, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 10 10] "
                           "/Parent 5 0 R >>")]),
    "mesh shading without data": page_pdf(
        "/MediaBox [0 0 100 100] /Resources << /Shading << /S 5 0 R >> >>", "/S sh",
        extra_objects=[(5, "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 32 "
                           "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1 0 1] >>")]),
}


@pytest.mark.parametrize("name", sorted(UNDRAWABLE))
def test_page_that_cannot_be_drawn_fails(name):
    # Never the white page the bitmap started as.
    prefix = "render_page_to_bytes failed: FPDF_RenderPageBitmap failed: "
    with pytest.raises(RuntimeError) as caught:
        korvane_core.Document(UNDRAWABLE[name]).render_page(0)
    assert str(caught.value).startswith(prefix)
    assert len(str(caught.value)) > len(prefix)  # MuPDF's reason follows


@pytest.mark.parametrize("content", [
    "0 0 1 rg 10 10 20 20 re f 1 2 bogus 0 0 1 rg 60 60 20 20 re f",  # unknown operator
    "0 0 1 rg 10 10 20 20 re f /NoSuchFont 12 Tf 0 0 1 rg 60 60 20 20 re f",
])
def test_page_mupdf_only_warns_about_is_drawn(content):
    result = korvane_core.Document(page_pdf("/MediaBox [0 0 100 100]", content)).render_page(0)
    assert pixel(result, 20, 80) == BLUE and pixel(result, 70, 30) == BLUE


def test_memory_exhaustion_while_drawing_is_memory_error():
    # An image of 32 colorants displayed at its full 4100 x 4100 pixels needs one block of
    # 538 MB, beyond MuPDF's allocation bound.
    names = " ".join(f"/C{i}" for i in range(32))
    pdf = page_pdf(
        "/MediaBox [0 0 4100 4100] /Resources << /XObject << /Im 5 0 R >> >>",
        "q 4100 0 0 4100 0 0 cm /Im Do Q",
        extra_objects=[
            stream_object(5, "/Type /XObject /Subtype /Image /Width 4100 /Height 4100 "
                             f"/BitsPerComponent 8 /ColorSpace [/DeviceN [{names}] /DeviceGray 6 0 R]",
                          "0" * 64),
            (6, "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>")])
    with pytest.raises(MemoryError):
        korvane_core.Document(pdf).render_page(0)


def flate_page(content, extra_objects=(), resources=""):
    """A 612 x 792 page whose content is compressed: hostile pages are small files."""
    data = zlib.compress(content.encode("latin-1"), 9).decode("latin-1")
    return build_pdf([f"/MediaBox [0 0 612 792] /Contents 4 0 R /Resources << {resources} >>"],
                     extra_objects=[stream_object(4, "/Filter /FlateDecode", data),
                                    *extra_objects])


TINY_PATTERN = stream_object(
    5, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.02 0.02] "
       "/XStep 0.02 /YStep 0.02 /Resources << >>", "0 0 1 rg 0 0 0.01 0.01 re f")


@pytest.mark.parametrize("pdf, bound", [
    # A cell of 0.02 units tiled over the page: 1.2e9 cells, a minute of drawing.
    (lambda: flate_page("/Pattern cs /P scn 0 0 612 792 re f", [TINY_PATTERN],
                        "/Pattern << /P 5 0 R >>"), "cells"),
    # 100,000 segments that each cross the page: 12 s of drawing.
    (lambda: flate_page("10 10 m " + "600 780 l 12 10 l " * 50000 + "f"), "work"),
    (lambda: flate_page("0 0 1 1 re " * 1_200_000 + "f"), "segments"),
], ids=["pattern cells", "page-long segments", "short segments"])
def test_render_work_is_bounded(pdf, bound):
    import time
    doc = korvane_core.Document(pdf())
    start = time.monotonic()
    with pytest.raises(RuntimeError) as caught:
        doc.render_page(0)
    assert time.monotonic() - start < 30  # seconds, where it took minutes
    message = str(caught.value)
    assert message.startswith("render_page_to_bytes failed: FPDF_RenderPageBitmap failed: ")
    assert bound in message and "the bound of one render" in message


@pytest.mark.parametrize("pdf, fills", [
    # 600,000 saved states, never restored: one block of more than 512 MB for MuPDF's stack of
    # them, which failed as MemoryError.
    (lambda: flate_page("q " * 600_000 + "1 0 0 rg 10 10 100 100 re f"), [[1.0, 0.0, 0.0]]),
    # The same inside a form the page draws (whose paths are no drawings of the page).
    (lambda: flate_page("/Fm Do", [stream_object(
        5, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter /FlateDecode",
        zlib.compress(("q " * 600_000 + "1 0 0 rg 10 10 100 100 re f").encode(), 9)
        .decode("latin-1"))], "/XObject << /Fm 5 0 R >>"), []),
], ids=["page", "form"])
def test_deeply_saved_states_are_drawn(pdf, fills):
    doc = korvane_core.Document(pdf())
    result = doc.render_page(0)
    assert pixel(result, 50, 732) == RED and pixel(result, 150, 600) == WHITE
    assert [d["fill_color"]["components"] for d in doc.get_drawings(0)] == fills


@pytest.mark.parametrize("depth", [4000, 5000, 9000])
def test_states_saved_past_the_bound_restore_as_their_q_are_closed(depth):
    # Past 4,096 saved states a q and its matching Q are ignored, as text extraction does: the
    # colour set at the deepest level is gone once every Q has run, and the square is black.
    doc = korvane_core.Document(flate_page(
        "q " * depth + "1 0 0 rg 0 0 5 5 re f " + "Q " * depth + "10 10 100 100 re f"))
    assert pixel(doc.render_page(0), 50, 732) == (0, 0, 0, 255)
    fills = [d["fill_color"]["components"] for d in doc.get_drawings(0)]
    assert fills == [[1.0, 0.0, 0.0], [0.0, 0.0, 0.0]]


def mesh_page(patches):
    """One sh of a mesh of Coons patches, each over the whole page."""
    edges = [(0, 0), (0, 85), (0, 170), (0, 255), (85, 255), (170, 255), (255, 255), (255, 170),
             (255, 85), (255, 0), (170, 0), (85, 0)]
    patch = bytes([0] + [v for point in edges for v in point] + [40, 90, 200] * 4)
    data = zlib.compress(patch * patches).decode("latin-1")
    return flate_page("/S sh", [stream_object(
        5, "/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
           "/BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1] /Filter /FlateDecode", data)],
        "/Shading << /S 5 0 R >>")


def clipped_page(op, count, resources, extra_objects):
    """count times op, each clipped to a 5 x 5 square somewhere on the page."""
    squares = " ".join(f"q {i * 37 % 600} {i * 53 % 780} 5 5 re W n {op} Q" for i in range(count))
    return flate_page(squares, extra_objects, resources)


AXIAL = (5, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Extend [true true] "
            "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>")


@pytest.mark.parametrize("pdf, scales, refused", [
    # Each paste of the 100-unit cell paints all of it: 805,000 pastes took 5 s.
    (lambda: flate_page("/Pattern cs /P scn 0 0 612 792 re f", [stream_object(
        5, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] "
           "/XStep 1 /YStep 1 /Resources << >>", "0 0 1 rg 0 0 100 100 re f")],
        "/Pattern << /P 5 0 R >>"), (1, 2), True),
    # 2 ms for each patch over the whole page.
    (lambda: mesh_page(3000), (1, 2), True),
    (lambda: mesh_page(10), (1, 2), False),
    # Glyphs of 900 units drawn over each other, each filled as an outline: 0.6 ms each.
    (lambda: flate_page("BT /F1 900 Tf [" + "(M) 833 " * 3000 + "] TJ ET", [(5, HELVETICA)],
                        "/Font << /F1 5 0 R >>"), (1, 2), True),
    # 150 shadings within clips of 5 x 5 were each charged the whole bitmap at scale 4.
    (lambda: clipped_page("/S sh", 150, "/Shading << /S 5 0 R >>", [AXIAL]), (4,), False),
], ids=["large tiling cell", "mesh of many patches", "mesh of a few patches",
        "many large glyphs", "clipped shadings"])
def test_render_work_is_what_is_painted(pdf, scales, refused):
    doc = korvane_core.Document(pdf())
    for scale in scales:
        if refused:
            with pytest.raises(RuntimeError) as caught:
                doc.render_page(0, scale)
            assert str(caught.value).startswith(
                "render_page_to_bytes failed: FPDF_RenderPageBitmap failed: ")
            assert "the bound of one render" in str(caught.value)
        else:
            assert doc.render_page(0, scale)["width"] == 612 * scale


# An isolated transparency group on the page: MuPDF's blending of the group rounds the alpha
# of anti-aliased edges to 254.
@pytest.mark.parametrize("content", [
    "0.5 G 3 w 91.5 258.3 m 169.4 161.7 l S",
    "0.5 g 10 10 m 590 500 l 300 20 l f",
])
def test_page_on_white_is_opaque_everywhere(content):
    entries = "/MediaBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceRGB /I true >>"
    result = korvane_core.Document(page_pdf(entries, content)).render_page(0)
    assert set(result["samples"][3::4]) == {255}
    assert len(set(result["samples"][0::4])) > 2  # edges were drawn


def test_pages_beyond_a_false_count_render():
    # /Count says one page, /Kids holds three: every method finds the three the tree holds.
    pdf = build_pdf(["/MediaBox [0 0 100 100]", "/MediaBox [0 0 120 100]",
                     "/MediaBox [0 0 140 100]"]).replace(b"/Count 3", b"/Count 1")
    doc = korvane_core.Document(pdf)
    assert doc.page_count() == 3
    assert [doc.render_page(i)["width"] for i in range(3)] == [100, 120, 140]
    assert doc.get_drawings(2) == []
    with pytest.raises(RuntimeError) as caught:
        doc.render_page(3)
    assert str(caught.value) == "render_page_to_bytes failed: page_index out of range"
    assert doc.get_drawings(3) == []


def test_bytes_and_path_documents_render_alike(tmp_path):
    pdf = page_pdf(content=CORNERS)
    path = tmp_path / "corners.pdf"
    path.write_bytes(pdf)
    from_bytes = korvane_core.Document(pdf).render_page(0, 0.25)
    assert korvane_core.Document(str(path)).render_page(0, 0.25) == from_bytes


def test_path_document_keeps_the_file_it_opened(tmp_path):
    # Another program replaces the file with another one, then removes it: every method still
    # answers about the file that was opened.
    path = tmp_path / "changing.pdf"
    path.write_bytes(build_pdf(["/MediaBox [0 0 612 792] /Contents 10 0 R"] * 3, extra_objects=[
        stream_object(10, "", "1 0 0 rg 0 0 612 792 re f")]))
    doc = korvane_core.Document(str(path))

    def answers():
        return (doc.page_count(), doc.page_rect(0), doc.render_page(0, 0.1),
                doc.get_drawings(0))

    opened = answers()
    assert opened[0] == 3 and pixel(opened[2], 5, 5) == RED and len(opened[3]) == 1
    path.write_bytes(page_pdf("/MediaBox [0 0 300 300]", "0 1 0 rg 0 0 300 300 re f 5 w S"))
    assert answers() == opened
    path.unlink()
    assert answers() == opened


def deep_tree_pdf(depth):
    """Page 1 under the root; page 2 at the end of a chain of depth nested /Pages nodes."""
    first, leaf = 4, 4 + depth
    objects = {1: "<< /Type /Catalog /Pages 2 0 R >>",
               2: f"<< /Type /Pages /Kids [3 0 R {first} 0 R] /Count 2 >>",
               3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
               leaf: f"<< /Type /Page /Parent {leaf - 1} 0 R /MediaBox [0 0 100 100] >>"}
    for num in range(first, leaf):
        objects[num] = f"<< /Type /Pages /Parent {num - 1 if num > first else 2} 0 R " \
                       f"/Kids [{num + 1} 0 R] /Count 1 >>"
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for num in range(1, leaf + 1):
        offsets.append(len(out))
        out += f"{num} 0 obj\n{objects[num]}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {leaf + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{offset:010d} 00000 n \n".encode() for offset in offsets)
    out += f"trailer\n<< /Size {leaf + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def test_deep_page_tree_on_a_small_stack():
    # Far deeper than any real file: a walk of the tree by recursion would overflow the stack.
    import threading
    doc = korvane_core.Document(deep_tree_pdf(20000))
    results = []
    previous = threading.stack_size(512 * 1024)
    try:
        worker = threading.Thread(target=lambda: results.append(doc.render_page(0, 0.1)))
        worker.start()
        worker.join()
    finally:
        threading.stack_size(previous)
    assert len(results) == 1
    assert set(results[0]["samples"]) == {255}


def test_password_protected_file():
    path = corpus_dir() / "real" / "pdfminer-encryption_rc4-40.pdf"
    if not path.is_file():
        pytest.fail(f"corpus file missing: {path}")
    with pytest.raises(RuntimeError) as caught:
        korvane_core.Document(str(path)).render_page(0)
    assert str(caught.value) == ("render_page_to_bytes failed: FPDF_LoadDocument failed, "
                                 "error=4: the document needs a password")


def test_renders_from_many_threads_alike():
    import concurrent.futures
    docs = [korvane_core.Document(page_pdf(content=CORNERS)) for _ in range(4)]
    expected = docs[0].render_page(0, 0.5)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda i: docs[i % 4].render_page(0, 0.5), range(32)))
    assert all(r == expected for r in results)


def test_process_exits_cleanly_after_rendering():
    # The library is torn down at exit; nothing is printed and the exit status stays 0.
    script = ("import korvane_core, sys; sys.path.insert(0, sys.argv[1]);"
              "from test_render_page import page_pdf;"
              "d = korvane_core.Document(page_pdf(content='0 g 0 0 10 10 re f'));"
              "[d.render_page(0, 0.1) for _ in range(100)]")
    done = subprocess.run([sys.executable, "-c", script, str(pathlib.Path(__file__).parent)],
                          capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout, done.stderr) == (0, "", "")
