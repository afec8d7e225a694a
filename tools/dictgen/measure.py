#!/usr/bin/env python3
"""Measures a dictionary folder on the tuning texts (tools/dictgen/tuning/).

Two figures, per text, for all words and for long words (5 letters or more):
  restored  share of words typed on the wrong layout that come back as written
            (a Russian text typed with the English layout on, an English text
            with the Russian one: the words of the other script come out right
            and are not counted here);
  changed   share of correctly typed words that do not stay as written.

  measure.py --dict DIR [--cli PATH] [--mode judge|type] [--punct] [--texts NAME...] [--show N]

Each sentence of a text is one line of its words' letter cores, each word
finished by a space (a user ends a word with a space; the end of a line or an
Enter would leave the last word unfixed). Punctuation is dropped: typed on the
other layout it is either a separator or a letter key, and neither is the
dictionary's business; a typographic apostrophe is typed as the ' key. Words
are compared case-blind.

--punct keeps the words as written, punctuation included, and types each mark
with the key that gives it on the layout meant (an English comma is the б key
on the Russian layout, a Russian comma is "?" on the English one). A word
typed on the wrong layout counts as restored when its letters come back; a
word typed correctly counts as changed when anything in it changes.

judge: `velmora-cli judge --letters`, each line a fresh field: the word plan
       with the one-letter layout fix.
type:  `velmora-cli type`, the whole text typed into one simulated field (an
       Enter after each line) through the tracker.

nonprose: the correct lines of nonprose.txt (addresses, paths, file names,
versions, dotted numbers, times among ordinary words) typed as written; every
token counts, digits and all, and must come out exactly as typed. The tokens
that are not prose are counted apart; none of them may change.

Russian words that the key map cannot give back are set apart in the restored
figure: ю is the "." key, which ends a word; ё and the capitals Х Ъ Ж Э Б Ю are
shifted keys the map does not hold. Both figures are printed, with and without
them. --show N lists the N commonest wrong results of each run.
"""

import argparse
import collections
import difflib
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

HERE = common.HERE
TEXTS = ["ru", "ru_docs", "en", "nonprose"]
NONPROSE = os.path.join(HERE, "nonprose.txt")
# A token that is not prose: "@", "://", "/" or "\\" between letters or digits, or a
# digit next to "." or ":".
NOT_PROSE = re.compile(r"[A-Za-z0-9А-Яа-яЁё](@|://|/|\\)[A-Za-z0-9А-Яа-яЁё~.]|[0-9][.:]|[.:][0-9]"
                       r"|^[~.]?/|\.[A-Za-z]{1,4}[,.]?$")
LATIN = re.compile("[A-Za-z]")
CYRILLIC = re.compile("[А-Яа-яЁё]")
LETTER = re.compile("[A-Za-zА-Яа-яЁё]")
DIGIT = re.compile("[0-9]")
# What the shifted keys outside the map type on the English layout.
SHIFTED_EN = {"Х": "{", "Ъ": "}", "Ж": ":", "Э": '"', "Б": "<", "Ю": ">", "ё": "`", "Ё": "~"}
UNMAPPED = re.compile("[юЮёЁХЪЖЭБ]")
# Marks outside the letter keys, as the keys meant type them on the other layout:
# Russian marks with the English layout on, English marks with the Russian one on.
RU_MARKS_ON_EN = {",": "?", "?": "&", ";": "$", ":": "^", '"': "@", "№": "#"}
EN_MARKS_ON_RU = {"?": ",", ":": "Ж", '"': "Э", "<": "Б", ">": "Ю", "{": "Х", "}": "Ъ",
                  "@": '"', "#": "№", "$": ";", "^": ":", "&": "?", "/": "."}


def letter_core(word):
    idx = [i for i, c in enumerate(word) if LETTER.match(c)]
    return word[idx[0]:idx[-1] + 1] if idx else ""


def on_layout(word, english, punct=False):
    """What the keys of the word type with the English or the Russian layout on
    (with punct, the marks too as the keys meant type them)."""
    marks = (RU_MARKS_ON_EN if english else EN_MARKS_ON_RU) if punct else {}
    if english:
        return "".join(marks.get(c) or SHIFTED_EN.get(c) or common.TO_EN.get(c, c) for c in word)
    return "".join(marks.get(c) or common.TO_RU.get(c, c) for c in word)


def sentences_of(path, punct=False):
    """Each line of the text as the letter cores of its words (or, with punct, its
    words as written)."""
    out = []
    for line in common.read_lines(path):
        line = line.replace("\u2019", "'")  # the apostrophe key types '
        words = line.split() if punct else [c for c in (letter_core(w) for w in line.split()) if c]
        if words:
            out.append(words)
    return out


def run_cli(cli, mode, d, sentences):
    text = "".join(" ".join(s) + " \n" for s in sentences)
    cmd = [cli, "judge", "--letters", "--dict", d] if mode == "judge" else [cli, "type", "--dict", d]
    res = subprocess.run(cmd, input=text, capture_output=True, text=True)
    if res.returncode != 0:
        sys.exit("measure.py: velmora-cli %s failed: %s" % (mode, res.stderr.strip()))
    lines = res.stdout.split("\n")
    if len(lines) < len(sentences):
        sys.exit("measure.py: velmora-cli %s gave %d lines for %d" % (mode, len(lines), len(sentences)))
    return [l.split() for l in lines[:len(sentences)]]


