// Entry points of text insertion that stay visible outside the extension module.
#pragma once

#define KORVANE_EXPORT __attribute__((visibility("default")))
