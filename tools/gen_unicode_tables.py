#!/usr/bin/env python3
"""Generates vl-core/src/unicode_tables.cpp from the Unicode Character Database.

Reads Debian's unicode-data files (UnicodeData.txt, SpecialCasing.txt, PropList.txt,
DerivedCoreProperties.txt) and writes compact sorted tables for binary search:

  * simple lower/upper case mappings as runs of (first, last, delta, step): every code
    point first, first+step, ... last maps to itself plus delta;
  * the unconditional multi-character mappings of SpecialCasing.txt (entries with a
    language or context condition are left out on purpose);
  * property range lists: White_Space, Alphabetic, Uppercase, Lowercase, "number"
    (general category Nd, Nl or No), "format" (general category Cf), Bidi_Control and
    Default_Ignorable_Code_Point (characters that show nothing where they stand).

Usage:
  gen_unicode_tables.py [--ucd DIR] [--out FILE]   write the tables
  gen_unicode_tables.py --check [--ucd DIR]        exit 1 when the committed file differs,
                                                   77 when the data files are missing
Standard library only.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "vl-core", "src", "unicode_tables.cpp"))
DEFAULT_UCD = "/usr/share/unicode"
FILES = ("UnicodeData.txt", "SpecialCasing.txt", "PropList.txt", "DerivedCoreProperties.txt")
SKIP = 77


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield line


def first_comment(path):
    with open(path, encoding="utf-8") as f:
        return f.readline().lstrip("#").strip()


def read_unicode_data(path):
    """Returns (lower, upper, numbers, formats): dicts of simple mappings and the sets of
    Nd/Nl/No and of Cf."""
    lower, upper, numbers, formats = {}, {}, set(), set()
    range_start = None
    for line in data_lines(path):
        fields = line.split(";")
        cp = int(fields[0], 16)
        name, category = fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = cp
            continue
        first = range_start if name.endswith(", Last>") else cp
        range_start = None
        if category in ("Nd", "Nl", "No"):
            numbers.update(range(first, cp + 1))
        if category == "Cf":
            formats.update(range(first, cp + 1))
        if fields[12]:
            upper[cp] = int(fields[12], 16)
        if fields[13]:
            lower[cp] = int(fields[13], 16)
    return lower, upper, numbers, formats


def read_special_casing(path):
    """Unconditional full mappings that differ from one character: (lower, upper)."""
    lower, upper = {}, {}
    for line in data_lines(path):
        fields = [f.strip() for f in line.split(";")]
        # code; lower; title; upper; [conditions;]
        if len(fields) > 4 and fields[4]:
            continue
        cp = int(fields[0], 16)
        low = [int(x, 16) for x in fields[1].split()]
        up = [int(x, 16) for x in fields[3].split()]
        if len(low) != 1:
            lower[cp] = low
        if len(up) != 1:
            upper[cp] = up
    return lower, upper


def read_property(path, name):
    cps = set()
    for line in data_lines(path):
        fields = [f.strip() for f in line.split(";")]
        if fields[1] != name:
            continue
        if ".." in fields[0]:
            a, b = fields[0].split("..")
            cps.update(range(int(a, 16), int(b, 16) + 1))
        else:
            cps.add(int(fields[0], 16))
    return cps


def to_ranges(cps):
    ranges = []
    for cp in sorted(cps):
        if ranges and ranges[-1][1] + 1 == cp:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def to_delta_runs(mapping):
    """Runs [first, last, delta, step] over the sorted mapping; runs never overlap."""
    runs = []
    for cp in sorted(mapping):
        delta = mapping[cp] - cp
        if runs:
            run = runs[-1]
            if run[2] == delta:
                gap = cp - run[1]
                if run[0] == run[1] and gap in (1, 2):
                    run[1], run[3] = cp, gap
                    continue
                if gap == run[3]:
                    run[1] = cp
                    continue
        runs.append([cp, cp, delta, 1])
    # Check the encoding reproduces the mapping exactly.
    decoded = {}
    for first, last, delta, step in runs:
        for cp in range(first, last + 1, step):
            decoded[cp] = cp + delta
    assert decoded == mapping
    return runs


def rows(items, per_line):
    out = []
    for i in range(0, len(items), per_line):
        out.append("    " + " ".join(items[i:i + per_line]))
    return "\n".join(out)


def emit_ranges(name, ranges):
    items = ["{0x%04X, 0x%04X}," % (a, b) for a, b in ranges]
    return ("const CodeRange %s[] = {\n%s\n};\n"
            "const std::size_t %s_size = %d;\n" % (name, rows(items, 4), name, len(ranges)))


def emit_runs(name, runs):
    items = ["{0x%04X, 0x%04X, %d, %d}," % tuple(r) for r in runs]
    return ("const CaseRun %s[] = {\n%s\n};\n"
            "const std::size_t %s_size = %d;\n" % (name, rows(items, 3), name, len(runs)))


def emit_special(name, special):
    items = []
    for cp in sorted(special):
        chars = special[cp]
        assert 2 <= len(chars) <= 3
        padded = chars + [0] * (3 - len(chars))
        items.append("{0x%04X, {0x%04X, 0x%04X, 0x%04X}, %d}," % (cp, *padded, len(chars)))
    return ("const SpecialCase %s[] = {\n%s\n};\n"
            "const std::size_t %s_size = %d;\n" % (name, rows(items, 2), name, len(items)))


def generate(ucd):
    paths = {f: os.path.join(ucd, f) for f in FILES}
    lower, upper, numbers, formats = read_unicode_data(paths["UnicodeData.txt"])
    special_lower, special_upper = read_special_casing(paths["SpecialCasing.txt"])
    white_space = read_property(paths["PropList.txt"], "White_Space")
    bidi_control = read_property(paths["PropList.txt"], "Bidi_Control")
    derived = paths["DerivedCoreProperties.txt"]
    alphabetic = read_property(derived, "Alphabetic")
    uppercase = read_property(derived, "Uppercase")
    lowercase = read_property(derived, "Lowercase")
    default_ignorable = read_property(derived, "Default_Ignorable_Code_Point")

    parts = [
        "// Generated by tools/gen_unicode_tables.py from the Unicode Character Database\n"
        "// (%s, %s, %s). Do not edit.\n"
        % (first_comment(derived), first_comment(paths["PropList.txt"]),
           first_comment(paths["SpecialCasing.txt"])),
        '#include "vl-core/src/unicode_tables.h"\n',
        "namespace vl::unicode {\n",
        "// Simple case mappings: (first, last, delta, step).",
        emit_runs("lower_runs", to_delta_runs(lower)),
        emit_runs("upper_runs", to_delta_runs(upper)),
        "// Unconditional multi-character mappings.",
        emit_special("special_lower", special_lower),
        emit_special("special_upper", special_upper),
        "// Properties as inclusive ranges.",
        emit_ranges("white_space_ranges", to_ranges(white_space)),
        emit_ranges("alphabetic_ranges", to_ranges(alphabetic)),
        emit_ranges("uppercase_ranges", to_ranges(uppercase)),
        emit_ranges("lowercase_ranges", to_ranges(lowercase)),
        emit_ranges("number_ranges", to_ranges(numbers)),
        emit_ranges("format_ranges", to_ranges(formats)),
        emit_ranges("bidi_control_ranges", to_ranges(bidi_control)),
        emit_ranges("default_ignorable_ranges", to_ranges(default_ignorable)),
        "}  // namespace vl::unicode\n",
    ]
    return "\n".join(parts)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--ucd", default=DEFAULT_UCD, help="folder of the Unicode data files")
    ap.add_argument("--out", default=DEFAULT_OUT, help="generated C++ file")
    ap.add_argument("--check", action="store_true", help="compare instead of writing")
    args = ap.parse_args()

    missing = [f for f in FILES if not os.path.isfile(os.path.join(args.ucd, f))]
    if missing:
        print("gen_unicode_tables: missing %s in %s" % (", ".join(missing), args.ucd), file=sys.stderr)
        return SKIP if args.check else 2

    text = generate(args.ucd)
    if args.check:
        try:
            with open(args.out, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            print("gen_unicode_tables: %s is out of date; run tools/gen_unicode_tables.py" % args.out,
                  file=sys.stderr)
            return 1
        return 0
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
