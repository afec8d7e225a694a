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
    # At Enter the one-letter word goes with the word, as at a space.
    ("z ghbdtn\nntcn ", "Я привет\nТест "),
    ("Ok d ujhjl\nntcn ", "Ok в город\nТест "),
    # Backspace over a sentence end takes the sentence start away with it.
    ("i went home today. \b\b\b\bay. ", "I went home today. "),
    ("Hello there. \b\b\bre we go ", "Hello there we go "),  # "ther" + "re" judged whole
    ("Ok. \b\b k ", "Ok k "),
    ("я пошол домой сегодня. " + "\b" * 9 + "завтра. ", "Я пошол домой завтра. "),
    # Keys that are letters or marks on the other layout: "." is ю, "?" is a comma, "^" a
    # colon, and Э Б Ю are quotes and angle brackets; a hyphenated word goes whole.
    ("Z k.,k. nt,z ", "Я люблю тебя "),
    ("Z ltkf. ,kbys ", "Я делаю блины "),
    ("Ns k.,bim k.lb ", "Ты любишь люди "),
    ("Ghbdtn? vbh ", "Привет, мир "),
    ("Jy crfpfk^ ghbdtn ", "Он сказал: привет "),
    ("Rnj-nj ghbitk ", "Кто-то пришел "),
    ("Ns xnj-yb,elm pyftim ", "Ты что-нибудь знаешь "),
    ("Еру ЭФтвкуцэы вщпЭ ", 'The "Andrew\'s dog" '),
    ("ЭНщг ыфшв ше ", '"You said it '),
    ("Рун Ощртэы вщп ", "Hey John's dog "),
    # The other way: a shifted key before a word is its capital ("njn = Этот), the
    # backquote key is ё; a trailing dot after a known word is ю only for a common word.
    ('Jy crfpfk "njn ghjcnj ', "Он сказал Этот просто "),
    ('"nj ,skj [jhjij {jhjij ', "Это было хорошо Хорошо "),
    ("Jy dc` pyftn? to` ytn ", "Он всё знает, ещё нет "),
    ("Z pyf. t` ", "Я знаю её "),
    ("Jy dbltk ;`knst pd`pls ", "Он видел жёлтые звёзды "),
    ("Vt;lepd`plyjt ghjcnhfycndj ", "Междузвёздное пространство "),
    ("Jy crfpfk `ghbdtn` ", "Он сказал `привет` "),  # a code span keeps its backquotes
    ("Dc` gjyznyj. ", "Всё понятно. "),
    # Correct text stays exactly as typed: sentence marks, abbreviations, hyphens,
    # addresses, paths, file names and numbers.
    ("The end. Next one ", "The end. Next one "),
    ("Use it etc. and e.g. this ", "Use it etc. and e.g. this "),
    ("Dr. Smith is ok? Yes ", "Dr. Smith is ok? Yes "),
    ("It's [1] well-known ", "It's [1] well-known "),
    ("Он говорит по-русски ", "Он говорит по-русски "),
    ("Мы ели хаши потом ", "Мы ели хаши потом "),
    ("See /usr/lib/tcp.c, now ", "See /usr/lib/tcp.c, now "),
    ("Mail me@mail.com now ", "Mail me@mail.com now "),
    ('He said "hello there" ', 'He said "hello there" '),
    ("I have a, b, c and d ", "I have a, b, c and d "),
    ("Use -r, or -n. with it ", "Use -r, or -n. with it "),
    ("Run `ls -la` and `git` in ~/bin now ", "Run `ls -la` and `git` in ~/bin now "),
    ("Get v1.2.3 at 10:30 from C:\\Users now ", "Get v1.2.3 at 10:30 from C:\\Users now "),
    ("Open https://example.org/path and config.ini now ", "Open https://example.org/path and config.ini now "),
    # Names: converted and kept as names, never typo-fixed or split; typed right, they stay.
    ("Ш ьуе Пкуп ", "I met Greg "),
    ("Рун Ощртэы вщп ", "Hey John's dog "),
    ("Ш ыфц Пкуп фтв Ьфксгы ", "I saw Greg and Marcus "),
    ("Marcus Aurelius said ", "Marcus Aurelius said "),
    ("Robert stays here ", "Robert stays here "),
    ("Tim said hi ", "Tim said hi "),
    ("Yfnfif b Bdfy ", "Наташа и Иван "),
    ("Вчера Алёна и Маша звонили ", "Вчера Алёна и Маша звонили "),
    # A run of marks after a word belongs to it, both ways; "?" among them is no sentence end.
    ("Jy crfpfk ghbdtn&&& ", "Он сказал привет??? "),
    ("Z levf.? xnj nfr ", "Я думаю, что так "),
    ("Jy crfpfk vbkjcnm.$ jyf ", "Он сказал милостью; она "),
    ("Цфшеююю ", "Wait... "),
    ("Ш рфв икуфлафыеЭю ", 'I had breakfast". '),
    # An opening quote goes with the word it opens, and the pair stays a pair.
    ("@Rfr ltkf&@ ", '"Как дела?" '),
    ("@Ghbdtn@? crfpfk jy/ ", '"Привет", сказал он. '),
    ("ЭШ вщтэе ", '"I don\'t '),
    # A one-letter word is judged with the next word at Enter and Tab, before the comma key
    # and across a number.
    ("Z ctujlyz\n", "Я сегодня\n"),
    ("D vfufpby\t", "В магазин\t"),
    ("Z? rjytxyj? ghble/ ", "Я, конечно, приду. "),
    ("D 2024 ujle ", "В 2024 году "),
    # Initials before a name go with it.
    ("Jy xbnfk F/ C/ Geirby ", "Он читал А. С. Пушкин "),
    # A list number typed with the Russian dot key goes with the word after it; fractions,
    # times, years and a number inside a sentence stay as typed.
    ("1/ Regbnm [kt,/ ", "1. Купить хлеб. "),
    ("Cgbcjr^\n2/ Regbnm vjkjrj ", "Список:\n2. Купить молоко "),
    # (after an English row: on the simulated desktop the Russian layout would type "/" as ".")
    ("I see 1/ 2 ", "I see 1/ 2 "),
    ("1/2 ", "1/2 "),
    ("24/7 ", "24/7 "),
    ("Open 24/7 and 1/ 2 of it ", "Open 24/7 and 1/ 2 of it "),
    ("1/ Buy bread ", "1/ Buy bread "),
    ("In 2024/ 2025 we ", "In 2024/ 2025 we "),
    # A word closed by a bracket or a colon is judged.
    ("Jy crfpfk (ghbdtn) ", "Он сказал (привет) "),
    ("Ш ыфшв (руддщ) ", "I said (hello) "),
    ("Ш ыфшв руддщ: ", "I said hello: "),
    ("Jy crfpfk ghbdtn: ", "Он сказал привет: "),
    # Hyphenated English typed on the Russian layout goes whole, with its marks.
    ("Ш фь ыуда-вщгиеб ", "I am self-doubt, "),
    ("Ше шы уфын-ещ-гыую ", "It is easy-to-use. "),
    # Correct words the typo fix must leave alone: an elided letter, a plural of a known
    # word, a rare word one letter longer than a rarer one, a name typed small.
    ("I said nothin' ", "I said nothin' "),
    ("I am gettin' there ", "I am gettin' there "),
    ("I like frisbees ", "I like frisbees "),
    ("He cometh now ", "He cometh now "),
    ("I met marcus ", "I met marcus "),
    ("Там был общак и все ", "Там был общак и все "),
]

