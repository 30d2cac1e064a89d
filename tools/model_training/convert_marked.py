#!/usr/bin/python3
"""Turns the marked sentences of bench/data/model_hand_written.txt into the
labelled-text form of make_training_data.py ("lang<TAB>spans<TAB>text"):
[P|...] is a person, [O|...] an organisation, [L|...] a town or postcode,
[A|...] a street address.
Run: python3 tools/model_training/convert_marked.py IN OUT"""
import re
import sys

LABELS = {"P": "GIVEN_NAME", "O": "ORGANIZATION", "L": "CITY", "A": "STREET_ADDRESS"}

with open(sys.argv[1], encoding="utf-8") as src, open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
    for line in src:
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        lang, marked = line.split("\t", 1)
        text, spans = b"", []
        for part in re.split(r"(\[[POLA]\|[^\]]+\])", marked):
            m = re.fullmatch(r"\[([POLA])\|([^\]]+)\]", part)
            value = (m.group(2) if m else part).encode("utf-8")
            if m:
                spans.append("%d-%d-%s" % (len(text), len(text) + len(value), LABELS[m.group(1)]))
            text += value
        out.write("%s\t%s\t%s\n" % (lang, ";".join(spans), text.decode("utf-8")))
