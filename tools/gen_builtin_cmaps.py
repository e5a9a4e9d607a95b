#!/usr/bin/env python3
"""Writes src/data/builtin_cmaps.cpp, the 25 predefined CMaps served as Unicode maps, and
src/data/cid_cmaps.cpp, the other predefined code-to-CID CMaps that fonts name as /Encoding.

Run from the repository root:  python3 tools/gen_builtin_cmaps.py
Needs libmupdf-dev (static archives) and python3-fonttools.

The records are MuPDF's compiled tables of Adobe's predefined CMaps, dumped by
tools/gen/dump_builtin_cmaps.c (built here into a temporary directory). TrueType-UCS2, which MuPDF
lacks, maps the 258 standard Macintosh glyph names (in 'post' format 1 order) through the Adobe
Glyph List; the first three (.notdef, .null, nonmarkingreturn) map to 0. cid_cmaps.cpp holds
every code-to-CID CMap of MuPDF's set that builtin_cmaps.cpp does not already hold, the
usecmap bases (UniJIS-X and the like) included.
"""
import os
import subprocess
import sys
import tempfile

try:
    from fontTools import agl
    from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder
except ImportError:
    sys.exit("needs fontTools (Debian: python3-fonttools); run with a python3 that has it")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Table order is the order in which names are compared at run time.
NAMES = [
    "Adobe-CNS1-UCS2", "Adobe-GB1-UCS2", "Adobe-Japan1-UCS2", "Adobe-Korea1-UCS2",
    "Identity-H", "Identity-V", "TrueType-UCS2",
    "UniCNS-UCS2-H", "UniCNS-UCS2-V", "UniCNS-UTF16-H", "UniCNS-UTF16-V",
    "UniGB-UCS2-H", "UniGB-UCS2-V", "UniGB-UTF16-H", "UniGB-UTF16-V",
    "UniJIS-UCS2-H", "UniJIS-UCS2-V", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V",
    "UniJIS-UTF16-H", "UniJIS-UTF16-V",
    "UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UTF16-H", "UniKS-UTF16-V",
]


class Record:
    def __init__(self, name, usecmap, wmode):
        self.name, self.usecmap, self.wmode = name, usecmap, wmode
        self.spaces, self.ranges, self.xranges, self.mranges, self.pool = [], [], [], [], []


def dump_mupdf(names):
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "dump_builtin_cmaps")
        subprocess.run(["cc", "-O1", "-o", exe, os.path.join(ROOT, "tools/gen/dump_builtin_cmaps.c"),
                        "-Wl,--gc-sections", "-lmupdf", "-lmupdf-third", "-lm"], check=True)
        text = subprocess.run([exe] + names, check=True, capture_output=True, text=True).stdout
    records, cur = {}, None
    for line in text.splitlines():
        f = line.split()
        if f[0] == "cmap":
            cur = Record(f[1], "" if f[2] == "-" else f[2], int(f[3]))
        elif f[0] == "space":
            cur.spaces.append(tuple(int(x) for x in f[1:]))
        elif f[0] == "range":
            cur.ranges.append(tuple(int(x) for x in f[1:]))
        elif f[0] == "xrange":
            cur.xranges.append(tuple(int(x) for x in f[1:]))
        elif f[0] == "mrange":
            cur.mranges.append(tuple(int(x) for x in f[1:]))
        elif f[0] == "pool":
            cur.pool = [int(x) for x in f[1:]]
        elif f[0] == "end":
            records[cur.name] = cur
    missing = [n for n in names if n not in records]
    if missing:
        sys.exit("MuPDF lacks: %s" % ", ".join(missing))
    return records


def truetype_ucs2():
    rec = Record("TrueType-UCS2", "", 0)
    if len(standardGlyphOrder) != 258:
        sys.exit("unexpected Macintosh glyph order")
    values = []
    for i, name in enumerate(standardGlyphOrder):
        if i < 3:
            values.append(0)
        else:
            if name not in agl.LEGACY_AGL2UV:
                sys.exit("glyph list lacks %s" % name)
            values.append(agl.LEGACY_AGL2UV[name][0])
    # Runs of consecutive values become one range.
    start = 0
    for i in range(1, 259):
        if i == 258 or values[i] != values[i - 1] + 1:
            rec.ranges.append((start, i - 1, values[start]))
            start = i
    return rec


def c_ident(name):
    return "k" + "".join(ch for ch in name.title() if ch.isalnum())


def emit_array(out, ctype, ident, rows, per_line):
    if not rows:
        return "nullptr"
    out.append("const %s %s[] = {" % (ctype, ident))
    for i in range(0, len(rows), per_line):
        out.append("    " + "".join(rows[i:i + per_line]))
    out.append("};")
    return ident


