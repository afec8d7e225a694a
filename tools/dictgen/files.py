#!/usr/bin/env python3
"""Writes the dictionary folder's list of its files: name, size in bytes and CRC-32.

The program checks each file against this list when it loads the folder, so that a file
cut short or overwritten is told and left out instead of quietly making fixes worse.

usage: files.py OUT FILE...
"""
import os
import sys
import zlib


def crc_of(path):
    crc = 0
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            crc = zlib.crc32(block, crc)
    return crc & 0xFFFFFFFF


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    out, files = argv[0], argv[1:]
    lines = ["# The files of this folder: name, size in bytes, CRC-32. Written when the folder is assembled."]
    for path in sorted(files, key=os.path.basename):
        lines.append("%s\t%d\t%08x" % (os.path.basename(path), os.path.getsize(path), crc_of(path)))
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