def aligned(orig, got):
    """For each word as written, what stands for it in one line. A split word
    makes the lines differ in length; then the result is aligned with the words
    as written, and a word without its match stands against the words that took
    its place."""
    if len(orig) == len(got):
        return got
    out = []
    low_o, low_g = [w.lower() for w in orig], [w.lower() for w in got]
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, low_o, low_g, autojunk=False).get_opcodes():
        if op == "equal" or (op == "replace" and i2 - i1 == j2 - j1):
            out += got[j1:j2]
        else:
            out += [" ".join(got[j1:j2]) or "-"] * (i2 - i1)
    return out


class Tally:
    def __init__(self):
        self.n = self.ok = self.long_n = self.long_ok = 0

    def add(self, word, ok):
        self.n += 1
        self.ok += ok
        if len(word) >= 5:
            self.long_n += 1
            self.long_ok += ok

    def share(self, wrong):
        def pct(k, n):
            return 100.0 * ((n - k) if wrong else k) / max(n, 1)
        return pct(self.ok, self.n), pct(self.long_ok, self.long_n)


def measure(orig, typed, got, wrong_layout, punct=False):
    """Tallies of all words, of the words not set apart, and the wrong results.
    On the wrong layout only the words that it changed are counted (with punct, by
    their letters)."""
    every, kept, wrong = Tally(), Tally(), collections.Counter()
    for o_line, t_line, g_line in zip(orig, typed, got):
        for o, t, g in zip(o_line, t_line, aligned(o_line, g_line)):
            if DIGIT.search(o) or not LETTER.search(o) or (wrong_layout and t == o):
                continue
            if wrong_layout and punct:
                ok = letter_core(g).lower() == letter_core(o).lower()
            else:
                ok = g.lower() == o.lower()
            every.add(letter_core(o), ok)
            if not (wrong_layout and UNMAPPED.search(o)):
                kept.add(letter_core(o), ok)
            if not ok:
                wrong[(t, g)] += 1
    return every, kept, wrong


def measure_nonprose(cli, mode, d, show):
    lines = [l.split() for l in common.read_lines(NONPROSE) if not l.startswith("#")]
    got = run_cli(cli, mode, d, lines)
    words, tokens, wrong = Tally(), Tally(), collections.Counter()
    for o_line, g_line in zip(lines, got):
        for o, g in zip(o_line, aligned(o_line, g_line)):
            ok = g == o
            words.add(o, ok)
            if NOT_PROSE.search(o):
                tokens.add(o, ok)
            if not ok:
                wrong[(o, g)] += 1
    print("%-8s %s  changed %5.2f%% of %d tokens; not prose: %d of %d changed"
          % ("nonprose", mode, words.share(True)[0], words.n, tokens.n - tokens.ok, tokens.n))
    for (o, g), n in wrong.most_common(show):
        print("    %-12s %5d  %s -> %s" % ("changed", n, o, g))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dict", required=True)
    ap.add_argument("--cli", default=os.path.join(HERE, "..", "..", "build", "tools", "velmora-cli"))
    ap.add_argument("--mode", choices=["judge", "type"], default="judge")
    ap.add_argument("--texts", nargs="*", default=TEXTS)
    ap.add_argument("--show", type=int, default=0, metavar="N")
    ap.add_argument("--punct", action="store_true", help="keep the words' punctuation")
    args = ap.parse_args()
    for name in args.texts:
        if name == "nonprose":
            measure_nonprose(args.cli, args.mode, args.dict, args.show)
            continue
        orig = sentences_of(os.path.join(HERE, "tuning", name + ".txt"), args.punct)
        text = "".join("".join(s) for s in orig)
        english = len(CYRILLIC.findall(text)) > len(LATIN.findall(text))
        typed_wrong = [[on_layout(w, english, args.punct) for w in s] for s in orig]
        ok_all, _, changed = measure(orig, orig, run_cli(args.cli, args.mode, args.dict, orig), False, args.punct)
        back_all, back_kept, missed = measure(
            orig, typed_wrong, run_cli(args.cli, args.mode, args.dict, typed_wrong), True, args.punct)
        r, rl = back_all.share(False)
        k, kl = back_kept.share(False)
        c, cl = ok_all.share(True)
        print("%-8s %s%s  restored %5.1f%% (long %5.1f%%) of %d, without ю ё and shifted letters "
              "%5.1f%% (long %5.1f%%) of %d   changed %5.2f%% (long %5.2f%%) of %d"
              % (name, args.mode, " punct" if args.punct else "", r, rl, back_all.n, k, kl, back_kept.n, c, cl, ok_all.n))
        for label, wrong in (("changed", changed), ("not restored", missed)):
            for (t, g), n in wrong.most_common(args.show):
                print("    %-12s %5d  %s -> %s" % (label, n, t, g))


if __name__ == "__main__":
    main()
