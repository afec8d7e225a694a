#!/usr/bin/env python3
"""Types everyday texts through `velmora-cli type` on the real dictionary and checks
what the field ends up holding: fixes change words, never the text around them.

  type_check.py VELMORA_CLI DICT_DIR
"""

import subprocess
import sys

# (typed, the field afterwards); "\n" is the Enter key, "\b" Backspace.
CASES = [
    ("z ghbdtn ", "Я привет "),
    ("z  ghbdtn ", "Z  привет "),
    ("Ok d  ujhjl ", "Ok d  город "),
    ("z . ghbdtn ", "Z . привет "),
    ("z ghbdtn\nntcn ", "Z привет\nТест "),
    ("Ok d ujhjl\nntcn ", "Ok d город\nТест "),
    # Backspace over a sentence end takes the sentence start away with it.
    ("i went home today. \b\b\b\bay. ", "I went home today. "),
    ("Hello there. \b\b\bre we go ", "Hello therre we go "),  # "ther" + "re", as typed
    ("Ok. \b\b k ", "Ok k "),
    ("я пошол домой сегодня. " + "\b" * 9 + "завтра. ", "Я пошол домой завтра. "),
]


def main():
    cli, dict_dir = sys.argv[1], sys.argv[2]
    failed = 0
    for typed, want in CASES:
        res = subprocess.run([cli, "type", "--dict", dict_dir], input=typed, capture_output=True, text=True)
        got = res.stdout
        if res.returncode != 0 or got != want:
            failed += 1
            print("typed %r: field %r, expected %r %s" % (typed, got, want, res.stderr.strip()))
    print("%d of %d cases as expected" % (len(CASES) - failed, len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
