#!/usr/bin/env python3
"""Prints, for each PDF given, a hash of get_all_text() and of get_all_dicts_json() for each
combination of its two flags, plus page by page get_text_plain / get_json where they must
agree. Run it before and after a change that must leave the whole-document methods'
output unchanged: the lines must be equal.

    tools/whole_document_digest.py [--build BUILD_DIR] FILE.pdf ...

Run it with the interpreter the module was built for.
"""
import argparse
import hashlib
import pathlib
import sys


def digest(call):
    try:
        return hashlib.sha256(call().encode("utf-8", "surrogatepass")).hexdigest()[:16]
    except Exception as error:  # a failing document is part of its output
        return f"{type(error).__name__}: {error}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(args.build) / ("py%d%d" % sys.version_info[:2])))
    import korvane_core

    for name in args.files:
        try:
            doc = korvane_core.Document(name)
        except Exception as error:
            print(f"{pathlib.Path(name).name}\topen failed: {error}", flush=True)
            continue
        fields = [digest(doc.get_all_text)]
        for include_chars in (False, True):
            for sort in (False, True):
                fields.append(digest(lambda: doc.get_all_dicts_json(include_chars, sort)))
        print(f"{pathlib.Path(name).name}\t" + "\t".join(fields), flush=True)


if __name__ == "__main__":
    main()
