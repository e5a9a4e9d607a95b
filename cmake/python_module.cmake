# The extension module korvane_core, built once per supported CPython from the same sources:
# build/py312/ for CPython 3.12 and build/py311/ for CPython 3.11. An interpreter that cannot be
# found leaves its module out with a warning; tools/run_python_tests.sh fails on that under CI.
#
# KORVANE_PYTHON312 / KORVANE_PYTHON311 name the interpreters; by default pyenv's 3.12 and the
# system's 3.11 are looked for.

find_path(KORVANE_PYBIND11_INCLUDE_DIR pybind11/pybind11.h)
file(GLOB KORVANE_EXTENSION_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/module/*.cpp)

# Sets out_var to the first candidate that runs and reports version major.minor.
function(korvane_find_python out_var version)
  set(${out_var} "" PARENT_SCOPE)
  foreach(candidate ${ARGN})
    if(NOT EXISTS "${candidate}")
      continue()
    endif()
    execute_process(
      COMMAND "${candidate}" -c "import sys; print('%d.%d' % sys.version_info[:2])"
      OUTPUT_VARIABLE reported OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND reported STREQUAL version)
      set(${out_var} "${candidate}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(korvane_python_module tag version)
  set(candidates "${KORVANE_PYTHON${tag}}")
  if(NOT candidates)
    # pyenv's shims only resolve versions it has selected, so its versions are looked at first.
    set(pyenv_root "$ENV{PYENV_ROOT}")
    if(NOT pyenv_root)
      set(pyenv_root "$ENV{HOME}/.pyenv")
    endif()
    file(GLOB pyenv_candidates "${pyenv_root}/versions/${version}*/bin/python${version}")
    find_program(KORVANE_PATH_PYTHON${tag} NAMES python${version})
    set(candidates ${ARGN} ${pyenv_candidates} ${KORVANE_PATH_PYTHON${tag}})
  endif()
  # A given interpreter is checked like a found one: the wrong version is left out.
  korvane_find_python(exe ${version} ${candidates})
  if(NOT exe)
    message(WARNING "CPython ${version} not found: module build py${tag} left out "
                    "(set KORVANE_PYTHON${tag} to its interpreter)")
    return()
  endif()
  execute_process(
    COMMAND "${exe}" -c
      "import sysconfig; print(sysconfig.get_paths()['include']); print(sysconfig.get_config_var('EXT_SUFFIX'))"
    OUTPUT_VARIABLE info OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  string(REPLACE "\n" ";" info "${info}")
  list(LENGTH info fields)
  if(NOT rc EQUAL 0 OR NOT fields EQUAL 2)
    message(WARNING "${exe} did not report its headers: module build py${tag} left out")
    return()
  endif()
  list(GET info 0 include_dir)
  list(GET info 1 suffix)
  if(NOT EXISTS "${include_dir}/Python.h")
    message(WARNING "No Python.h in ${include_dir}: module build py${tag} left out")
    return()
  endif()
  message(STATUS "korvane_core for CPython ${version}: ${exe} (${include_dir})")

  set(target korvane_core_py${tag})
  add_library(${target} MODULE ${KORVANE_EXTENSION_SOURCES})
  target_include_directories(${target} SYSTEM PRIVATE "${include_dir}"
                             "${KORVANE_PYBIND11_INCLUDE_DIR}")
  target_link_libraries(${target} PRIVATE korvane_core_lib)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME korvane_core PREFIX "" SUFFIX "${suffix}"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/py${tag}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${KORVANE_MODULE_EXPORTS}")
  # Only the names in the export map leave the module; the third-party archives export nothing
  # even where a pattern would match (our own archive holds exported functions, so not ALL).
  target_link_options(${target} PRIVATE "LINKER:--version-script=${KORVANE_MODULE_EXPORTS}"
                      "LINKER:--exclude-libs,${KORVANE_THIRD_PARTY_ARCHIVES}")
  set(KORVANE_PYTHON${tag} "${exe}" CACHE FILEPATH "CPython ${version} for module build py${tag}")
endfunction()

set(KORVANE_MODULE_EXPORTS "${CMAKE_SOURCE_DIR}/cmake/module_exports.map")
set(KORVANE_THIRD_PARTY_ARCHIVES "")
foreach(archive ${MUPDF_LIBRARY} ${MUPDF_THIRD_LIBRARY})
  get_filename_component(archive_name "${archive}" NAME)
  list(APPEND KORVANE_THIRD_PARTY_ARCHIVES "${archive_name}")
endforeach()
string(REPLACE ";" ":" KORVANE_THIRD_PARTY_ARCHIVES "${KORVANE_THIRD_PARTY_ARCHIVES}")

if(KORVANE_PYBIND11_INCLUDE_DIR)
  korvane_python_module(312 3.12)
  korvane_python_module(311 3.11 /usr/bin/python3.11)
else()
  message(WARNING "pybind11 headers not found: the Python module is left out")
endif()
