#!/usr/bin/python3
"""Writes identifier_table.inc: rows {validator, value, expected, reference}
for the identifier validator test.

The expected verdicts come from python-stdnum (Debian package python3-stdnum)
wherever it has a module for the identifier. For each kind the script draws
random values of the identifier's structure (a real birth date where the
number carries one) until the reference accepts enough of them, then changes
one character of each accepted value and records the reference's verdict on
the changed value too.

Where our validators knowingly differ from stdnum 1.18 the reference function
says so in a comment; a few identifiers have no stdnum module and are
computed here from their published rules (marked "published rule").

Run:  /usr/bin/python3 tests/engine/detect/identifiers/gen_identifier_table.py
(deterministic: a fixed seed).
"""

import datetime
import os
import random

from stdnum import luhn, verhoeff
from stdnum.ar import cuit
from stdnum.at import vnr
from stdnum.au import tfn
from stdnum.be import nn
from stdnum.bg import egn
from stdnum.br import cpf
from stdnum.ca import sin
from stdnum.ch import ssn as ch_ssn
from stdnum.cl import rut
from stdnum.cn import ric
from stdnum.cz import rc
from stdnum.de import idnr, vat as de_vat
from stdnum.dk import cpr
from stdnum.ee import ik
from stdnum.es import cif, dni, nie
from stdnum.fi import hetu
from stdnum.fr import tva
from stdnum.gb import nhs, vat as gb_vat
from stdnum.gr import amka
from stdnum.hr import oib
from stdnum.ie import pps
from stdnum.il import idnr as il_idnr
from stdnum.in_ import aadhaar
from stdnum.is_ import kennitala
from stdnum.iso7064 import mod_11_10
from stdnum.it import codicefiscale, iva
from stdnum.kr import rrn
from stdnum.lt import asmens
from stdnum.mx import curp
from stdnum.nl import bsn
from stdnum.no import fodselsnummer
from stdnum.pl import pesel
from stdnum.pt import nif as pt_nif
from stdnum.ro import cnp
from stdnum.se import personnummer
from stdnum.si import emso
from stdnum.tr import tckimlik
from stdnum.us import itin, ssn as us_ssn
from stdnum.za import idnr as za_idnr

rng = random.Random(20240611)
DIGITS = '0123456789'
CAPITALS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'


def d(n):
    return ''.join(rng.choice(DIGITS) for _ in range(n))


def caps(n, alphabet=CAPITALS):
    return ''.join(rng.choice(alphabet) for _ in range(n))


def birth(first=1900, last=2019):
    start = datetime.date(first, 1, 1).toordinal()
    end = datetime.date(last, 12, 31).toordinal()
    return datetime.date.fromordinal(rng.randint(start, end))


def ddmmyy(date):
    return date.strftime('%d%m') + '%02d' % (date.year % 100)


def date_ok(y, m, dd):
    try:
        datetime.date(y, m, dd)
        return True
    except ValueError:
        return False


# ---- Identifiers without a stdnum 1.18 module: their published rules ----

def nuss_ok(v):
    # Spanish social-security number: the control is (province and number
    # read together) mod 97.
    if len(v) != 12 or not v.isdigit():
        return False
    p, n = int(v[:2]), int(v[2:10])
    if p == 0 or n == 0:
        return False
    base = p * 10**7 + n if n < 10**7 else p * 10**8 + n
    return int(v[10:]) == base % 97


def my_number_ok(v):
    # Japanese individual number: weights n + 1 (n <= 6) or n - 5 from the
    # right of the eleven digits; check 11 - r, or 0 for r <= 1.
    if len(v) != 12 or not v.isdigit():
        return False
    body = v[:11][::-1]
    s = sum(int(c) * (n + 1 if n <= 6 else n - 5) for n, c in enumerate(body, start=1))
    r = s % 11
    return int(v[11]) == (0 if r <= 1 else 11 - r)


