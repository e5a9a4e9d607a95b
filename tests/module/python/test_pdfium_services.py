"""The three page services started in any order in a fresh process, with the library's teardown
at exit while an editor document is still open."""
import pathlib
import subprocess
import sys

import pytest

SCRIPT = r"""
import sys
sys.path.insert(0, sys.argv[1])
import korvane_core
from test_render_page import page_pdf

pdf = page_pdf(content="1 0 0 rg 10 10 50 50 re f")
doc = korvane_core.Document(pdf)
editors = []

def use(service):
    if service == "render":
        result = doc.render_page(0, 0.1)
        assert (result["width"], result["height"]) == (61, 79), result
    elif service == "drawings":
        assert [d["type"] for d in doc.get_drawings(0)] == ["fill"]
    else:
        editors.append(korvane_core.PdfiumEditorDoc(pdf))
    for editor in editors:  # open editors are not disturbed by another service's start
        assert korvane_core.Document(editor.save()).page_count() == 1

for service in sys.argv[2:]:
    use(service)
for service in sys.argv[2:]:
    use(service)
# Left open on purpose: the exit handler runs while this editor still holds its document.
keep = korvane_core.PdfiumEditorDoc(pdf)
"""


@pytest.mark.parametrize("order", [
    ["drawings", "render", "editor"],
    ["drawings", "editor", "render"],
    ["editor", "render", "drawings"],
    ["render", "drawings", "editor"],
    ["editor"],
    ["render"],
    ["drawings"],
])
def test_services_start_in_any_order(order):
    done = subprocess.run([sys.executable, "-c", SCRIPT, str(pathlib.Path(__file__).parent)]
                          + order, capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout, done.stderr) == (0, "", "")
