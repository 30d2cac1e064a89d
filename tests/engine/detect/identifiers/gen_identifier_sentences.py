#!/usr/bin/python3
"""Writes identifier_sentences.inc: rows {label, prefix, value, score, bonus,
changed} for the identifier recognizer tests.

Each row is one sentence: prefix + value + " on file." The value is a valid
identifier drawn as in gen_identifier_table.py (python-stdnum, or the
published rule where stdnum 1.18 has no module), printed in the form the
recognizer reads. score and bonus are what the recognizer gives it in that
sentence (score 0: not proposed). changed, when not empty, is the same
printed value with one character changed so that the reference refuses it
(and no identifier read without a cue accepts it); it must not be proposed
in the same sentence.

Run:  /usr/bin/python3 tests/engine/detect/identifiers/gen_identifier_sentences.py
(deterministic: a fixed seed).
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_identifier_table as g  # noqa: E402

from stdnum import luhn  # noqa: E402
from stdnum.ch import ssn as ch_ssn  # noqa: E402
from stdnum.us import itin  # noqa: E402

g.rng = random.Random(20261221)
rng = g.rng
REF = {name: (ok, make) for name, ok, make, _ in g.KINDS}
NEUTRAL = 'We noted '


def pick(name, extra=lambda v: True):
    ok, make = REF[name]
    while True:
        v = make()
        if ok(v) and extra(v):
            return v


def iccid_ok(v):
    return len(v) in (19, 20) and v.startswith('89') and luhn.is_valid(v)


def read_without_cue(v):
    """True when a compact value would be taken by a row that needs no cue."""
    if v.isdigit():
        if len(v) == 13 and (ch_ssn.is_valid(v) or REF['lu_matricule'][0](v) or REF['fr_spi'][0](v)):
            return True
        if len(v) == 18 and REF['cn_resident_id'][0](v):
            return True
        if iccid_ok(v):
            return True
    return False


def changed(name, compact, fmt, ok=None):
    """A printed value with one character of the compact value changed that
    the reference refuses."""
    ok = ok or REF[name][0]
    for _ in range(1000):
        m = g.mutate(compact)
        if m is not None and m != compact and not ok(m) and not read_without_cue(m):
            return fmt(m)
    raise SystemExit('no refused change of %s' % name)


def groups(*sizes, sep=' '):
    def fmt(v):
        out, k = [], 0
        for s in sizes:
            out.append(v[k:k + s])
            k += s
        return sep.join(out)
    return fmt


def joined(*parts):
    """A format from sizes and separators: joined(2, '.', 2, '-', 3)."""
    def fmt(v):
        out, k = '', 0
        for p in parts:
            if isinstance(p, int):
                out += v[k:k + p]
                k += p
            else:
                out += p
        return out
    return fmt


plain = str
rows = []


def row(label, prefix, value, score=0.0, bonus=0, changed_value=''):
    rows.append((label, prefix, value, score, bonus, changed_value))


def both(label, cue_prefix, value, score, bonus, changed_value=''):
    """Found with the same score with and without its cue."""
    row(label + ', cue', cue_prefix, value, score, bonus, changed_value)
    row(label + ', no cue', NEUTRAL, value, score, bonus, changed_value)


def cue_only(label, cue_prefix, value, score, bonus, changed_value=''):
    row(label + ', cue', cue_prefix, value, score, bonus, changed_value)
    row(label + ', no cue', NEUTRAL, value)


def run(name, label, cue_prefix, n=None, score=0.9, bonus=12, extra=lambda v: True):
    """A plain digit run that needs its cue."""
    v = pick(name, lambda v: (n is None or len(v) == n) and v.isdigit() and not read_without_cue(v) and extra(v))
    cue_only(label + ' run', cue_prefix, v, score, bonus, changed(name, v, plain))


# ---- Shape steps ----
u = ''.join(rng.choice('0123456789abcdef') for _ in range(32))
row('UUID', 'Session ', joined(8, '-', 4, '-', 4, '-', 4, '-', 12)(u), 0.9, 12)
row('UUID, capitals', NEUTRAL, joined(8, '-', 4, '-', 4, '-', 4, '-', 12)(u.upper()), 0.9, 12)

v = pick('it_codice_fiscale')
both('Italian fiscal code', 'Codice fiscale: ', v, 0.95, 12, changed('it_codice_fiscale', v, plain))
v = pick('mx_curp')
both('Mexican CURP', 'CURP: ', v, 0.9, 12, changed('mx_curp', v, plain))
v = pick('cn_resident_id', lambda v: v[-1] != 'X')
both('Chinese resident identity number', 'Resident ID: ', v, 0.85, 10, changed('cn_resident_id', v, plain))
v = pick('cn_resident_id', lambda v: v[-1] == 'X')
both('Chinese resident identity number with X', 'Resident ID: ', v, 0.85, 10)

v = pick('vin_check_digit', lambda v: sum(c.isalpha() for c in v) >= 3)
row('VIN, cue', 'VIN: ', v, 0.95, 12)
row('VIN, no cue', NEUTRAL, v, 0.8, 8, changed('vin_check_digit', v, plain))
v = pick('vin_check_digit', lambda v: sum(c.isalpha() for c in v) == 2)
row('VIN with two capitals, cue', 'Chassis ', v, 0.95, 12)
row('VIN with two capitals, no cue', NEUTRAL, v)

for fmt in (plain, joined(2, ' ', 2, ' ', 2, ' ', 2, ' ', 1), joined(2, ' ', 6, ' ', 1)):
    nino = rng.choice('ABCEGHJKLMNPRSTWXYZ') + rng.choice('ABCEGHJKLMNPRSTWXYZ') + g.d(6) + rng.choice('ABCD')
    if nino[:2] in ('BG', 'GB', 'KN', 'NK', 'NT', 'TN', 'ZZ'):
        nino = 'AB' + nino[2:]
    both('British NINO ' + fmt(nino), 'NI number ', fmt(nino), 0.85, 10, fmt(nino[:8] + 'E'))

v = pick('es_dni', lambda v: v[0].isdigit())
both('Spanish DNI', 'DNI ', v, 0.9, 12, changed('es_dni', v, plain))
both('Spanish DNI with dash', 'DNI ', joined(8, '-', 1)(v), 0.9, 12)
both('Spanish DNI with blank', 'DNI ', joined(8, ' ', 1)(v), 0.9, 12)
v = pick('es_dni', lambda v: v[0] in 'XYZ')
both('Spanish NIE', 'NIE ', v, 0.9, 12, changed('es_dni', v, plain, lambda m: m[0] not in 'XYZ' or REF['es_dni'][0](m)))
both('Spanish NIE with dashes', 'NIE ', joined(1, '-', 7, '-', 1)(v), 0.9, 12)

ramq = ''.join(rng.choice(g.CAPITALS) for _ in range(4)) + g.d(8)
cue_only('Quebec health number', 'Carte soleil ', ramq, 0.9, 10)
cue_only('Quebec health number grouped', 'RAMQ ', joined(4, ' ', 4, ' ', 4)(ramq), 0.9, 10)
cue_only('National identity card', 'CIN: ', 'AB' + g.d(6), 0.85, 10)

v = pick('be_national_number')
be = joined(2, '.', 2, '.', 2, '-', 3, '.', 2)
both('Belgian national number', 'Rijksregisternummer ', be(v), 0.95, 12, changed('be_national_number', v, be))
run('be_national_number', 'Belgian national number', 'Numéro national: ')

v = pick('es_nuss', lambda v: not read_without_cue(v))
for sep in ('/', '-', ' '):
    fmt = joined(2, sep, 8, sep, 2)
    both('Spanish social security ' + sep, 'Seguridad social ', fmt(v), 0.9, 12, changed('es_nuss', v, fmt))
run('es_nuss', 'Spanish social security', 'NUSS ')

v = pick('ch_ahv')
ahv = joined(3, '.', 4, '.', 4, '.', 2)
both('Swiss AHV', 'AHV-Nr. ', ahv(v), 0.95, 12, changed('ch_ahv', v, ahv))
both('Swiss AHV run', 'AHV-Nr. ', v, 0.85, 12, changed('ch_ahv', v, plain))

ssn_fmt = joined(3, '-', 2, '-', 4)
v = pick('us_ssn', lambda v: not itin.is_valid(v))
both('US SSN grouped', 'SSN ', ssn_fmt(v), 0.8, 8, ssn_fmt('000' + v[3:]))
run('us_ssn', 'US SSN', 'Social security number ', extra=lambda v: not itin.is_valid(v))
v = pick('us_itin')
both('US ITIN grouped', 'ITIN ', ssn_fmt(v), 0.8, 8, ssn_fmt(v[:3] + '93' + v[5:]))
run('us_itin', 'US ITIN', 'ITIN ')

v = pick('fr_rib')
for fmt in (joined(5, ' ', 5, ' ', 11, ' ', 2), joined(10, ' ', 11, ' ', 2), plain):
    both('French RIB ' + fmt(v), 'RIB : ', fmt(v), 0.95, 12, changed('fr_rib', v, fmt))

imei = pick('luhn', lambda v: len(v) == 15)
both('IMEI grouped', 'IMEI ', joined(2, '-', 6, '-', 6, '-', 1)(imei), 0.9, 12,
     changed('luhn', imei, joined(2, '-', 6, '-', 6, '-', 1)))
cue_only('IMEI run', 'IMEI: ', imei, 0.95, 12, changed('luhn', imei, plain))
cue_only('IMSI run', 'IMSI ', '20801' + g.d(10), 0.9, 12)
v = pick('luhn', lambda v: len(v) == 19 and v.startswith('89'))
row('ICCID 19, cue', 'ICCID ', v, 0.95, 10, changed('luhn', v, plain, iccid_ok))
row('ICCID 19, no cue', NEUTRAL, v, 0.85, 10, changed('luhn', v, plain, iccid_ok))
v = '89' + pick('luhn', lambda v: len(v) == 18)
v = pick('luhn', lambda w: len(w) == 20 and w.startswith('89'))
row('ICCID 20, cue', 'Carte SIM ', v, 0.95, 10)
row('ICCID 20, no cue', NEUTRAL, v, 0.85, 10)
cue_only('French passport', 'Passeport n° ', g.d(2) + 'AB' + g.d(5), 0.95, 12)

v = pick('fi_hetu', lambda v: v[6] == '-' and v[-1].isalpha())
both('Finnish code, letter check', 'Henkilötunnus ', v, 0.9, 12, changed('fi_hetu', v, plain))
v = pick('fi_hetu', lambda v: v[6] == 'A')
both('Finnish code, 2000s', 'HETU ', v, 0.9, 12, changed('fi_hetu', v, plain))
v = pick('fi_hetu', lambda v: v[6] == '-' and v[-1].isdigit() and not REF['se_personnummer'][0](v[:6] + v[7:])
         and not REF['dk_cpr'][0](v[:6] + v[7:]) and not REF['is_kennitala'][0](v[:6] + v[7:]))
cue_only('Finnish code, digit check', 'Henkilötunnus: ', v, 0.9, 12, changed('fi_hetu', v, plain))

v = pick('cz_birth_number', lambda v: len(v) == 10)
cz = joined(6, '/', 4)
row('Czech birth number, cue', 'Rodné číslo: ', cz(v), 0.95, 12, changed('cz_birth_number', v, cz))
row('Czech birth number, no cue', NEUTRAL, cz(v), 0.75, 6, changed('cz_birth_number', v, cz))
run('cz_birth_number', 'Czech birth number', 'Birth number ', 10)
v = pick('cz_birth_number', lambda v: len(v) == 9)
cue_only('Czech birth number 9', 'Rodneho cisla ', joined(6, '/', 3)(v), 0.9, 10,
         changed('cz_birth_number', v, joined(6, '/', 3)))

v = pick('kr_rrn')
kr = joined(6, '-', 7)
row('Korean RRN, cue', 'RRN ', kr(v), 0.95, 12, changed('kr_rrn', v, kr))
row('Korean RRN, no cue', NEUTRAL, kr(v), 0.8, 8, changed('kr_rrn', v, kr))
run('kr_rrn', 'Korean RRN', 'Resident registration ')

v = pick('br_cpf')
cpf = joined(3, '.', 3, '.', 3, '-', 2)
both('Brazilian CPF', 'CPF ', cpf(v), 0.9, 12, changed('br_cpf', v, cpf))
run('br_cpf', 'Brazilian CPF', 'CPF: ')
v = pick('ar_cuit')
cuit = joined(2, '-', 8, '-', 1)
both('Argentine CUIT', 'CUIT ', cuit(v), 0.9, 12, changed('ar_cuit', v, cuit))
run('ar_cuit', 'Argentine CUIL', 'CUIL ')

v = pick('cl_rut', lambda v: len(v) == 9)
both('Chilean RUT dotted', 'RUT ', joined(2, '.', 3, '.', 3, '-', 1)(v), 0.85, 10,
     changed('cl_rut', v, joined(2, '.', 3, '.', 3, '-', 1)))
cue_only('Chilean RUT', 'RUT ', joined(8, '-', 1)(v), 0.9, 10, changed('cl_rut', v, joined(8, '-', 1)))
v = pick('cl_rut', lambda v: len(v) == 8 and v[-1] == 'K')
both('Chilean RUN dotted, K', 'RUN ', joined(1, '.', 3, '.', 3, '-', 1)(v), 0.85, 10)

v = pick('ca_sin')
cue_only('Canadian SIN grouped', 'SIN ', joined(3, '-', 3, '-', 3)(v), 0.95, 12,
         changed('ca_sin', v, joined(3, '-', 3, '-', 3)))
run('ca_sin', 'Canadian SIN', 'Social insurance number ')


def nordic_plain(name):
    return lambda v: (not REF['fi_hetu'][0](v[:6] + '-' + v[6:])
                      and (name == 'se_personnummer' or not REF['se_personnummer'][0](v)))


v = pick('se_personnummer', lambda v: len(v) == 10 and nordic_plain('se_personnummer')(v))
cue_only('Swedish personnummer', 'Personnummer: ', joined(6, '-', 4)(v), 0.95, 12,
         changed('se_personnummer', v, joined(6, '-', 4)))
cue_only('Swedish personnummer +', 'Personnr ', joined(6, '+', 4)(v), 0.95, 12)
v12 = pick('se_personnummer', lambda v: len(v) == 12)
cue_only('Swedish personnummer long', 'Personnummer ', joined(8, '-', 4)(v12), 0.95, 12,
         changed('se_personnummer', v12, joined(8, '-', 4)))
run('se_personnummer', 'Swedish personnummer', 'Personal identity number ', 10)
run('se_personnummer', 'Swedish personnummer 12', 'Pers.nr ', 12)
v = pick('dk_cpr', lambda v: nordic_plain('dk_cpr')(v) and v[0] in '012')
cue_only('Danish CPR', 'CPR-nr. ', joined(6, '-', 4)(v), 0.95, 12, joined(6, '-', 4)('4' + v[1:]))
cue_only('Danish CPR run', 'CPR ', v, 0.9, 12, '4' + v[1:])
v = pick('is_kennitala', nordic_plain('is_kennitala'))
cue_only('Icelandic kennitala', 'Kennitala ', joined(6, '-', 4)(v), 0.95, 12,
         changed('is_kennitala', v, joined(6, '-', 4)))
run('is_kennitala', 'Icelandic kennitala', 'Kennitala: ')

for n in (8, 9):
    v = pick('ie_ppsn', lambda v, n=n: len(v) == n)
    cue_only('Irish PPSN %d' % n, 'PPSN ', v, 0.95, 12, changed('ie_ppsn', v, plain))

# ---- Digit runs ----
run('au_tfn', 'Australian TFN 8', 'TFN ', 8)
run('au_tfn', 'Australian TFN 9', 'Tax file number ', 9)
cue_only('National identity card run', 'CNIE ', g.d(8), 0.85, 12)
run('nl_bsn', 'Dutch BSN', 'BSN ')
run('nl_bsn', 'Dutch sofinummer', 'Sofinummer: ')
run('pt_nif', 'Portuguese NIF', 'Contribuinte ')
run('il_id', 'Israeli ID', 'Teudat zehut ')
run('at_svnr', 'Austrian SVNR', 'Sozialversicherungsnummer ')
run('bg_egn', 'Bulgarian EGN', 'EGN ')
run('uk_nhs', 'British NHS', 'NHS number ')
run('de_tax_id', 'German tax id', 'Steuer-IdNr. ')
run('de_tax_id', 'German tax id, IdNr', 'IdNr ')
run('pl_pesel', 'Polish PESEL', 'PESEL ')
run('no_fodselsnummer', 'Norwegian birth number', 'Fødselsnummer ')
run('hr_oib', 'Croatian OIB', 'OIB ')
run('ee_personal_code', 'Estonian personal code', 'Isikukood ')
run('ee_personal_code', 'Lithuanian personal code', 'Asmens kodas ')
run('gr_amka', 'Greek AMKA', 'AMKA ')
run('tr_tckn', 'Turkish identity number', 'T.C. Kimlik No ')
run('in_aadhaar', 'Indian Aadhaar', 'Aadhaar ')
v = pick('in_aadhaar', lambda v: not read_without_cue(v))
cue_only('Indian Aadhaar spaced', 'Aadhaar ', groups(4, 4, 4)(v), 0.9, 12, changed('in_aadhaar', v, groups(4, 4, 4)))
run('jp_my_number', 'Japanese individual number', 'My Number ')
run('ro_cnp', 'Romanian CNP', 'CNP ')
run('si_emso', 'Slovenian EMSO', 'EMSO ')
run('za_id', 'South African ID', 'South African ID ')
v = pick('lu_matricule', lambda v: not ch_ssn.is_valid(v))
both('Luxembourg matricule', 'Matricule ', v, 0.9, 12,
     changed('lu_matricule', v, plain))
v = pick('fr_spi', lambda v: not ch_ssn.is_valid(v) and not REF['lu_matricule'][0](v))
row('French tax number, cue', 'Numéro fiscal ', v, 0.95, 12, changed('fr_spi', v, plain))
row('French tax number, impot cue', 'Impôt sur le revenu, ', v, 0.95, 12)
row('French tax number, no cue', NEUTRAL, v, 0.7, 4, changed('fr_spi', v, plain))
v = g.d(18)
while REF['cn_resident_id'][0](v):
    v = g.d(18)
cue_only('National identification number', 'NIN ', v, 0.85, 12)

# ---- Tax codes ----
v = pick('it_vat')
row('Italian VAT, prefix', NEUTRAL, 'IT ' + v, 0.9, 2, 'IT ' + changed('it_vat', v, plain))
row('Italian VAT, glued prefix', NEUTRAL, 'IT' + v, 0.9, 2)
cue_only('Italian VAT', 'P.IVA ', v, 0.9, 2, changed('it_vat', v, plain))
cue_only('Italian VAT, partita iva', 'Partita IVA: ', v, 0.9, 2)
row('Italian VAT, grouped', NEUTRAL, 'IT ' + groups(4, 4, 3)(v), 0.9, 2)
v = pick('es_cif')
row('Spanish CIF, prefix', NEUTRAL, 'ES' + v, 0.9, 2, 'ES' + changed('es_cif', v, plain))
cue_only('Spanish CIF', 'C.I.F. ', v, 0.9, 2, changed('es_cif', v, plain))
v = pick('de_vat')
row('German VAT', NEUTRAL, 'DE' + v, 0.9, 2, 'DE' + changed('de_vat', v, plain))
row('German VAT, blank', NEUTRAL, 'DE ' + v, 0.9, 2)
v = pick('fr_vat')
row('French VAT', NEUTRAL, 'FR' + v, 0.9, 2, 'FR' + changed('fr_vat', v, plain))
row('French VAT, grouped', NEUTRAL, 'FR ' + groups(2, 3, 3, 3)(v), 0.9, 2)
v = pick('gb_vat')
row('British VAT', NEUTRAL, 'GB ' + groups(3, 4, 2)(v), 0.9, 2, 'GB ' + changed('gb_vat', v, groups(3, 4, 2)))


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'identifier_sentences.inc')
with open(out, 'w', encoding='utf-8') as f:
    f.write('// GENERATED BY tests/engine/detect/identifiers/gen_identifier_sentences.py from python-stdnum. DO NOT EDIT.\n')
    f.write('// {label, prefix, value, score (0: not proposed), bonus, value with one character changed}\n')
    for label, prefix, value, score, bonus, changed_value in rows:
        f.write('{%s, %s, %s, %s, %d, %s},\n' % (c_string(label), c_string(prefix), c_string(value),
                                                repr(float(score)), bonus, c_string(changed_value)))
print('%d rows written to %s' % (len(rows), out))
