"""Readers of the installed Debian text sources: documentation (counted for the
Russian ranks) and the tuning texts. Each reader yields (source, document text);
documents come in sorted path order so that every run sees the same text."""

import glob
import gzip
import html
import os
import re
import struct
import subprocess
import zlib

_TAG = re.compile(r"<[^>]*>")
_SCRIPT = re.compile(r"<(script|style)\b.*?</\1>", re.S | re.I)


def _read(path, encoding="utf-8"):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        return f.read().decode(encoding, errors="replace")


def html_text(markup):
    markup = _SCRIPT.sub(" ", markup)
    # Block tags end a sentence; inline tags do not split words.
    markup = re.sub(r"<(br|p|div|li|tr|td|th|h\d|pre|dt|dd|title)\b[^>]*>", "\n", markup, flags=re.I)
    return html.unescape(_TAG.sub("", markup))


def _files(pattern):
    return sorted(glob.glob(pattern, recursive=True))


def mo_strings(path):
    """Translated strings of a gettext .mo catalogue."""
    data = open(path, "rb").read()
    magic = struct.unpack_from("<I", data, 0)[0]
    end = "<" if magic == 0x950412DE else ">"
    _, n, _, trans_off = struct.unpack_from(end + "4I", data, 4)
    out = []
    for i in range(n):
        length, off = struct.unpack_from(end + "2I", data, trans_off + 8 * i)
        out.append(data[off:off + length].decode("utf-8", errors="replace").replace("\0", "\n"))
    return out


def man_text(path):
    """A manual page rendered by groff (-k runs preconv for the page's encoding)."""
    src = gzip.open(path, "rb").read() if path.endswith(".gz") else open(path, "rb").read()
    res = subprocess.run(
        ["groff", "-k", "-mandoc", "-Tutf8", "-P-cbou", "-rLL=200n", "-rcR=1"],
        input=src, capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"),
    )
    return res.stdout.decode("utf-8", errors="replace")


# Russian documentation: (source name, reader of its documents).
def russian_docs():
    for p in _files("/usr/share/libreoffice/help/ru/text/**/*.html"):
        yield "libreoffice-help-ru", html_text(_read(p))
    for p in _files("/usr/share/man/ru/man*/*"):
        yield "manpages-ru", man_text(p)
    for p in _files("/usr/share/doc/debian/FAQ/ru/*.html"):
        yield "debian-faq-ru", html_text(_read(p))
    for p in _files("/usr/share/doc/maint-guide-ru/maint-guide.ru.txt.gz"):
        yield "maint-guide-ru", _read(p)
    for p in _files("/usr/share/developers-reference/ru/*.html"):
        # The one-page edition repeats the chapters.
        if os.path.basename(p) not in ("developers-reference.html", "search.html"):
            yield "developers-reference-ru", html_text(_read(p))
    for p in _files("/usr/share/doc/aptitude/html/ru/*.html"):
        yield "aptitude-doc-ru", html_text(_read(p))
    for p in _files("/usr/share/help/ru/**/*.page"):
        yield "gnome-user-docs", html_text(_read(p))
    for p in _files("/usr/share/dasher/training_russian_RU.txt"):
        yield "dasher-data", _read(p)
    for p in _files("/usr/share/locale/ru/LC_MESSAGES/freeciv-*.mo"):
        yield "freeciv-data", "\n".join(mo_strings(p))
    for p in _files("/usr/share/doc/installation-guide-amd64/ru/*.html"):
        yield "installation-guide-amd64", html_text(_read(p))


def russian_doc_files():
    """Every file the documentation readers open, for the manifest."""
    pats = [
        "/usr/share/libreoffice/help/ru/text/**/*.html", "/usr/share/man/ru/man*/*",
        "/usr/share/doc/debian/FAQ/ru/*.html", "/usr/share/doc/maint-guide-ru/maint-guide.ru.txt.gz",
        "/usr/share/developers-reference/ru/*.html", "/usr/share/doc/aptitude/html/ru/*.html",
        "/usr/share/help/ru/**/*.page", "/usr/share/dasher/training_russian_RU.txt",
        "/usr/share/locale/ru/LC_MESSAGES/freeciv-*.mo", "/usr/share/doc/installation-guide-amd64/ru/*.html",
    ]
    out = []
    for pat in pats:
        out += [p for p in _files(pat) if os.path.isfile(p)]
    return out


FESTVOX = "/usr/share/festival/voices/russian/msu_ru_nsh_clunits/etc/txt.done.data"
KLAVARO_RU = "/usr/share/klavaro/ru.paragraphs"
KLAVARO_EN = "/usr/share/klavaro/C.paragraphs"
WEB_DIR = "/usr/share/sword/modules/texts/ztext/engWEB2015eb"


def festvox_sentences():
    out = []
    for line in _read(FESTVOX).split("\n"):
        m = re.match(r'\(\s*\S+\s+"(.*)"\s*\)\s*$', line)
        if m:
            # "+" marks the stressed vowel; the recording text also breaks
            # phrases with extra commas, which do not matter to words.
            out.append(m.group(1).replace("+", "").replace("\u0301", ""))
    return out


def klavaro_paragraphs(path):
    return [p.strip() for p in _read(path).split("\n") if p.strip()]


def web_bible_verses():
    """The verses of the World English Bible from its zText module."""
    verses = []
    for testament in ("ot", "nt"):
        bzs = open(os.path.join(WEB_DIR, testament + ".bzs"), "rb").read()
        bzz = open(os.path.join(WEB_DIR, testament + ".bzz"), "rb").read()
        bzv = open(os.path.join(WEB_DIR, testament + ".bzv"), "rb").read()
        blocks = []
        for i in range(len(bzs) // 12):
            off, size, _ = struct.unpack_from("<3I", bzs, 12 * i)
            blocks.append(zlib.decompress(bzz[off:off + size]))
        for i in range(len(bzv) // 10):
            b, off, size = struct.unpack_from("<IIH", bzv, 10 * i)
            if size == 0 or b >= len(blocks):
                continue
            raw = blocks[b][off:off + size].decode("utf-8", errors="replace")
            # Footnotes and titles are markup around the verse, not part of it.
            raw = re.sub(r"<note\b.*?</note>", " ", raw, flags=re.S)
            raw = re.sub(r"<title\b.*?</title>", " ", raw, flags=re.S)
            text = " ".join(html.unescape(_TAG.sub("", raw)).split())
            if text:
                verses.append(text)
    return verses


def tuning_files():
    return [FESTVOX, KLAVARO_RU, KLAVARO_EN] + [
        os.path.join(WEB_DIR, t + ext) for t in ("ot", "nt") for ext in (".bzs", ".bzv", ".bzz")
    ]
