"""Importing korvane_core: docstrings, the cached module, refusal of other interpreters."""
import importlib.util
import pathlib
import subprocess
import sys

import pytest

import korvane_core


def test_docstrings():
    assert korvane_core.__doc__ == "KorvanE Python bridge (Pybind11)"
    doc = korvane_core.Document.clear_page_cache.__doc__
    # pybind11 puts the signature line first.
    assert doc.splitlines()[0].startswith("clear_page_cache(self")
    assert doc.rstrip().endswith("Clear document cache to release memory after processing a page.")
    assert korvane_core.Document.__doc__ is None


def test_reimport_returns_the_same_module():
    document_class = korvane_core.Document
    del sys.modules["korvane_core"]
    try:
        again = importlib.import_module("korvane_core")
    finally:
        sys.modules["korvane_core"] = korvane_core
    assert again is korvane_core
    assert again.Document is document_class


def load_in(python, module_file):
    """Runs python loading module_file as korvane_core; returns what it printed."""
    script = (
        "import importlib.util, sys\n"
        "spec = importlib.util.spec_from_file_location('korvane_core', sys.argv[1])\n"
        "m = importlib.util.module_from_spec(spec)\n"
        "spec.loader.exec_module(m)\n"
        "print(m.__doc__)\n"
    )
    done = subprocess.run([python, "-c", script, str(module_file)], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def other_build():
    """(the other build's module file, the version it was built for)."""
    here = pathlib.Path(korvane_core.__file__)
    other_tag, other_version = ("py311", "3.11") if sys.version_info[:2] == (3, 12) else ("py312", "3.12")
    found = sorted((here.parent.parent / other_tag).glob("korvane_core*.so"))
    if not found:
        pytest.fail(f"the {other_version} build is missing beside {here.parent}")
    return found[0], other_version


def test_other_interpreter_version_is_refused():
    module_file, built_for = other_build()
    rc, output = load_in(sys.executable, module_file)
    assert rc != 0
    expected = (
        f"ImportError: Python version mismatch: module was compiled for Python {built_for}, "
        f"but the interpreter version is incompatible: {sys.version}."
    )
    assert expected in output


@pytest.mark.skipif(sys.version_info < (3, 12), reason="sub-interpreters with their own lock")
def test_isolated_subinterpreter_is_refused():
    import _xxsubinterpreters as subinterpreters

    interp = subinterpreters.create(isolated=True)
    try:
        with pytest.raises(subinterpreters.RunFailedError, match="does not support loading in subinterpreters"):
            subinterpreters.run_string(interp, "import korvane_core")
    finally:
        subinterpreters.destroy(interp)