def lu_ok(v):
    # Luxembourg matricule: YYYYMMDD, three serial digits, a Luhn digit and a
    # Verhoeff digit, both over the first eleven.
    if len(v) != 13 or not v.isdigit():
        return False
    y, m, dd = int(v[:4]), int(v[4:6]), int(v[6:8])
    if not (1850 <= y <= 2100) or not date_ok(y, m, dd):
        return False
    return luhn.is_valid(v[:12]) and v[12] == verhoeff.calc_check_digit(v[:11])


VIN_VALUES = dict(zip('ABCDEFGHJKLMNPRSTUVWXYZ',
                      [1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 7, 9, 2, 3, 4, 5, 6, 7, 8, 9]))
VIN_WEIGHTS = [8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2]


def vin_ok(v):
    # ISO 3779 / 49 CFR 565 check character in the ninth place.
    if len(v) != 17 or any(c not in DIGITS and c not in VIN_VALUES for c in v):
        return False
    if sum(c.isdigit() for c in v) < 3 or not any(c.isalpha() for c in v):
        return False
    s = sum((int(c) if c.isdigit() else VIN_VALUES[c]) * w for c, w in zip(v, VIN_WEIGHTS))
    return v[8] == ('X' if s % 11 == 10 else str(s % 11))


def rib_ok(v):
    # French RIB key: 97 - (89 bank + 15 branch + 3 account) mod 97, account
    # letters read as digits.
    if len(v) != 23 or not v[:10].isdigit() or not v[21:].isdigit():
        return False
    acc = ''
    for c in v[10:21]:
        if c.isdigit():
            acc += c
        elif c in CAPITALS:
            acc += '12345678912345678923456789'[ord(c) - 65]
        else:
            return False
    return int(v[21:]) == 97 - (89 * int(v[:5]) + 15 * int(v[5:10]) + 3 * int(acc)) % 97


def spi_ok(v):
    # French tax reference number (SPI): the last three digits are the first
    # ten modulo 511 (stdnum 1.18 checks only the length and first digit).
    return len(v) == 13 and v.isdigit() and v[0] in '0123' and int(v[10:]) == int(v[:10]) % 511


# ---- References that wrap stdnum, with the known differences ----

def ca_sin_ok(v):
    # stdnum checks Luhn only; numbers beginning 0 or 8 are never issued.
    return sin.is_valid(v) and v[0] not in '08'


def be_ok(v):
    # stdnum does not test the month and day fields, and allows the form of
    # the 2000s only for years already reached; ours always allows it.
    if len(v) != 11 or not v.isdigit():
        return False
    m = int(v[2:4])
    if not (m <= 12 or 20 <= m <= 32 or 40 <= m <= 52) or int(v[4:6]) > 31:
        return False
    return nn.is_valid(v)


def cz_ok(v):
    # stdnum requires n mod 11 itself (remainder 10 refused) for births from
    # 1985; the common rule takes the remainder mod 10 for every year.
    if rc.is_valid(v):
        return True
    if len(v) == 10 and v.isdigit() and int(v[:9]) % 11 == 10 and v[9] == '0':
        try:
            rc.get_birth_date(v)
            return True
        except Exception:
            return False
    return False


def ee_ok(v):
    return ik.is_valid(v) and asmens.is_valid(v)


def es_dni_ok(v):
    return dni.is_valid(v) or nie.is_valid(v)


def es_cif_ok(v):
    # stdnum accepts a digit or a letter for every entity; the entity letters
    # N, P, Q, R, S and W take a letter, A, B, E and H a digit.
    if not cif.is_valid(v):
        return False
    if v[0] in 'NPQRSW':
        return v[-1].isalpha()
    if v[0] in 'ABEH':
        return v[-1].isdigit()
    return True


def fr_vat_ok(v):
    # stdnum skips the SIREN test for the Monaco series "000"; ours always
    # applies it.
    return tva.is_valid(v) and v.isdigit() and luhn.is_valid(v[2:])


def pt_ok(v):
    # A first digit 4 is reserved for the series 45 (non-residents).
    return pt_nif.is_valid(v) and (v[0] != '4' or v[1] == '5')


def ro_ok(v):
    # stdnum does not test the county code.
    if not cnp.is_valid(v):
        return False
    county = int(v[7:9])
    return 1 <= county <= 48 or county in (51, 52, 70, 80, 81, 82, 83)


