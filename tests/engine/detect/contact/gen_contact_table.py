#!/usr/bin/python3
"""Writes contact_table.inc, the reference rows of the contact recognizer
tests:

- iban_rows: {country, compact IBAN, grouped IBAN, expected} for every
  country of the recognizer's table. Each valid IBAN is built from a random
  BBAN of the country's registered structure (stdnum's copy of the IBAN
  registry; digits where the registry has no entry) with the check digits of
  python-stdnum, and confirmed by stdnum.iban (mod 97 and structure). One
  character of it is then changed and stdnum's verdict recorded (false).
- card_rows: {number as written, expected span} for card numbers of each
  issuer length, completed by stdnum.luhn, and the same numbers with the last
  digit changed (no span).
- phone_rows: {text, expected span, region} for telephone numbers that the
  recognizers find, each one confirmed valid for its region by
  python3-phonenumbers.

Run:  /usr/bin/python3 tests/engine/detect/contact/gen_contact_table.py
(deterministic: a fixed seed).
"""

import os
import random
import re

import phonenumbers
from stdnum import iban, luhn

random.seed(20240611)

IBAN_LENGTHS = {
    "AD": 24, "AE": 23, "AL": 28, "AT": 20, "AZ": 28, "BA": 20, "BE": 16, "BG": 22, "BH": 22, "BR": 29,
    "BY": 28, "CH": 21, "CR": 22, "CY": 28, "CZ": 24, "DE": 22, "DK": 18, "DO": 28, "EE": 20, "EG": 29,
    "ES": 24, "FI": 18, "FO": 18, "FR": 27, "GB": 22, "GE": 22, "GI": 23, "GL": 18, "GR": 27, "GT": 28,
    "HR": 21, "HU": 28, "IE": 22, "IL": 23, "IQ": 23, "IS": 26, "IT": 27, "JO": 30, "KW": 30, "KZ": 20,
    "LB": 28, "LI": 21, "LT": 20, "LU": 20, "LV": 21, "MA": 28, "MC": 27, "MD": 24, "ME": 22, "MK": 19,
    "MR": 27, "MT": 31, "MU": 30, "NL": 18, "NO": 15, "PK": 24, "PL": 28, "PS": 29, "PT": 25, "QA": 29,
    "RO": 24, "RS": 22, "SA": 24, "SC": 31, "SE": 24, "SI": 19, "SK": 24, "SM": 27, "TN": 24, "TR": 26,
    "UA": 29, "VA": 22, "VG": 24, "XK": 20,
}

CHARS = {"n": "0123456789", "a": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "c": "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"}


def registry_structures():
    path = os.path.join(os.path.dirname(iban.__file__), "iban.dat")
    structures = {}
    for line in open(path, encoding="utf-8"):
        m = re.match(r'^([A-Z]{2}) .*bban="([^"]*)"', line)
        if m:
            structures[m.group(1)] = m.group(2)
    return structures


def random_bban(structure, length):
    if not structure:
        return "".join(random.choice(CHARS["n"]) for _ in range(length))
    out = ""
    for count, kind in re.findall(r"([1-9][0-9]*)!([nac])", structure):
        out += "".join(random.choice(CHARS[kind]) for _ in range(int(count)))
    return out


def iban_rows():
    structures = registry_structures()
    rows = []
    for country, length in sorted(IBAN_LENGTHS.items()):
        structure = structures.get(country, "")
        bban = random_bban(structure, length - 4)
        assert len(bban) == length - 4, country
        number = country + iban.calc_check_digits(country + "00" + bban) + bban
        if structure:
            assert iban.is_valid(number, check_country=False), number
        else:
            assert iban.mod_97_10.is_valid(number[4:] + number[:4]), number
        rows.append((country, number, True))
        # One character changed: a digit of the BBAN, or the check digits.
        position = random.randrange(2, length)
        alphabet = CHARS["n"] if number[position].isdigit() else CHARS["a"]
        altered = number[:position] + random.choice([c for c in alphabet if c != number[position]]) + number[position + 1:]
        verdict = iban.is_valid(altered, check_country=False) if structure else iban.mod_97_10.is_valid(
            altered[4:] + altered[:4])
        rows.append((country, altered, verdict))
    return rows


def card_rows():
    rows = []
    for prefix, length in [("4", 16), ("4", 13), ("51", 16), ("22", 16), ("34", 15), ("37", 15), ("36", 14),
                           ("30", 14), ("6011", 16), ("62", 19), ("4", 19)]:
        body = prefix + "".join(random.choice("0123456789") for _ in range(length - len(prefix) - 1))
        number = body + luhn.calc_check_digit(body)
        assert luhn.is_valid(number)
        wrong = body + str((int(number[-1]) + 1) % 10)
        assert not luhn.is_valid(wrong)
        for digits, expected in ((number, True), (wrong, False)):
            if len(digits) == 16:
                written = " ".join(digits[i:i + 4] for i in range(0, 16, 4))
            else:
                written = digits
            rows.append((written, written if expected else ""))
    return rows


# Telephone numbers as written, the region they belong to, and the words
# written before them. Every number is checked with phonenumbers.
PHONES = [
    ("+33 6 12 34 56 78", "FR", ""),
    ("+33 (0)6 12 34 56 78", "FR", ""),
    ("0033 6 12 34 56 78", "FR", ""),
    ("06 12 34 56 78", "FR", ""),
    ("06.12.34.56.78", "FR", ""),
    ("0612345678", "FR", ""),
    ("01 42 68 53 00", "FR", ""),
    ("061 234 5678", "FR", ""),
    ("+44 20 7946 0958", "GB", ""),
    ("020 7946 0958", "GB", ""),
    ("+49 30 12345678", "DE", ""),
    ("030 12345678", "DE", ""),
    ("+41 44 668 18 00", "CH", ""),
    ("044 668 18 00", "CH", ""),
    ("612 345 678", "ES", ""),
    ("91 123 45 67", "ES", ""),
    ("347 123 4567", "IT", ""),
    ("+39 347 123 4567", "IT", ""),
    ("(212) 634-7712", "US", ""),
    ("(415)762-3380", "US", ""),
    ("(212) 634 7712", "US", ""),
    ("(0221) 12 34 56", "DE", ""),
    ("212 634 7712", "US", "Phone: "),
    ("0221 1234567", "DE", "Telefon: "),
]


def phone_rows():
    rows = []
    for written, region, cue in PHONES:
        parsed = phonenumbers.parse(written, region)
        assert phonenumbers.is_valid_number(parsed), written
        rows.append((cue + written, written, region))
    return rows


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    out = ["// GENERATED BY tests/engine/detect/contact/gen_contact_table.py. DO NOT EDIT.", ""]
    out.append("struct iban_row { const char* country; const char* value; bool valid; };")
    out.append("inline constexpr iban_row iban_rows[] = {")
    for country, number, valid in iban_rows():
        out.append("    {%s, %s, %s}," % (c_string(country), c_string(number), "true" if valid else "false"))
    out.append("};")
    out.append("")
    out.append("struct card_row { const char* text; const char* span; };")
    out.append("inline constexpr card_row card_rows[] = {")
    for written, expected in card_rows():
        out.append("    {%s, %s}," % (c_string(written), c_string(expected)))
    out.append("};")
    out.append("")
    out.append("struct phone_row { const char* text; const char* span; const char* region; };")
    out.append("inline constexpr phone_row phone_rows[] = {")
    for text, span, region in phone_rows():
        out.append("    {%s, %s, %s}," % (c_string(text), c_string(span), c_string(region)))
    out.append("};")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "contact_table.inc")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
