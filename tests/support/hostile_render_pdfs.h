// Small pages crafted to make drawing cost far more than their size: one builder per kind of
// work, each scaled by a count so that tests use a small form and tools/gen_hostile_pdfs writes
// the full one (bench/hostile_bench.sh times drawing them). Every page is 612 x 792 units.
#pragma once

#include <vector>

#include "support/hostile_pdfs.h"
#include "support/pdf_builder.h"

namespace korvane_test {

// The page filled with a tiling pattern of cells `cell` units a side, pasted every `step`.
Bytes hostile_tiling_cell(int cell, int step);
// Tiling patterns `depth` deep, each drawing the next over a corner where four of its cells
// meet: the innermost pattern's cell is drawn 4^depth times.
Bytes hostile_nested_patterns(int depth);
// One `sh` of a mesh shading of `patches` Coons patches, each over the whole page.
Bytes hostile_mesh_patches(int patches);
// `glyphs` glyphs of `size` units, each over the one before.
Bytes hostile_large_glyphs(int glyphs, int size);

// Every kind at the size the issue reports it at.
std::vector<HostilePdf> hostile_render_pdfs_full_size();

}  // namespace korvane_test
