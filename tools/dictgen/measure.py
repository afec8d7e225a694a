#!/usr/bin/env python3
"""Measures a dictionary folder on the tuning texts (tools/dictgen/tuning/).

Two figures, per text and for long words (5 letters or more):
  restored  share of words typed on the wrong layout whose plan gives back the
            word as written (each word of the text is retyped through the
            QWERTY/ЙЦУКЕН key map first);
  changed   share of correctly typed words whose plan changes them.

  measure.py --dict DIR [--cli PATH] [--mode judge|approx] [--texts NAME...]

judge:  runs `velmora-cli judge --dict DIR` over the text (UTF-8 on stdin, the
        text back with every word replaced by its plan) and compares word by word.
approx: (default while judge does not exist) a simplified plan written here:
        the layout decision over the folder's ranks, word lists, forms table and
        bigram scores, the layout-or-typo weighing and the typo fix of
        `velmora-cli typo`; capitals are compared case-blind.
"""

import argparse
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from check import Forms  # noqa: E402

HERE = common.HERE
TEXTS = ["ru", "ru_docs", "en"]
LATIN = re.compile("[A-Za-z]")
CYR = re.compile("[А-Яа-яЁё]")
LETTER = re.compile("[A-Za-zА-Яа-яЁё]")


def convert_word(word):
    """convert_to_other_layout: towards Russian when the word holds a Latin letter."""
    if LATIN.search(word):
        return common.to_ru(word)
    if CYR.search(word):
        return common.to_en(word)
    return common.to_ru(word)


def letter_core(word):
    idx = [i for i, c in enumerate(word) if LETTER.match(c)]
    return word[idx[0]:idx[-1] + 1] if idx else ""


class Dict:
    def __init__(self, d):
        self.en_ranks = common.read_rank_file(os.path.join(d, "en.txt"))
        self.ru_ranks = common.read_rank_file(os.path.join(d, "ru.txt"))
        self.en_words = {}
        for i, w in enumerate(common.read_lines(os.path.join(d, "en_words.txt"))):
            self.en_words.setdefault(w, i)
        self.ru_words = {}
        for i, w in enumerate(common.read_lines(os.path.join(d, "ru_words.txt"))):
            self.ru_words.setdefault(w, i)
        for w in common.read_lines(os.path.join(d, "ru_extra.txt")):
            self.ru_words.setdefault(w, 50000)
            self.ru_ranks.setdefault(w, 20000)
        self.prefixes = set()
        for w, v in self.ru_words.items():
            if v <= 20000:
                for n in (2, 3):
                    if len(w) > n:
                        self.prefixes.add(w[:n])
        self.forms = Forms(os.path.join(d, "ru_forms.bin"))
        self.bg = {"en": self._bigrams(os.path.join(d, "bg_en.txt")),
                   "ru": self._bigrams(os.path.join(d, "bg_ru.txt"))}

    @staticmethod
    def _bigrams(path):
        t = {"__FLOOR__": -20.0}
        for line in common.read_lines(path):
            k, _, v = line.partition("\t")
            try:
                t[k] = float(v.split("\t")[0].strip())
            except ValueError:
                pass
        return t

    def is_en(self, w):
        return w.lower() in self.en_words

    def is_ru(self, w):
        return common.fold(w.lower()) in self.ru_ranks

    def en_rank(self, w):
        w = w.lower()
        return self.en_ranks.get(w, self.en_words.get(w, 999999))

    def ru_rank(self, w):
        return self.ru_ranks.get(common.fold(w.lower()), 999999)

    def forms_known(self, w):
        return self.forms.rank(w) >= 0

    def score(self, w, russian):
        t = self.bg["ru" if russian else "en"]
        floor = t.get("__FLOOR__", -20.0)
        w = w.lower()
        if russian:
            w = common.fold(w)
            letters = [c for c in w if "а" <= c <= "я"]
        else:
            letters = [c for c in w if "a" <= c <= "z"]
        if len(letters) < 2:
            return floor
        s = "^" + "".join(letters) + "$"
        pairs = [s[i:i + 2] for i in range(len(s) - 1)]
        return sum(t.get(p, floor) for p in pairs) / len(pairs)

    def known(self, w):
        low = w.lower()
        return (low in self.ru_words or low in self.en_words or self.forms_known(low)
                or self.is_ru(low) or low in self.en_ranks)


def prefer_by_rank(D, typed, conv, typed_english, prev):
    if typed_english:
        if not D.is_ru(conv):
            return False
        d, e = D.en_rank(typed), D.ru_rank(conv)
    else:
        if not D.is_en(conv):
            return False
        d, e = D.ru_rank(typed), D.en_rank(conv)
    gap = math.log10(d + 10) - math.log10(e + 10)
    if prev == ("ru" if typed_english else "en"):
        return gap >= 0
    return typed_english and prev == "" and gap >= 1.5


