#!/usr/bin/env bash
# Builds both extension modules and runs the Python tests under each interpreter they serve:
# the 3.12 build under CPython 3.12, the 3.11 build under the system's 3.11 and, when present,
# pyenv's 3.11. pytest comes from the system's packages. A module or interpreter that is
# missing fails the run under CI=true and is reported and passed over otherwise.
#   tools/run_python_tests.sh [pytest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
DIST_PACKAGES=${DIST_PACKAGES:-/usr/lib/python3/dist-packages}

# A build directory that exists keeps its configuration (the sanitizer build is one).
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" >/dev/null
else
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# The target list is read whole before it is searched: grep -q stops reading at its match, and
# under pipefail the writer's broken pipe would count as a missing target, leaving a module
# unbuilt and its old build tested.
targets=$(ninja -C "$BUILD_DIR" -t targets all)
for tag in 312 311; do
  if grep -q "^korvane_core_py$tag:" <<<"$targets"; then
    cmake --build "$BUILD_DIR" -j "$JOBS" --target "korvane_core_py$tag"
  fi
done

# The interpreters CMake chose, then the extra 3.11 a developer is likely to use.
cached() { sed -n "s/^$1:FILEPATH=//p" "$BUILD_DIR/CMakeCache.txt"; }
PY312=$(cached KORVANE_PYTHON312)
PY311=$(cached KORVANE_PYTHON311)
# Modules built with the sanitizers need their runtimes loaded ahead of the interpreter, which
# itself keeps memory to the end by design: leaks are not reported.
if [ "$(sed -n 's/^KORVANE_SANITIZE:BOOL=//p' "$BUILD_DIR/CMakeCache.txt")" = "ON" ]; then
  export LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
fi
PYENV_ROOT_DIR=${PYENV_ROOT:-$HOME/.pyenv}
PYENV311=$(ls -d "$PYENV_ROOT_DIR"/versions/3.11*/bin/python3.11 2>/dev/null | tail -n 1 || true)

failures=0
missing() {
  echo "MISSING: $1" >&2
  if [ "${CI:-}" = "true" ]; then failures=$((failures + 1)); fi
}

run_under() {  # interpreter, module build tag
  local python=$1 tag=$2
  shift 2
  if [ -z "$python" ] || ! "$python" -c "" 2>/dev/null; then
    missing "interpreter for the py$tag build"
    return
  fi
  if ! ls "$BUILD_DIR/py$tag"/korvane_core*.so >/dev/null 2>&1; then
    missing "module $BUILD_DIR/py$tag/korvane_core*.so"
    return
  fi
  echo "== $("$python" -c 'import sys; print(sys.version.split()[0])') ($python), module py$tag"
  # The system's pytest is pure Python, so other interpreters can take it from there.
  if ! PYTHONPATH="$BUILD_DIR/py$tag:$DIST_PACKAGES${PYTHONPATH:+:$PYTHONPATH}" \
      "$python" -W "ignore::DeprecationWarning:_pytest.assertion.rewrite" -m pytest -q \
      -o cache_dir="$BUILD_DIR/.pytest_cache" tests/module/python "$@"; then
    failures=$((failures + 1))
  fi
}

run_under "$PY312" 312 "$@"
run_under "$PY311" 311 "$@"
if [ -n "$PYENV311" ] && [ "$PYENV311" != "$PY311" ]; then
  run_under "$PYENV311" 311 "$@"
fi

if [ "$failures" -ne 0 ]; then
  echo "python tests: $failures run(s) failed or missing" >&2
  exit 1
fi
