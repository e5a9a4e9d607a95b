"""Importing korvane_core: docstrings, the cached module, refusal of other interpreters."""
import ctypes
import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys
import types

import pytest

import korvane_core


def test_docstrings():
    assert korvane_core.__doc__ == "KorvanE Python bridge (Pybind11)"
    doc = korvane_core.Document.clear_page_cache.__doc__
    # pybind11 puts the signature line first.
    assert doc.splitlines()[0].startswith("clear_page_cache(self")
    # It releases nothing, and says so.
    assert doc.rstrip().endswith("Does nothing: kept for callers that call it after each page. "
                                 "The document's caches stay until the document is freed.")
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
    if sys.version_info[:2] == (3, 12):
        other_tag, other_version = "py311", "3.11"
    else:
        other_tag, other_version = "py312", "3.12"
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
        refused = "does not support loading in subinterpreters"
        with pytest.raises(subinterpreters.RunFailedError, match=refused):
            subinterpreters.run_string(interp, "import korvane_core")
    finally:
        subinterpreters.destroy(interp)


def module_slots():
    """create(spec) and exec(module) of korvane_core's definition, called as the import system
    calls them."""
    lib = ctypes.PyDLL(korvane_core.__file__)
    lib.PyInit_korvane_core.restype = ctypes.c_void_p
    definition = lib.PyInit_korvane_core()
    create = ctypes.pythonapi.PyModule_FromDefAndSpec2
    create.restype = ctypes.py_object
    create.argtypes = [ctypes.c_void_p, ctypes.py_object, ctypes.c_int]
    execute = ctypes.pythonapi.PyModule_ExecDef
    execute.restype = ctypes.c_int
    execute.argtypes = [ctypes.py_object, ctypes.c_void_p]
    api_version = 1013
    return (lambda spec: create(definition, spec, api_version),
            lambda module: execute(module, definition))


# The interpreter itself refuses a spec whose name is missing or not a str before the create
# slot runs, so only a proper name reaches it.
def test_create_returns_the_cached_module():
    create, execute = module_slots()
    module = create(types.SimpleNamespace(name="korvane_core"))
    assert module is korvane_core
    execute(module)  # the body does not run again
    assert module.Document is korvane_core.Document


def test_exec_failures_become_import_errors():
    create, execute = module_slots()
    spec = types.SimpleNamespace(name="korvane_core_second_name")
    module = create(spec)
    assert module is not korvane_core and module.__name__ == "korvane_core_second_name"
    # Without __spec__ the module cannot be cached: a Python error, chained.
    with pytest.raises(ImportError, match="^initialization failed$") as raised:
        execute(module)
    assert isinstance(raised.value.__cause__, AttributeError)
    assert raised.value.__context__ is raised.value.__cause__
    # The body fails in C++: Document is registered once per process.
    module.__spec__ = spec
    with pytest.raises(ImportError, match="already registered"):
        execute(module)
    assert not hasattr(module, "Document")


SUBINTERPRETER_SCRIPT = """
import sys
import _xxsubinterpreters as subinterpreters
if sys.argv[1] == "main-first":
    import korvane_core
# A sub-interpreter that shares the main one's lock: only the module itself can refuse it.
interp = subinterpreters.create(**({"isolated": False} if sys.version_info >= (3, 12) else {}))
try:
    subinterpreters.run_string(interp, "import korvane_core")
    print("imported")
except subinterpreters.RunFailedError as e:
    print("refused:", e)
subinterpreters.destroy(interp)
import korvane_core
print("main:", korvane_core.__doc__)
"""


@pytest.mark.parametrize("order", ["sub-first", "main-first"])
def test_subinterpreter_is_refused(order):
    # A child process: the fault this guards against is a deadlock, not an exception.
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(korvane_core.__file__).parent))
    done = subprocess.run([sys.executable, "-c", SUBINTERPRETER_SCRIPT, order], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("refused: ")
    assert "ImportError" in lines[0]
    assert "does not support loading in subinterpreters" in lines[0]
    assert lines[1] == "main: KorvanE Python bridge (Pybind11)"


# The module's own entry and the native functions that outside C++ callers link against, as
# demangled names; nothing else of ours or of the libraries linked in may be exported.
EXPORTED_NAMES = [re.compile(p) for p in (
    r"PyInit_korvane_core$",
    r"korvane::KorvanE_RedactPage\(",
    r"korvane::RenderPdfPagePreview\(",
    r"korvane::IsPdfiumPreviewEnabled\(",
    r"Korvane::GetDrawingsFromPdfium\(",
    r"Korvane::InsertTextToMultiplePages\(",
    r"Korvane::create_hex_string(_single)?(\[abi:cxx11\])?\(",
    r"KorExtract::KorTextExtractor::",
    r"KorExtract::KorPdfInterpreter::run\(",
    r"korvane::KorRedactWriter::emit_(op|number)\(",
)]


def defined_symbols(*nm_options):
    """(type letter, demangled name) of the module's defined symbols as nm lists them."""
    nm = shutil.which("nm")
    if nm is None:
        pytest.fail("nm (binutils) is needed to list the module's symbols")
    listed = subprocess.run([nm, "--defined-only", "-C", *nm_options, korvane_core.__file__],
                            capture_output=True, text=True, check=True).stdout
    symbols = []
    for line in listed.splitlines():
        fields = line.split(" ", 2)
        if len(fields) == 3:
            symbols.append((fields[1], fields[2]))
    return symbols


def test_exports_only_the_entry_and_named_native_functions():
    exported = {name for _, name in defined_symbols("-D")}
    assert "PyInit_korvane_core" in exported
    assert sorted(n for n in exported if not any(p.match(n) for p in EXPORTED_NAMES)) == []
    # Text extraction and the content interpreter are always built in: their names must come
    # through the export map (a typo in a pattern would hide them).
    assert any(n.startswith("KorExtract::KorPdfInterpreter::run(") for n in exported)
    assert any(n.startswith("KorExtract::KorTextExtractor::finish_page(") for n in exported)
    # Every out-of-line function of those names that the module defines is exported.
    # (The compiler's split-off cold parts, "[clone .cold]", are local by nature.)
    defined = {name for kind, name in defined_symbols() if kind in "Tt" and "[clone ." not in name}
    named = {n for n in defined if any(p.match(n) for p in EXPORTED_NAMES[1:])
             and not n.startswith("KorExtract::KorTextExtractor::")}
    assert sorted(named - exported) == []