def prefer_by_score(D, typed, conv, typed_russian):
    if len(typed) <= 3:
        return False
    return D.score(conv, not typed_russian) - D.score(typed, typed_russian) > 1.5


def decide_layout(D, word, prev):
    n = len(word)
    if n < 2 or n > 30 or re.search("[0-9]", word):
        return False
    if word == word.upper() and re.search("[A-ZА-ЯЁ]", word):
        return False
    core = letter_core(word)
    if re.search("[a-zа-яё][A-ZА-ЯЁ]", core[1:]) and not (len(core) > 1 and core[:2].isupper()):
        return False
    if CYR.search(word):
        if LATIN.search(word):
            return False
        cw, cc = common.to_en(word), common.to_en(core)
        if D.is_ru(word) or D.is_ru(core) or D.forms_known(core):
            return prefer_by_rank(D, core, cc, False, prev)
        if D.is_en(cw) or D.is_en(cc):
            short = len(core) <= 3 and core.lower() in D.prefixes
            tech = D.en_words.get(cc.lower()) == 999999
            if prev == "ru" and short and not tech:
                return False
            if len(core) >= 3 or tech:
                return True
            return D.en_rank(cc) < 3001
        if not cc or prev == "ru" or not re.fullmatch("[A-Za-z]+", cc):
            return False
        return prefer_by_score(D, core, cc, True)
    if not LATIN.search(word):
        return False
    cw, cc = common.to_ru(word), common.to_ru(core)
    if D.is_en(word) or D.is_en(core):
        if D.en_words.get(core.lower()) == 999999:
            return False
        return prefer_by_rank(D, core, cc, True, prev)
    if word.lower() in D.en_ranks or core.lower() in D.en_ranks:
        return D.is_ru(cc) and D.ru_rank(cc) < 3001
    x = cw if D.is_ru(cw) else (cc if D.is_ru(cc) else None)
    if x is not None:
        return len(x) > 2 or D.ru_rank(x) < 3001
    return prefer_by_score(D, core, cc, False)


class Typo:
    """fix_typo answers of `velmora-cli typo`, asked once per distinct word."""

    def __init__(self, cli, d):
        self.cli, self.d, self.cache = cli, d, {}

    def prime(self, words):
        todo = sorted({w for w in words if w and w not in self.cache})
        for i in range(0, len(todo), 2000):
            chunk = todo[i:i + 2000]
            out = subprocess.run([self.cli, "typo", "--dict", self.d] + chunk,
                                 capture_output=True, text=True).stdout
            for line in out.split("\n"):
                parts = line.split("\t")
                if len(parts) < 2:
                    continue
                m = re.match(r'"(.*)" cost ([0-9.]+) score ([0-9.]+)', parts[1])
                self.cache[parts[0]] = (m.group(1), float(m.group(3))) if m else None
            for w in chunk:
                self.cache.setdefault(w, None)

    def fix(self, w):
        return self.cache.get(w)


def weigh(D, T, core, prev):
    if len(core) < 4 or core == core.upper():
        return False
    low = core.lower()
    if re.fullmatch("[A-Za-z]+", core):
        if low in D.en_words or low in D.en_ranks:
            return False
        typed_en = True
    else:
        if prev != "en" or not re.fullmatch("[А-Яа-яЁё]+", core):
            return False
        if low in D.ru_words or D.is_ru(low) or D.forms_known(low):
            return False
        typed_en = False
    conv = (common.to_ru(core) if typed_en else common.to_en(core)).lower()
    if not re.fullmatch("[а-яё]+" if typed_en else "[a-z]+", conv):
        return False
    if D.score(low, not typed_en) > D.score(conv, typed_en):
        return False
    sc = T.fix(conv)
    if sc is None or " " in sc[0]:
        return False
    st = T.fix(low)
    if st is None:
        return True
    other = "ru" if typed_en else "en"
    bonus = 0.6 if prev == other else (-0.6 if prev and prev != other else 0.0)
    return st[1] > sc[1] - bonus


def word_language(D, word, prev):
    core = letter_core(word)
    if core and re.fullmatch("[А-Яа-яЁё]+", core) and D.is_ru(core):
        return "ru"
    if core and re.fullmatch("[A-Za-z]+", core) and D.is_en(core):
        return "en"
    return prev


def plan(D, T, word, sentence_start, prev):
    if re.search("[0-9]", word) or not LETTER.search(word):
        return word
    text, changed = word, False
    core0 = letter_core(word)
    if not re.search(r"(.)\1\1", core0.lower()):
        if decide_layout(D, word, prev) or weigh(D, T, core0, prev):
            text, changed = convert_word(word), True
    core = letter_core(text)
    if not core or LETTER.search(text[text.index(core) + len(core):] if core in text else ""):
        return text
    up = not changed and not sentence_start and core[:1].isupper()
    if not up:
        low = core.lower()
        if not (low in D.ru_words or low in D.en_words or (CYR.search(low) and D.forms_known(low))):
            f = T.fix(core)
            if f is not None:
                text = text.replace(core, f[0], 1)
    return text