def emso_ok(v):
    # stdnum turns a remainder of 1 (check value 10) into the digit 0; the
    # scheme issues no such number.
    if not emso.is_valid(v):
        return False
    total = sum(int(n) * w for n, w in zip(v, (7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2)))
    return total % 11 != 1


def gb_vat_ok(v):
    # stdnum's weighted sum mod 97; accepted are the remainders 0 (old series)
    # and 42 (the 9755 series), not stdnum's extra 55.
    return len(v) == 9 and v.isdigit() and gb_vat.checksum(v) in (0, 42)


def ie_ok(v):
    return pps.is_valid(v)


def se_ok(v):
    # stdnum wants the dash form; the 10-digit form takes the year 2000 for
    # the date test here, so 29 February always passes.
    if len(v) == 12:
        return personnummer.is_valid(v[:8] + '-' + v[8:])
    if len(v) == 10 and v.isdigit():
        m, dd = int(v[2:4]), int(v[4:6])
        if dd > 60:
            dd -= 60
        return date_ok(2000, m, dd) and luhn.is_valid(v)
    return False


def no_ok(v):
    # The date is tested in the fixed year 2000, not in the century of the
    # individual number.
    if not (len(v) == 11 and v.isdigit()):
        return False
    if fodselsnummer.calc_check_digit1(v) != v[9] or fodselsnummer.calc_check_digit2(v) != v[10]:
        return False
    day, month = int(v[:2]), int(v[2:4])
    if day >= 80:
        return False
    if day > 40:
        day -= 40
    if month > 40:
        month -= 40
    return date_ok(2000, month, day)


def amka_ok(v):
    # The date test has no year: 29 February always passes.
    return len(v) == 11 and v.isdigit() and luhn.is_valid(v) and date_ok(2000, int(v[2:4]), int(v[:2]))


def za_ok(v):
    # Month and day only, 29 February always allowed.
    return (len(v) == 13 and v.isdigit() and luhn.is_valid(v) and v[10] in '01'
            and date_ok(2000, int(v[2:4]), int(v[4:6])))


def pesel_ok(v):
    # No date test: only the weighted check digit.
    return len(v) == 11 and v.isdigit() and pesel.calc_check_digit(v[:10]) == v[10]


def cf_ok(v):
    # The check letter and the character classes; no date test.
    return (len(v) == 16 and codicefiscale._code_re.match(v) is not None
            and codicefiscale.calc_check_digit(v[:15]) == v[15])


def curp_ok(v):
    return curp.is_valid(v)


def cn_ok(v):
    # stdnum also looks the birth place up in its table; ours does not.
    return (len(v) == 18 and v[:17].isdigit() and ric.calc_check_digit(v) == v[17]
            and date_ok(int(v[6:10]), int(v[10:12]), int(v[12:14])))


def de_tax_ok(v):
    # stdnum also requires one digit to repeat two or three times.
    return len(v) == 11 and v.isdigit() and v[0] != '0' and mod_11_10.is_valid(v)


def dk_ok(v):
    return cpr.is_valid(v)


def us_ssn_ok(v):
    # stdnum refuses a few advertised sample numbers as well.
    if not (len(v) == 9 and v.isdigit()):
        return False
    return us_ssn.is_valid(v) or us_ssn.format(v) in us_ssn._ssn_blacklist


def kennitala_ok(v):
    return kennitala.is_valid(v)


# ---- Value makers ----

def make_ar():
    return rng.choice(['20', '23', '24', '27', '30', '33', '34', '50', '51', '55']) + d(9)


def make_cz():
    b = birth(1954, 2019)
    month = b.month + rng.choice([0, 50]) + rng.choice([0, 0, 20] if b.year >= 2004 else [0])
    return '%02d%02d%02d' % (b.year % 100, month, b.day) + d(4)


def make_cz9():
    b = birth(1900, 1953)
    return '%02d%02d%02d' % (b.year % 100, b.month + rng.choice([0, 50]), b.day) + d(3)


def make_be():
    b = birth(1930, 2019)
    return b.strftime('%y%m%d') + d(5)


