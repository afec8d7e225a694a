#!/usr/bin/env python3
"""Build step: expands the installed hunspell-ru into the Russian forms list that
`velmora-cli forms-build` turns into ru_forms.bin.

Each output line is a lower-case form with ё read as е, then, for a form that
ru.txt ranks, a tab and that rank. Ranked forms come first, by rank; the others
follow in dictionary order. Forms are filtered by the same rules as the rank
lists (common.py), so a form the generator dropped from ru.txt stays out here.

  forms.py --dict DIR --out LIST [--unranked-rank N] [--bin FILE]

--unranked-rank gives forms without rank that rank instead of none; --bin also
writes the table directly (used by the generator's own checks).
"""

import argparse
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
import hunspell  # noqa: E402


def forms_list(dict_dir, unranked_rank=None):
    ru_ranks = common.read_rank_file(os.path.join(dict_dir, "ru.txt"))
    en_ranks = common.read_rank_file(os.path.join(dict_dir, "en.txt"))
    extra = common.read_lines(os.path.join(dict_dir, "ru_extra.txt"))
    dic = hunspell.Dictionary(common.HUNSPELL_AFF, common.HUNSPELL_DIC)
    forms = common.russian_forms(dic, extra)
    ranked = []
    unranked = []
    for key in forms:
        r = ru_ranks.get(key)
        if r is not None:
            ranked.append((r, key))
        elif not common.collides_with_english(key, None, en_ranks):
            unranked.append(key)
    # ru.txt words missing from the dictionary (none expected) still go in ranked.
    have = set(forms)
    ranked += [(r, w) for w, r in ru_ranks.items() if w not in have]
    ranked.sort()
    out = [(w, r) for r, w in ranked]
    out += [(w, unranked_rank) for w in unranked]
    return out


def fnv1a_utf16(text):
    h = 0xCBF29CE484222325
    data = text.encode("utf-16-le")
    for i in range(0, len(data), 2):
        u = data[i] | (data[i + 1] << 8)
        h = ((h ^ u) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def rank_byte(rank):
    if rank is None or rank >= 999999:
        return 255
    return min(254, max(0, int(math.floor(16 * math.log(rank) + 0.5))))


def write_bin(path, entries):
    """The table layout the engine reads: magic, slot count, tags, value bytes."""
    n = 1
    while n < len(entries) * 3 // 2 + 1:
        n <<= 1
    mask = n - 1
    tags = [0] * n
    vals = bytearray([255]) * n
    for word, rank in entries:
        h = fnv1a_utf16(word)
        slot = (h >> 1) & mask
        tag = ((h >> 32) | 1) & 0xFFFFFFFF
        while tags[slot] != 0 and tags[slot] != tag:
            slot = (slot + 1) & mask
        if tags[slot] == tag:
            continue  # same tag on the chain: already answers for this word
        tags[slot] = tag
        vals[slot] = rank_byte(rank)
    with open(path, "wb") as f:
        f.write(b"VLF1" + struct.pack("<I", n))
        f.write(struct.pack("<%dI" % n, *tags))
        f.write(bytes(vals))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dict", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--unranked-rank", type=int, default=None)
    ap.add_argument("--bin", default=None)
    args = ap.parse_args()
    for p in (common.HUNSPELL_AFF, common.HUNSPELL_DIC):
        if not os.path.exists(p):
            sys.exit("forms.py: %s missing; run scripts/setup (package hunspell-ru)" % p)
    entries = forms_list(args.dict, args.unranked_rank)
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        for w, r in entries:
            f.write(w + ("\t%d\n" % r if r is not None else "\n"))
    os.replace(tmp, args.out)
    if args.bin:
        write_bin(args.bin, entries)


if __name__ == "__main__":
    main()
