"""What a newcomer reads first: the README's example runs as written, its tables name every
method of both classes, and help() of each class says what every method returns."""
import pydoc
import re
import shutil

import pytest

import korvane_core
from conftest import SOURCE_DIR

README = SOURCE_DIR / "README.md"
CLASSES = {"Document": korvane_core.Document, "PdfiumEditorDoc": korvane_core.PdfiumEditorDoc}


def readme_text():
    if not README.is_file():
        pytest.fail(f"README missing: {README}")
    return README.read_text(encoding="utf-8")


def public_methods(cls):
    return sorted(name for name, value in vars(cls).items()
                  if not name.startswith("_") and callable(value))


def test_the_example_runs_on_the_sample(tmp_path, monkeypatch):
    blocks = re.findall(r"^```python\n(.*?)^```", readme_text(), re.S | re.M)
    assert len(blocks) == 1, "the README holds one Python example"
    shutil.copy(SOURCE_DIR / "samples" / "sample.pdf", tmp_path / "sample.pdf")
    monkeypatch.chdir(tmp_path)
    names = {"__name__": "__readme__"}
    exec(compile(blocks[0], str(README), "exec"), names)
    doc, span = names["doc"], names["span"]
    assert doc.page_count() == 2
    assert span["text"] and span["text"] in doc.get_text_plain(0)
    width, height = doc.page_rect(0)[2:]
    assert (names["image"]["width"], names["image"]["height"]) == (round(2 * width),
                                                                   round(2 * height))
    # The redaction took the span's text and left the rest of the page.
    after = names["redacted"].get_text_plain(0)
    assert span["text"] not in after and "red word." in after
    boxed = korvane_core.Document(str(tmp_path / "boxed.pdf"))
    assert names["box"]["text"] in boxed.get_text_plain(0)
    assert span["text"] in boxed.get_text_plain(0)


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_the_api_tables_name_every_method(name):
    # The class's section runs from its heading to the next heading of any level.
    section = re.search(rf"^### `{name}`\n(.*?)(?=^#)", readme_text(), re.S | re.M)
    assert section, f"no section for {name}"
    listed = sorted(set(re.findall(r"^\| `(\w+)\(", section.group(1), re.M)))
    assert listed == public_methods(CLASSES[name])


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_help_gives_every_method_what_it_returns(name):
    cls = CLASSES[name]
    shown = pydoc.render_doc(cls, renderer=pydoc.plaintext)
    for method in public_methods(cls):
        # pybind11 writes the signature, an empty line, then the docstring.
        signature, empty, summary, *_ = getattr(cls, method).__doc__.split("\n") + ["", ""]
        assert signature.startswith(method + "(") and empty == "", method
        assert summary.startswith(("Returns", "Removes", "Writes", "Inserts", "Does", "Closes",
                                   "Puts", "Draws")), (method, summary)
        assert summary in shown, method
    # Each constructor overload has its own text after its signature: Document opens bytes,
    # a buffer or a path, the editor also makes an empty document.
    overloads = re.split(r"\n\d+\. __init__\(", cls.__init__.__doc__)[1:]
    assert len(overloads) == {"Document": 3, "PdfiumEditorDoc": 4}[name]
    for overload in overloads:
        assert overload.split("\n")[2], overload
