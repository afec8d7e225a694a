#!/usr/bin/env python3
"""Checks a built dictionary folder against what the engine needs of it.

  check.py [DIR [VELMORA_CLI]]   (DIR: the build tree's dict/ folder)

With VELMORA_CLI, also types a few sentences on the wrong layout through
`velmora-cli type` and checks what comes out. Exit status 0 when every check
passes; each failure is printed."""

import math
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from forms import fnv1a_utf16  # noqa: E402

# Contractions typed on the Russian layout (the apostrophe is the key of э) come back.
CONTRACTIONS = ["it's", "that's", "there's", "here's", "let's", "he's", "she's", "what's", "who's",
                "where's", "i'm", "i'd", "don't", "you're", "i'll"]
# Typed with the wrong layout on, each line comes back as the text after it.
TYPED = [
    ("Ерфтл нщгб ьн акшутвю ", "Thank you, my friend. "),
    ("Шэь ыгку шеэы ашту ", "I'm sure it's fine "),
    ("Ghbdtn? vs ,eltv hf,jnfnm pfdnhf/ ", "Привет, мы будем работать завтра. "),
]

# Names the word lists must end with, capitalised; names whose small-letter spelling
# must stay unknown (a name makes no word: "greg" is still a slip for "grey").
EN_NAMES = ["Greg", "Marcus", "Robert", "John", "Andrew", "Jessica", "London", "Texas", "Moscow"]
RU_NAMES = ["Маша", "Маши", "Иван", "Ивану", "Наташа", "Алёна", "Алена", "Москва", "Москвы", "Лондон",
            "Новосибирск"]
NOT_LOWER = {"en_words.txt": ["greg", "marcus", "robert", "jessica"]}
NAME = re.compile("^[A-ZА-ЯЁ][a-zа-яё]+$")

FILES = ["en.txt", "ru.txt", "bg_en.txt", "bg_ru.txt", "ru_words.txt", "ru_extra.txt",
         "en_words.txt", "ru_forms.bin"]


class Forms:
    """Reads ru_forms.bin the way the engine does."""

    def __init__(self, path):
        self.data = open(path, "rb").read()
        if len(self.data) < 8 or self.data[:4] != b"VLF1":
            raise ValueError("not a forms table")
        self.n = struct.unpack_from("<I", self.data, 4)[0]
        if self.n == 0 or len(self.data) < 5 * self.n + 8:
            raise ValueError("bad slot count")
        self.mask = self.n - 1
        self.values = 8 + 4 * self.n

    def rank(self, word):
        w = common.fold(word.lower())
        h = fnv1a_utf16(w)
        slot = (h >> 1) & self.mask
        tag = ((h >> 32) | 1) & 0xFFFFFFFF
        for _ in range(self.n):
            t = struct.unpack_from("<I", self.data, 8 + 4 * slot)[0]
            if t == 0:
                return -1
            if t == tag:
                b = self.data[self.values + slot]
                return 999999 if b == 255 else int(math.floor(math.exp(b / 16) + 0.5))
            slot = (slot + 1) & self.mask
        return -1


def main():
    d = sys.argv[1] if len(sys.argv) > 1 else "dict"
    fails = []

    def check(ok, what):
        print(("ok    " if ok else "FAIL  ") + what)
        if not ok:
            fails.append(what)

    for f in FILES:
        check(os.path.isfile(os.path.join(d, f)), "present: " + f)
    if fails:
        return 1
    en = common.read_rank_file(os.path.join(d, "en.txt"))
    ru = common.read_rank_file(os.path.join(d, "ru.txt"))
    ru_words = set(common.read_lines(os.path.join(d, "ru_words.txt")))
    en_words = common.read_lines(os.path.join(d, "en_words.txt"))
    forms = Forms(os.path.join(d, "ru_forms.bin"))
    for w in ["и", "в", "не", "на", "я", "что"]:
        check(ru.get(w, 999999) <= 15, "ru.txt top 15: %s (rank %s)" % (w, ru.get(w)))
    for w in ["the", "of", "and", "to", "a", "i"]:
        check(en.get(w, 999999) <= 15, "en.txt top 15: %s (rank %s)" % (w, en.get(w)))
    check(len(ru_words) > 1000 and len(en_words) > 1000, "dictionaries present")
    check(forms.rank("дом") > 0, "forms present (дом → %d)" % forms.rank("дом"))
    a, b, c = forms.rank("ёжик"), forms.rank("Ёжик"), forms.rank("ежик")
    check(a == b == c and a >= 0, "ёжик, Ёжик, ежик alike (%d %d %d)" % (a, b, c))
    for w in ["в", "с", "к", "см"]:
        check(w in ru, "vowel-less word kept in ru.txt: " + w)
    en_set = set(en_words)
    for w in ["colour", "lasagne", "cgroup"]:
        check(w in en_set, "known English word: " + w)
    for w in ["шт", "еру"]:
        known = w in ru or w in ru_words or forms.rank(w) >= 0
        check(not known, "not a known Russian word: " + w)
    for name in ("ru.txt", "en.txt", "ru_extra.txt"):
        lines = common.read_lines(os.path.join(d, name))
        check(all(l == l.lower() for l in lines), "lower case: " + name)
    # The word lists end with names, capitalised: every line before the first name is in
    # small letters, and none after it is.
    for name, names in (("ru_words.txt", RU_NAMES), ("en_words.txt", EN_NAMES)):
        lines = common.read_lines(os.path.join(d, name))
        first = next((i for i, l in enumerate(lines) if l != l.lower()), len(lines))
        head, tail = lines[:first], lines[first:]
        check(all(l == l.lower() for l in head), "lower case before the names: " + name)
        check(all(NAME.match(l) for l in tail), "only capitalised names at the end: " + name)
        tail_set = set(tail)
        missing = [w for w in names if w not in tail_set]
        check(not missing, "names of %s: %s" % (name, " ".join(missing) or "all present"))
        head_set = set(head)
        lowered = [w for w in NOT_LOWER.get(name, []) if w in head_set]
        check(not lowered, "names add no word in small letters: %s" % (" ".join(lowered) or name))
    check(not any("ё" in w for w in ru), "ru.txt without ё")
    check(forms.rank("шт") < 0 and forms.rank("ша") < 0, "forms without шт, ша")
    en_lines = set(en_words)
    for w in CONTRACTIONS:
        check(w in en and w in en_lines, "contraction ranked: %s (rank %s)" % (w, en.get(w)))
    if len(sys.argv) > 2:
        # The program checks every file against FILES.txt as it loads: none may fail.
        check(os.path.isfile(os.path.join(d, "FILES.txt")), "present: FILES.txt")
        res = subprocess.run([sys.argv[2], "probe", "--dict", d, "x"], capture_output=True, text=True)
        damaged = [l for l in res.stdout.split("\n") if l.startswith("damaged")]
        check(res.returncode == 0 and damaged == ["damaged"], "no file damaged at load (%r)" % damaged)
        for typed, want in TYPED:
            res = subprocess.run([sys.argv[2], "type", "--dict", d], input=typed + "\n",
                                 capture_output=True, text=True)
            got = res.stdout.split("\n")[0]
            check(res.returncode == 0 and got == want, "type %r -> %r (got %r)" % (typed, want, got))
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