# Lines typed physically on the simulated desktop with the layout given active, each ended
# by Enter or Tab: the one-letter word goes with the word the key finishes.
DESKTOP_CASES = [
    ("en", "Z ctujlyz\nD vfufpby\tok\n", "Я сегодня\u23ceВ магазин\tok\u23ce"),
    ("ru", "Ш дщму\n", "I love\u23ce"),
]


def desktop_check(cli, dict_dir):
    """The correct-text rows once more through the whole runtime on the simulated desktop,
    each line ended by Enter: the field must hold them exactly."""
    rows = [typed for typed, want in CASES if typed == want and "\n" not in typed]
    text = "".join(row + "\n" for row in rows)
    res = subprocess.run([cli, "desktop", "--dict", dict_dir], input=text, capture_output=True, text=True)
    want = "field: " + text.replace("\n", "\u23ce")
    got = next((line for line in res.stdout.splitlines() if line.startswith("field: ")), None)
    if res.returncode != 0 or got != want:
        print("desktop: %r, expected %r %s" % (got, want, res.stderr.strip()[-400:]))
        return 1
    failed = 0
    for layout, typed, field in DESKTOP_CASES:
        res = subprocess.run([cli, "desktop", "--dict", dict_dir, "--layout", layout], input=typed,
                             capture_output=True, text=True)
        got = next((line for line in res.stdout.splitlines() if line.startswith("field: ")), None)
        if res.returncode != 0 or got != "field: " + field:
            failed += 1
            print("desktop %s %r: %r, expected %r %s" % (layout, typed, got, field, res.stderr.strip()[-400:]))
    return 1 if failed else 0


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
    failed += desktop_check(cli, dict_dir)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
