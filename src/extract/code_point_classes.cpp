/*
 * Decides by fixed ranges and value lists; is_hangul stays private and only feeds
 * gap_needs_space_after.
 */
#include "extract/code_point_classes.h"

namespace KorExtract {

bool is_hyphen_like(int c) {
  return c == 0x2D || c == 0xAD || (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xFE63 ||
         c == 0xFF0D;
}

bool is_bullet(int c) {
  switch (c) {
    case 0x2A: case 0xB7: case 0x2022: case 0x2023: case 0x2043: case 0x204C: case 0x204D:
    case 0x2219: case 0x25C9: case 0x25CB: case 0x25CF: case 0x25D8: case 0x25E6: case 0x2765:
    case 0x2767: case 0x29BE: case 0x29BF: case 0xFFFD:
      return true;
    default:
      break;
  }
  // Besides the listed values, whole ranges count, so 0x2663 (inside 0x2660..0x2667) gives true.
  return (c >= 0x2619 && c <= 0x261F) || (c >= 0x2660 && c <= 0x2667) ||
         (c >= 0x1F446 && c <= 0x1F449) || (c >= 0x1F597 && c <= 0x1F5A3) ||
         (c >= 0x1FBC1 && c <= 0x1FBC3);
}

namespace {

// Korean separates its words by spaces, unlike Chinese and Japanese.
bool is_hangul(int c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) ||
         (c >= 0xFFA0 && c <= 0xFFDC);
}

}  // namespace

bool gap_needs_space_after(int c) {
  // A gap right after a space adds no second space.
  if (c == 0x20) return false;
  // Everything below 0x700 counts, so 0x41 gives true, while Han 0x4E00 falls in no range and
  // gives false.
  return c < 0x700 || (c >= 0x2000 && c <= 0x20CF) || is_hangul(c);
}

}  // namespace KorExtract