def make_bg():
    b = birth(1900, 2019)
    month = b.month + (40 if b.year >= 2000 else 0)
    return '%02d%02d%02d' % (b.year % 100, month, b.day) + d(4)


def make_cn():
    return rng.choice(['110101', '310104', '440305', '510107']) + birth(1930, 2019).strftime('%Y%m%d') + d(4)


def make_dk():
    b = birth(1937, 2019)
    s = '0123' if b.year < 2000 else '4'
    return ddmmyy(b) + rng.choice(s) + d(3)


def make_ee():
    b = birth(1900, 2019)
    first = {1900: '3', 2000: '5'}[b.year // 100 * 100] if b.year < 2100 else '5'
    first = str(int(first) + rng.choice([0, 1]))
    return first + b.strftime('%y%m%d') + d(4)


def make_es_cif():
    return rng.choice('ABCDEFGHJNPQRSUVW') + d(7) + rng.choice(DIGITS + 'JABCDEFGHI')


def make_es_dni():
    return rng.choice([d(8), rng.choice('XYZ') + d(7)]) + rng.choice('TRWAGMYFPDXBNJZSQVHLCKE')


def make_nuss():
    return '%02d' % rng.randint(1, 53) + rng.choice([d(8), '0' + d(7)]) + d(2)


def make_fi():
    b = birth(1900, 2019)
    sign = '-' if b.year < 2000 else 'A'
    return ddmmyy(b) + sign + '%03d' % rng.randint(2, 899) + rng.choice('0123456789ABCDEFHJKLMNPRSTUVWXY')


def make_rib():
    return d(10) + ''.join(rng.choice(DIGITS + CAPITALS) for _ in range(11)) + d(2)


def make_fr_vat():
    siren = d(8)
    siren += luhn.calc_check_digit(siren)
    return d(2) + siren


def make_amka():
    b = birth(1930, 2019)
    return ddmmyy(b) + d(5)


def make_ie():
    return d(7) + rng.choice('ABCDEFGHIJKLMNOPQRSTUVW') + rng.choice(['', 'A', 'H', 'W', 'T', 'X'])


def make_kennitala():
    b = birth(1900, 2019)
    day = b.day + rng.choice([0, 40])
    return '%02d%s' % (day, b.strftime('%m%y')) + d(3) + ('9' if b.year < 2000 else '0')


def make_cf():
    b = birth(1930, 2019)
    subst = 'LMNPQRSTUV'

    def digits_or_letters(text):
        return ''.join(subst[int(c)] if rng.random() < 0.15 else c for c in text)
    day = b.day + rng.choice([0, 40])
    return (caps(6) + digits_or_letters('%02d' % (b.year % 100)) + 'ABCDEHLMPRST'[b.month - 1]
            + digits_or_letters('%02d' % day) + rng.choice(CAPITALS) + digits_or_letters(d(3)) + rng.choice(CAPITALS))


def make_kr():
    b = birth(1900, 2019)
    seventh = rng.choice('1256') if b.year < 2000 else rng.choice('3478')
    return b.strftime('%y%m%d') + seventh + d(1) + '%02d' % rng.randint(0, 96) + d(3)


def make_lu():
    return birth(1900, 2019).strftime('%Y%m%d') + d(5)


def make_curp():
    b = birth(1930, 2019)
    states = 'AS BC BS CC CL CM CS CH DF DG GT GR HG JC MC MN MS NT NL OC PL QT QR SP SL SR TC TS TL VZ YN ZS NE'.split()
    seventeenth = rng.choice(DIGITS) if b.year < 2000 else rng.choice(CAPITALS)
    return (caps(4) + b.strftime('%y%m%d') + rng.choice('HM') + rng.choice(states) + caps(3)
            + seventeenth + d(1))


def make_no():
    b = birth(1930, 2019)
    day = b.day + rng.choice([0, 0, 40])
    return '%02d%02d%02d' % (day, b.month, b.year % 100) + d(5)


def make_pesel():
    b = birth(1900, 2019)
    month = b.month + (20 if b.year >= 2000 else 0)
    return '%02d%02d%02d' % (b.year % 100, month, b.day) + d(5)


def make_ro():
    b = birth(1900, 2019)
    first = rng.choice('12') if b.year < 2000 else rng.choice('56')
    county = rng.choice(['%02d' % rng.randint(1, 48), '51', '52'])
    return first + b.strftime('%y%m%d') + county + d(4)


def make_se():
    b = birth(1930, 2019)
    day = b.day + rng.choice([0, 0, 60])
    tail = '%02d%02d' % (b.month, day) + d(4)
    return rng.choice([b.strftime('%Y') + tail, b.strftime('%y') + tail])


def make_emso():
    b = birth(1930, 2019)
    return b.strftime('%d%m') + '%03d' % (b.year % 1000) + '50' + d(4)


def make_za():
    b = birth(1930, 2019)
    return b.strftime('%y%m%d') + d(4) + rng.choice('01') + d(2)


def make_vin():
    alphabet = DIGITS + 'ABCDEFGHJKLMNPRSTUVWXYZ'
    return ''.join(rng.choice(alphabet) for _ in range(17))


def make_it_vat():
    return d(7) + '%03d' % rng.choice([rng.randint(1, 100), 120, 121, 888, 999]) + d(1)


def make_digits(n, first=DIGITS):
    return lambda: rng.choice(first) + d(n - 1)


# name, reference, value maker, reference label, wanted valid values
KINDS = [
    ('ar_cuit', cuit.is_valid, make_ar, 'stdnum ar.cuit'),
    ('at_svnr', vnr.is_valid, make_digits(10, '123456789'), 'stdnum at.vnr'),
    ('au_tfn', tfn.is_valid, lambda: rng.choice([d(8), d(9)]), 'stdnum au.tfn'),
    ('be_national_number', be_ok, make_be, 'stdnum be.nn'),
    ('bg_egn', egn.is_valid, make_bg, 'stdnum bg.egn'),
    ('br_cpf', cpf.is_valid, make_digits(11), 'stdnum br.cpf'),
    ('ca_sin', ca_sin_ok, make_digits(9, '1234567'), 'stdnum ca.sin'),
    ('ch_ahv', ch_ssn.is_valid, lambda: '756' + d(10), 'stdnum ch.ssn'),
    ('cl_rut', rut.is_valid, lambda: rng.choice([d(7), d(8)]) + rng.choice(DIGITS + 'K'), 'stdnum cl.rut'),
    ('cn_resident_id', cn_ok, lambda: make_cn()[:17] + rng.choice(DIGITS + 'X'), 'stdnum cn.ric'),
    ('cz_birth_number', cz_ok, lambda: rng.choice([make_cz, make_cz9])(), 'stdnum cz.rc'),
    ('de_tax_id', de_tax_ok, make_digits(11, '123456789'), 'stdnum iso7064.mod_11_10'),
    ('dk_cpr', dk_ok, make_dk, 'stdnum dk.cpr'),
    ('ee_personal_code', ee_ok, make_ee, 'stdnum ee.ik, lt.asmens'),
    ('es_cif', es_cif_ok, make_es_cif, 'stdnum es.cif'),
    ('es_dni', es_dni_ok, make_es_dni, 'stdnum es.dni, es.nie'),
    ('es_nuss', nuss_ok, make_nuss, 'published rule'),
    ('fi_hetu', hetu.is_valid, make_fi, 'stdnum fi.hetu'),
    ('fr_rib', rib_ok, make_rib, 'published rule'),
    ('fr_spi', spi_ok, make_digits(13, '0123'), 'published rule'),
    ('fr_vat', fr_vat_ok, make_fr_vat, 'stdnum fr.tva'),
    ('gr_amka', amka_ok, make_amka, 'stdnum luhn'),
    ('hr_oib', oib.is_valid, make_digits(11), 'stdnum hr.oib'),
    ('ie_ppsn', ie_ok, make_ie, 'stdnum ie.pps'),
    ('il_id', il_idnr.is_valid, make_digits(9), 'stdnum il.idnr'),
    ('in_aadhaar', aadhaar.is_valid, make_digits(12, '23456789'), 'stdnum in_.aadhaar'),
    ('is_kennitala', kennitala_ok, make_kennitala, 'stdnum is_.kennitala'),
    ('it_codice_fiscale', cf_ok, make_cf, 'stdnum it.codicefiscale'),
    ('jp_my_number', my_number_ok, make_digits(12), 'published rule'),
    ('kr_rrn', rrn.is_valid, make_kr, 'stdnum kr.rrn'),
    ('lu_matricule', lu_ok, make_lu, 'published rule'),
    ('mx_curp', curp_ok, make_curp, 'stdnum mx.curp'),
    ('nl_bsn', bsn.is_valid, make_digits(9), 'stdnum nl.bsn'),
    ('no_fodselsnummer', no_ok, make_no, 'stdnum no.fodselsnummer'),
    ('pl_pesel', pesel_ok, make_pesel, 'stdnum pl.pesel'),
    ('pt_nif', pt_ok, make_digits(9, '12356789'), 'stdnum pt.nif'),
    ('ro_cnp', ro_ok, make_ro, 'stdnum ro.cnp'),
    ('se_personnummer', se_ok, make_se, 'stdnum se.personnummer'),
    ('si_emso', emso_ok, make_emso, 'stdnum si.emso'),
    ('tr_tckn', tckimlik.is_valid, make_digits(11, '123456789'), 'stdnum tr.tckimlik'),
    ('uk_nhs', nhs.is_valid, make_digits(10), 'stdnum gb.nhs'),
    ('us_itin', itin.is_valid, lambda: '9' + d(8), 'stdnum us.itin'),
    ('us_ssn', us_ssn_ok, make_digits(9, '012345678'), 'stdnum us.ssn'),
    ('za_id', za_ok, make_za, 'stdnum za.idnr'),
    ('vin_check_digit', vin_ok, make_vin, 'published rule'),
    ('luhn', luhn.is_valid, lambda: d(rng.randint(2, 20)), 'stdnum luhn'),
    ('iso7064_mod11_10', mod_11_10.is_valid, lambda: d(rng.randint(2, 15)), 'stdnum iso7064.mod_11_10'),
    ('it_vat', iva.is_valid, make_it_vat, 'stdnum it.iva'),
    ('de_vat', de_vat.is_valid, make_digits(9, '123456789'), 'stdnum de.vat'),
    ('gb_vat', gb_vat_ok, make_digits(9), 'stdnum gb.vat'),
]

VALID_PER_KIND = 8


def mutate(value):
    """The value with one character changed to another of its class."""
    i = rng.randrange(len(value))
    c = value[i]
    pool = DIGITS if c.isdigit() else CAPITALS if c.isalpha() else None
    if pool is None:
        return None
    return value[:i] + rng.choice(pool.replace(c, '')) + value[i + 1:]


def main():
    rows = []
    for name, ref, make, label in KINDS:
        found = []
        tries = 0
        while len(found) < VALID_PER_KIND:
            tries += 1
            if tries > 2_000_000:
                raise SystemExit('no valid %s found' % name)
            v = make()
            if v not in found and ref(v):
                found.append(v)
        for v in found:
            rows.append((name, v, True, label))
        for v in found:
            m = mutate(v)
            if m is not None and m not in found:
                rows.append((name, m, bool(ref(m)), label + ', one character changed'))
    # Verhoeff check digits of random digit strings.
    for _ in range(12):
        s = d(rng.randint(0, 14))
        rows.append(('verhoeff_digit', s, int(verhoeff.calc_check_digit(s)) if s else 0, 'stdnum verhoeff'))

    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'identifier_table.inc')
    with open(out, 'w') as f:
        f.write('// GENERATED BY tests/engine/detect/identifiers/gen_identifier_table.py from python-stdnum. DO NOT EDIT.\n')
        f.write('// {validator, value, expected (a truth value, or the check digit for verhoeff_digit), reference}\n')
        for name, v, expected, label in rows:
            if isinstance(expected, bool):
                expected = 1 if expected else 0
            f.write('{"%s", "%s", %d, "%s"},\n' % (name, v, expected, label))
    print('%d rows written to %s' % (len(rows), out))


if __name__ == '__main__':
    main()
