"""Rules shared by the generator (dictgen.py) and the build step (forms.py):
which Russian forms are kept, the key maps between the two layouts, and the
readers of the small committed files."""

import hashlib
import math
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
HUNSPELL_AFF = "/usr/share/hunspell/ru_RU.aff"
HUNSPELL_DIC = "/usr/share/hunspell/ru_RU.dic"

RU_LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюяё"
RU_VOWELS = set("аеёиоуыэюя")
RU_WORD = re.compile("^[%s]+$" % RU_LETTERS)
_RU_SET = frozenset(RU_LETTERS)
EN_WORD = re.compile(r"^[a-z]+$")

# One-letter Russian words; every other single letter is an initial or a list mark.
RU_ONE_LETTER = set("иаовсукяж")
# Vowel-less words that are real words (interjections, prepositions and the
# commonest abbreviation "см", whose loss turned a typed "см" into "cv").
RU_VOWELLESS_KEEP = {"в", "с", "к", "хм", "гм", "см"}
EN_ONE_LETTER = {"a", "i"}

# Rank below which a word counts as very common; the layout decision uses the
# same band for short words.
VERY_COMMON = 3001
# A short Russian form whose English-layout reading is a very common English word
# is dropped unless it is very common itself or ranks within this log10 gap of
# the English word (the layout decision converts known words at a gap of 1.5).
RU_COLLISION_GAP = 1.5
RU_COLLISION_MAX_LEN = 4
# Short words kept whatever the dictionary says (hunspell-ru lacks some).
RU_CORE_SHORT = sorted(RU_ONE_LETTER | {"хм", "гм"})

_EN_ROW = "qwertyuiop[]asdfghjkl;'zxcvbnm,./"
_RU_ROW = "йцукенгшщзхъфывапролджэячсмитьбю."
TO_EN = {r: e for e, r in zip(_EN_ROW, _RU_ROW)}
TO_RU = {e: r for e, r in zip(_EN_ROW, _RU_ROW)}
_EN_CAP = "QWERTYUIOPASDFGHJKLZXCVBNM"
_RU_CAP = "ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ"
TO_EN.update({r: e for e, r in zip(_EN_CAP, _RU_CAP)})
TO_RU.update({e: r for e, r in zip(_EN_CAP, _RU_CAP)})


def to_en(text):
    return "".join(TO_EN.get(c, c) for c in text)


def to_ru(text):
    return "".join(TO_RU.get(c, c) for c in text)


def fold(word):
    return word.replace("ё", "е")


def is_all_caps(word):
    letters = [c for c in word if c.isalpha()]
    return len(letters) >= 2 and all(c.isupper() for c in letters)


def junk_by_shape(form, capitalised_entry):
    """True for a lowered Russian form that the rank lists must not hold, judged by
    its letters alone (the frequency test against English readings is separate)."""
    if not _RU_SET.issuperset(form):
        return True
    n = len(form)
    if n == 1 and form not in RU_ONE_LETTER:
        return True
    if n <= 4 and form not in RU_VOWELLESS_KEEP and not (set(form) & RU_VOWELS):
        return True
    if capitalised_entry and n <= 3:
        return True
    return False


def collides_with_english(form, ru_rank, en_ranks):
    """A short form that is rare in Russian but whose English-layout reading is a
    very common English word: typed on the wrong layout it means the English word."""
    if len(form) > RU_COLLISION_MAX_LEN:
        return False
    er = en_ranks.get(to_en(form))
    if er is None or er >= VERY_COMMON:
        return False
    if ru_rank is None:
        return True
    if ru_rank < VERY_COMMON:
        return False
    return math.log10(ru_rank + 10) - math.log10(er + 10) >= RU_COLLISION_GAP


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return [l.rstrip("\r") for l in f.read().split("\n") if l.rstrip("\r")]


def read_rank_file(path):
    ranks = {}
    for i, w in enumerate(read_lines(path), 1):
        ranks.setdefault(w, i)
    return ranks


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def russian_forms(dictionary, extra=()):
    """Filtered forms of the Russian dictionary: an ordered map from the ё-folded
    lower-case form to (its lower-case spellings in the order first seen, index
    of its first dictionary entry, -1 for an extra word). Hunspell entries in
    capitals (abbreviations) are left out whole."""
    forms = {}
    lower_forms = set()
    expanded = []
    for idx, (word, flags, fs) in enumerate(dictionary.expand()):
        if is_all_caps(word):
            continue
        cap = word[:1].isupper()
        if word != word.lower():
            fs = [f.lower() for f in fs]
        if not cap:
            lower_forms.update(fs)
        expanded.append((idx, cap, fs))
    for idx, cap, fs in expanded:
        for low in fs:
            # A capitalised entry's short form is dropped only when no common
            # noun spells the same.
            if junk_by_shape(low, cap and len(low) <= 3 and low not in lower_forms):
                continue
            key = fold(low)
            entry = forms.get(key)
            if entry is None:
                forms[key] = ([low], idx)
            elif low not in entry[0]:
                entry[0].append(low)
    for w in list(RU_CORE_SHORT) + list(extra):
        if fold(w) not in forms:
            forms[fold(w)] = ([w], -1)
    return forms
