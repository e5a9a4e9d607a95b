// Debian's DejaVu fonts (fonts-dejavu-core, fonts-dejavu-extra) for the text insertion tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/requirements.h"

namespace korvane_test {

// $KORVANE_DEJAVU_DIR, else where Debian installs the DejaVu fonts.
std::string dejavu_dir();
// dejavu_dir()/name.
std::string dejavu_file(const std::string& name);
bool dejavu_available();

// Copies (or links, when link is true) the named DejaVu files into dir.
void copy_dejavu(const std::string& dir, std::initializer_list<const char*> names,
                 bool link = false);

}  // namespace korvane_test

#define KORVANE_REQUIRE_DEJAVU()                          \
  KORVANE_REQUIRE_INPUT(korvane_test::dejavu_available(), \
                        "DejaVu fonts in " + korvane_test::dejavu_dir())