def tokens_of(path):
    """Each sentence as its words' letter cores, with the sentence-start marks.
    Punctuation is dropped: typed on the other layout it is either a separator
    or a letter key, and neither is the dictionary's business."""
    out = []
    for line in common.read_lines(path):
        toks, starts, start = [], [], True
        for raw in line.split():
            core = letter_core(raw)
            if core:
                toks.append(core)
                starts.append(start)
            start = raw[-1:] in ".!?…" or (start and not core)
        out.append((toks, starts))
    return out


def letter_fix(letter, start, after_fix, planned, planned_layout):
    """layout_letter_fix: a one-letter word before a word of the other script."""
    if len(letter) != 1:
        return None
    to_latin = not CYR.search(planned)
    if to_latin != bool(CYR.match(letter)):
        return None
    if not (planned_layout or start or after_fix):
        return None
    conv = convert_word(letter)
    low = conv.lower()
    if to_latin:
        return conv if low == "a" else ("I" if low == "i" else None)
    return conv if low in "явскуоиа" else None


def approx_run(D, T, sentences):
    out = []
    for toks, starts in sentences:
        prev, res, fixed = "", [], []
        for tok, start in zip(toks, starts):
            p = plan(D, T, tok, start, prev)
            layout = p.lower() == convert_word(tok).lower() and p.lower() != tok.lower()
            i = len(res)
            if i > 0 and len(toks[i - 1]) == 1 and res[i - 1] == toks[i - 1]:
                lf = letter_fix(toks[i - 1], starts[i - 1], i > 1 and fixed[i - 2], p, layout)
                if lf:
                    res[i - 1] = lf
            prev = word_language(D, p, prev)
            res.append(p)
            fixed.append(layout)
        out.append(res)
    return out


def judge_run(cli, d, sentences):
    text = "\n".join(" ".join(t) for t, _ in sentences) + "\n"
    res = subprocess.run([cli, "judge", "--dict", d], input=text, capture_output=True, text=True)
    if res.returncode != 0:
        sys.exit("measure.py: velmora-cli judge failed: " + res.stderr.strip())
    lines = res.stdout.rstrip("\n").split("\n")
    return [l.split() for l in lines]


def counted(tok):
    return LETTER.search(tok) and not re.search("[0-9]", tok)


def compare(orig, typed, planned):
    """(words, matching, long words, long matching) where matching is plan == orig."""
    n = k = nl = kl = 0
    for (o_s, _), (t_s, _), p_s in zip(orig, typed, planned):
        if len(p_s) != len(o_s):
            continue
        for o, t, p in zip(o_s, t_s, p_s):
            if not counted(o) or (t is not o and t == o):
                continue
            # ё has no key of the other layout in the key map: no way back.
            if t is not o and "ё" in o.lower():
                continue
            ok = p.lower() == o.lower()
            n += 1
            k += ok
            if len(letter_core(o)) >= 5:
                nl += 1
                kl += ok
    return n, k, nl, kl


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dict", required=True)
    ap.add_argument("--cli", default=None)
    ap.add_argument("--mode", choices=["judge", "approx"], default="approx")
    ap.add_argument("--texts", nargs="*", default=TEXTS)
    args = ap.parse_args()
    cli = args.cli or os.path.join(HERE, "..", "..", "build", "tools", "velmora-cli")
    D = Dict(args.dict) if args.mode == "approx" else None
    T = Typo(cli, args.dict) if args.mode == "approx" else None
    for name in args.texts:
        orig = tokens_of(os.path.join(HERE, "tuning", name + ".txt"))
        wrong = [([convert_word(t) for t in s], st) for s, st in orig]
        if args.mode == "approx":
            words = set()
            for s, _ in orig + wrong:
                for t in s:
                    c = letter_core(t)
                    words.add(c)
                    words.add(letter_core(convert_word(t)))
                    words.add(c.lower())
                    words.add(letter_core(convert_word(t)).lower())
            T.prime(words)
            p_ok, p_wrong = approx_run(D, T, orig), approx_run(D, T, wrong)
        else:
            p_ok, p_wrong = judge_run(cli, args.dict, orig), judge_run(cli, args.dict, wrong)
        n, k, nl, kl = compare(orig, orig, p_ok)
        wn, wk, wnl, wkl = compare(orig, wrong, p_wrong)
        print("%-8s restored %5.1f%% (long %5.1f%%) of %d   changed %5.2f%% (long %5.2f%%) of %d"
              % (name, 100.0 * wk / max(wn, 1), 100.0 * wkl / max(wnl, 1), wn,
                 100.0 * (n - k) / max(n, 1), 100.0 * (nl - kl) / max(nl, 1), n))


if __name__ == "__main__":
    main()
