#!/usr/bin/env python3
"""Measures the first word of a line through the Linux `velmora` console: the
whole program on its simulated Notepad, keys pressed one by one.

  first_word.py --velmora PATH --dict DIR [--lines N] [--words N] [--show N]

Before each line the console's keyboard layout is put back to the wrong one
(`:layout en` for a Russian line, `:layout ru` for an English one), as after a
fix that switched it, and the line's first few words are typed with the keys of
the layout meant, marks included (as measure.py --punct types them), then
Enter. A first word counts as restored when its letters come back. The lines
are the tuning texts (tools/dictgen/tuning/), N lines of each, spread evenly;
a line whose first words hold a key the US keyboard lacks is skipped, and so
is one starting with ":" (the console's commands).
"""

import argparse
import collections
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402

TEXTS = [("ru", False), ("ru_docs", False), ("en", True)]


def pick(lines, n):
    if len(lines) <= n:
        return lines
    step = len(lines) / float(n)
    return [lines[int(i * step)] for i in range(n)]


def typeable(text):
    return all(0x20 <= ord(c) <= 0x7E for c in text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True, help="the Linux velmora program")
    ap.add_argument("--dict", required=True)
    ap.add_argument("--lines", type=int, default=200, help="lines of each text")
    ap.add_argument("--words", type=int, default=3, help="words typed of each line")
    ap.add_argument("--show", type=int, default=0, metavar="N")
    args = ap.parse_args()

    jobs = []  # (text name, the first word as written, the keys typed)
    for name, english in TEXTS:
        lines = measure.sentences_of(os.path.join(measure.HERE, "tuning", name + ".txt"), punct=True)
        for words in pick(lines, args.lines):
            words = words[:args.words]
            first = words[0]
            if not measure.LETTER.search(first) or measure.DIGIT.search(first):
                continue
            # An English line is its own keys, pressed with the Russian layout on; a Russian
            # line is typed with the keys its letters and marks have on the Russian layout.
            keys = " ".join(words if english else [measure.on_layout(w, True, punct=True) for w in words]) + " "
            # A line starting with ":" is a console command (Ж is the ":" key).
            if not typeable(keys) or keys.startswith(":"):
                continue
            jobs.append((name, first, keys, "ru" if english else "en"))

    script = "".join(":layout %s\n%s\n" % (layout, keys) for _, _, keys, layout in jobs) + ":quit\n"
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, VELMORA_HOME=home, VL_DATA=os.path.abspath(args.dict))
        res = subprocess.run([args.velmora], input=script, capture_output=True, text=True, env=env,
                             timeout=3600)
    fields = [l[len("field "):] for l in res.stdout.split("\n") if l.startswith("field ")]
    if len(fields) != len(jobs):
        sys.exit("first_word.py: %d field lines for %d typed (%s)" % (len(fields), len(jobs), res.stderr[-400:]))

    tally = collections.defaultdict(lambda: [0, 0])
    wrong = collections.defaultdict(collections.Counter)
    for (name, first, keys, _), field in zip(jobs, fields):
        got = field.split()[0] if field.split() else ""
        ok = measure.letter_core(got).lower() == measure.letter_core(first).lower()
        tally[name][0] += ok
        tally[name][1] += 1
        if not ok:
            wrong[name][(keys.split()[0], got)] += 1
    for name, _ in TEXTS:
        ok, n = tally[name]
        print("%-8s console  first word restored %5.1f%% of %d" % (name, 100.0 * ok / max(n, 1), n))
        for (typed, got), k in wrong[name].most_common(args.show):
            print("    %-12s %5d  %s -> %s" % ("not restored", k, typed, got))
    ok = sum(t[0] for t in tally.values())
    n = sum(t[1] for t in tally.values())
    print("all      console  first word restored %5.1f%% of %d" % (100.0 * ok / max(n, 1), n))


if __name__ == "__main__":
    main()
