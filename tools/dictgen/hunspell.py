"""Expands a Hunspell dictionary (.dic + .aff) into its word forms.

Written for the Russian dictionary of hunspell-ru, whose affix file uses only
one-character flags and suffix classes with cross product, but it reads any
affix file of that shape: SFX and PFX classes, strip "0" for nothing, an add
part that may carry continuation flags after "/", and bracket conditions with
negation. Continuation flags on affixes and NEEDAFFIX/ONLYINCOMPOUND entries are
honoured; compounding is not (hunspell-ru does not use it).

The expansion is deterministic: forms come out in dictionary order, each stem's
own form first, then its suffix forms in affix-file order, then prefixed forms.
"""

import re
from dataclasses import dataclass, field


@dataclass
class Affix:
    strip: str
    add: str
    cont: str  # continuation flags
    cond: object  # compiled regex or None for "."


@dataclass
class AffixClass:
    kind: str  # "SFX" or "PFX"
    flag: str
    cross: bool
    rules: list = field(default_factory=list)
    # strip text -> rules with that strip, so a stem is tested once per strip.
    by_strip: dict = field(default_factory=dict)


def _compile_condition(cond, suffix):
    if cond == "." or cond == "":
        return None
    # Hunspell conditions are a sequence of single characters, "." and bracket
    # sets; they map one to one onto a regular expression anchored at the end
    # (suffix) or the start (prefix) of the stem.
    pattern = cond.replace("\\", "\\\\")
    return re.compile(("(?:%s)$" if suffix else "^(?:%s)") % pattern)


class Dictionary:
    def __init__(self, aff_path, dic_path):
        self.classes = {}
        self.needaffix = None
        self.onlyincompound = None
        self.flag_mode = "char"
        self._read_aff(aff_path)
        self.entries = self._read_dic(dic_path)

    def _read_aff(self, path):
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        i = 0
        while i < len(lines):
            parts = lines[i].split()
            i += 1
            if not parts or parts[0].startswith("#"):
                continue
            key = parts[0]
            if key == "FLAG":
                self.flag_mode = parts[1]
                if self.flag_mode != "char":
                    raise ValueError("only one-character flags are supported")
            elif key == "NEEDAFFIX":
                self.needaffix = parts[1]
            elif key == "ONLYINCOMPOUND":
                self.onlyincompound = parts[1]
            elif key in ("SFX", "PFX") and len(parts) >= 4 and parts[2] in ("Y", "N"):
                cls = AffixClass(key, parts[1], parts[2] == "Y")
                count = int(parts[3])
                for _ in range(count):
                    rp = lines[i].split()
                    i += 1
                    if len(rp) < 4 or rp[0] != key or rp[1] != cls.flag:
                        raise ValueError("bad affix line: %r" % lines[i - 1])
                    strip = "" if rp[2] == "0" else rp[2]
                    add, _, cont = rp[3].partition("/")
                    if add == "0":
                        add = ""
                    cond = rp[4] if len(rp) >= 5 else "."
                    rule = Affix(strip, add, cont, _compile_condition(cond, key == "SFX"))
                    cls.rules.append(rule)
                    cls.by_strip.setdefault(strip, []).append(rule)
                self.classes[cls.flag] = cls

    @staticmethod
    def _read_dic(path):
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        entries = []
        for line in lines[1:]:
            line = line.strip()
            if not line:
                continue
            word, _, flags = line.partition("/")
            # Morphological fields after white space are not used.
            flags = flags.split()[0] if flags.split() else ""
            word = word.split()[0] if " " in word or "\t" in word else word
            entries.append((word, flags))
        return entries

    def _apply_suffixes(self, stem, flags):
        """Yields (form, class) for each suffix class in flags that applies."""
        for fl in flags:
            cls = self.classes.get(fl)
            if cls is None or cls.kind != "SFX":
                continue
            for strip, rules in cls.by_strip.items():
                if strip and not stem.endswith(strip):
                    continue
                base = stem[: len(stem) - len(strip)] if strip else stem
                for r in rules:
                    if r.cond is not None and not r.cond.search(stem):
                        continue
                    yield base + r.add, cls, r

    def _apply_prefixes(self, stem, flags):
        for fl in flags:
            cls = self.classes.get(fl)
            if cls is None or cls.kind != "PFX":
                continue
            for strip, rules in cls.by_strip.items():
                if strip and not stem.startswith(strip):
                    continue
                rest = stem[len(strip):]
                for r in rules:
                    if r.cond is not None and not r.cond.search(stem):
                        continue
                    yield r.add + rest, cls, r

    def expand_entry(self, word, flags):
        """All forms of one dictionary entry, in a fixed order, duplicates kept out."""
        out = []
        seen = set()

        def put(form):
            if form not in seen:
                seen.add(form)
                out.append(form)

        if not (self.needaffix and self.needaffix in flags) and not (
            self.onlyincompound and self.onlyincompound in flags
        ):
            put(word)
        suffixed = []
        for form, cls, r in self._apply_suffixes(word, flags):
            if not (self.needaffix and self.needaffix in r.cont):
                put(form)
            suffixed.append((form, cls))
            # A continuation class adds a second suffix on top of the first.
            if r.cont:
                for form2, _, _ in self._apply_suffixes(form, r.cont):
                    put(form2)
        for form, pcls, r in self._apply_prefixes(word, flags):
            put(form)
            if pcls.cross:
                for sform, scls in suffixed:
                    if scls.cross:
                        for f2, _, _ in self._apply_prefixes(sform, pcls.flag):
                            put(f2)
        return out

    def expand(self):
        """Yields (entry word, entry flags, forms) for every dictionary entry."""
        for word, flags in self.entries:
            yield word, flags, self.expand_entry(word, flags)