def mupdf_cmap_names():
    """Every CMap name compiled into libmupdf.a (its cmap_<name> records)."""
    archive = subprocess.run(["cc", "-print-file-name=libmupdf.a"], check=True,
                             capture_output=True, text=True).stdout.strip()
    if not os.path.isabs(archive):
        sys.exit("libmupdf.a not found by the compiler (Debian: libmupdf-dev)")
    text = subprocess.run(["nm", archive], check=True, capture_output=True, text=True,
                          errors="replace").stdout
    names = set()
    for line in text.splitlines():
        f = line.split()
        if len(f) == 3 and f[1] == "d" and f[2].startswith("cmap_"):
            names.add(f[2][len("cmap_"):].replace("_", "-"))
    return sorted(names)


def emit_records(out, names, records):
    defs = []
    for name in names:
        r = records[name]
        ident = c_ident(name)
        rng = emit_array(out, "BuiltinCMapRange", ident + "Ranges",
                         ["{%d,%d,%d}," % t for t in r.ranges], 8)
        xrng = emit_array(out, "BuiltinCMapRange", ident + "ExtraRanges",
                          ["{%d,%d,%d}," % t for t in r.xranges], 6)
        mrng = emit_array(out, "BuiltinCMapOneToMany", ident + "OneToMany",
                          ["{%d,%d}," % t for t in r.mranges], 10)
        pool = emit_array(out, "int32_t", ident + "Pool", ["%d," % v for v in r.pool], 20)
        spaces = "".join("{%d,%du,%du}," % s for s in r.spaces)
        defs.append(
            "const BuiltinCMap %s = {-1, builtin_cmap_release, \"%s\", \"%s\", nullptr, %d, %d, {%s},\n"
            "    %d, %d, %s, %d, %d, %s, %d, %d, %s, %d, %d, %s, 0, 0, 0, nullptr};"
            % (ident, name, r.usecmap, r.wmode, len(r.spaces), spaces,
               len(r.ranges), len(r.ranges), rng, len(r.xranges), len(r.xranges), xrng,
               len(r.mranges), len(r.mranges), mrng, len(r.pool), len(r.pool), pool))
        out.append("")
    out.extend(defs)


def write_cid_cmaps(records):
    names = sorted(records)
    out = ["// Generated by tools/gen_builtin_cmaps.py from MuPDF's compiled predefined CMaps",
           "// (libmupdf-dev); do not edit.",
           '#include "cmap/builtin_cmap.h"',
           "",
           "namespace KorExtract {",
           "namespace {",
           ""]
    emit_records(out, names, records)
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const BuiltinCMapTableEntry cid_cmap_table[kCidCMapCount] = {")
    for name in names:
        out.append('    {"%s", &%s},' % (name, c_ident(name)))
    out.append("};")
    out.append("")
    out.append("}  // namespace KorExtract")
    with open(os.path.join(ROOT, "src/data/cid_cmaps.cpp"), "w") as f:
        f.write("\n".join(out) + "\n")
    print("cid_cmaps.cpp: %d CMaps (kCidCMapCount)" % len(names))


def main():
    mupdf_names = [n for n in NAMES if n != "TrueType-UCS2"]
    records = dump_mupdf(mupdf_names)
    records["TrueType-UCS2"] = truetype_ucs2()
    # Unicode maps (the Adobe-*-UCS2 records) and the records above are not repeated.
    others = [n for n in mupdf_cmap_names() if n not in NAMES and not n.endswith("-UCS2")]
    write_cid_cmaps(dump_mupdf(others))

    out = ["// Generated by tools/gen_builtin_cmaps.py from MuPDF's compiled predefined CMaps",
           "// (libmupdf-dev) and, for TrueType-UCS2, the Adobe Glyph List of python3-fonttools;",
           "// do not edit.",
           '#include "cmap/builtin_cmap.h"',
           "",
           "namespace KorExtract {",
           "namespace {",
           ""]
    emit_records(out, NAMES, records)
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const BuiltinCMapTableEntry builtin_cmap_table[kBuiltinCMapCount] = {")
    for name in NAMES:
        out.append('    {"%s", &%s},' % (name, c_ident(name)))
    out.append("};")
    out.append("")
    out.append("}  // namespace KorExtract")
    with open(os.path.join(ROOT, "src/data/builtin_cmaps.cpp"), "w") as f:
        f.write("\n".join(out) + "\n")
    for name in NAMES:
        r = records[name]
        print("%-18s ranges %5d extra %4d one_to_many %4d pool %4d" %
              (name, len(r.ranges), len(r.xranges), len(r.mranges), len(r.pool)))


if __name__ == "__main__":
    main()
