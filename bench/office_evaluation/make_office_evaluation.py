#!/usr/bin/python3
"""Writes the held-back Office evaluation set into a folder: letters, CVs,
invoices, HR records, client lists and slide decks in French, English,
German, Italian and Spanish, written as flat OpenDocument files and turned
into .docx, .xlsx and .pptx by LibreOffice, with planted.txt listing, per
file, the personal values planted in it (one "file<TAB>value" a line).

Its names, streets and numbers are its own (seed 320417) and were not used
to tune the detector.

    make_office_evaluation.py FOLDER
"""
import os
import random
import subprocess
import sys
from xml.sax.saxutils import escape

SEED = 320417
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2"')

PEOPLE = {
    'fr': (['Claire', 'Étienne', 'Solène', 'Thibault', 'Margaux', 'Gaëtan'],
           ['Lemaire', 'Fauchard', 'Broussard', 'Vasseur', 'Kerguelen', 'Delmotte']),
    'en': (['Harriet', 'Oliver', 'Imogen', 'Rupert', 'Eleanor', 'Callum'],
           ['Whitcombe', 'Ashdown', 'Pemberton', 'Galloway', 'Thornbury', 'Fairbairn']),
    'de': (['Annegret', 'Lukas', 'Friederike', 'Matthias', 'Henrike', 'Jannik'],
           ['Brandhuber', 'Kesselring', 'Oberländer', 'Wichmann', 'Sauerbrey', 'Hollstein']),
    'it': (['Giulia', 'Lorenzo', 'Beatrice', 'Tommaso', 'Ludovica', 'Matteo'],
           ['Bellandi', 'Carrozza', 'Ferraguti', 'Monteverdi', 'Santangelo', 'Zanotti']),
    'es': (['Inmaculada', 'Álvaro', 'Begoña', 'Íñigo', 'Remedios', 'Gonzalo'],
           ['Carrasquilla', 'Echeverría', 'Villalobos', 'Urquijo', 'Montalbán', 'Quesada']),
}
CITIES = {'fr': 'Lyon', 'en': 'Leeds', 'de': 'Kassel', 'it': 'Bologna', 'es': 'Zaragoza'}
TITLES = {'fr': ('Monsieur', 'Madame'), 'en': ('Mr', 'Ms'), 'de': ('Herr', 'Frau'),
          'it': ('Signor', 'Signora'), 'es': ('Señor', 'Señora')}
WORDS = {
    'fr': dict(dear='Bonjour', letter='Nous accusons réception de votre demande du {date}. Vous pouvez joindre {who} au {phone} ou par {mail}. Le remboursement sera versé sur le compte {iban}.',
               bye='Cordialement,', cv='Curriculum vitae', born='Né le {date} à {city}', exp='Expérience : chargé de clientèle, puis responsable d’agence.',
               invoice='Facture', client='Client', amount='Montant', hr='Dossier du personnel',
               cols=['Nom', 'Courriel', 'Téléphone', 'IBAN', 'Date de naissance'], clients='Liste des clients', deck='Réunion d’équipe',
               agenda='Ordre du jour présenté par {who}, joignable au {phone}.'),
    'en': dict(dear='Dear', letter='We acknowledge receipt of your request of {date}. You can reach {who} on {phone} or at {mail}. The refund will be paid into account {iban}.',
               bye='Yours sincerely,', cv='Curriculum vitae', born='Born on {date} in {city}', exp='Experience: account manager, then branch manager.',
               invoice='Invoice', client='Customer', amount='Amount', hr='Personnel record',
               cols=['Name', 'Email', 'Phone', 'IBAN', 'Date of birth'], clients='Customer list', deck='Team meeting',
               agenda='Agenda presented by {who}, reachable on {phone}.'),
    'de': dict(dear='Sehr geehrte Damen und Herren,', letter='Wir bestätigen den Eingang Ihres Antrags vom {date}. Sie erreichen {who} unter {phone} oder per {mail}. Die Erstattung erfolgt auf das Konto {iban}.',
               bye='Mit freundlichen Grüßen', cv='Lebenslauf', born='Geboren am {date} in {city}', exp='Berufserfahrung: Kundenberater, danach Filialleiter.',
               invoice='Rechnung', client='Kunde', amount='Betrag', hr='Personalakte',
               cols=['Name', 'E-Mail', 'Telefon', 'IBAN', 'Geburtsdatum'], clients='Kundenliste', deck='Teambesprechung',
               agenda='Tagesordnung vorgestellt von {who}, erreichbar unter {phone}.'),
    'it': dict(dear='Gentile', letter='Confermiamo la ricezione della sua richiesta del {date}. Può contattare {who} al {phone} o all’indirizzo {mail}. Il rimborso sarà versato sul conto {iban}.',
               bye='Cordiali saluti,', cv='Curriculum vitae', born='Nato il {date} a {city}', exp='Esperienza: consulente clienti, poi direttore di filiale.',
               invoice='Fattura', client='Cliente', amount='Importo', hr='Fascicolo del personale',
               cols=['Nome', 'Email', 'Telefono', 'IBAN', 'Data di nascita'], clients='Elenco clienti', deck='Riunione di gruppo',
               agenda='Ordine del giorno presentato da {who}, raggiungibile al {phone}.'),
    'es': dict(dear='Estimado', letter='Acusamos recibo de su solicitud del {date}. Puede contactar con {who} en el {phone} o en {mail}. El reembolso se abonará en la cuenta {iban}.',
               bye='Atentamente,', cv='Currículum vítae', born='Nacido el {date} en {city}', exp='Experiencia: gestor de clientes, después director de sucursal.',
               invoice='Factura', client='Cliente', amount='Importe', hr='Expediente del personal',
               cols=['Nombre', 'Correo electrónico', 'Teléfono', 'IBAN', 'Fecha de nacimiento'], clients='Lista de clientes', deck='Reunión de equipo',
               agenda='Orden del día presentado por {who}, localizable en el {phone}.'),
}


def iban(rng, country):
    lengths = {'fr': ('FR', 23), 'en': ('GB', 18), 'de': ('DE', 18), 'it': ('IT', 23), 'es': ('ES', 20)}
    code, n = lengths[country]
    if code == 'GB':
        bban = 'NWBK' + ''.join(rng.choice('0123456789') for _ in range(14))
    elif code == 'IT':
        bban = rng.choice('ABCDEFGHJKLMNPRSTUVWXYZ') + ''.join(rng.choice('0123456789') for _ in range(22))
    else:
        bban = ''.join(rng.choice('0123456789') for _ in range(n))
    digits = ''.join(str(int(c, 36)) for c in bban + code + '00')
    check = 98 - int(digits) % 97
    raw = code + '%02d' % check + bban
    return ' '.join(raw[i:i + 4] for i in range(0, len(raw), 4))


def phone(rng, lang):
    d = lambda k: ''.join(rng.choice('0123456789') for _ in range(k))
    return {'fr': '+33 6 %s %s %s %s' % (d(2), d(2), d(2), d(2)), 'en': '+44 7700 900%s' % d(3),
            'de': '+49 151 %s' % d(8), 'it': '+39 347 %s %s' % (d(3), d(4)),
            'es': '+34 612 %s %s' % (d(2), d(2) + ' ' + d(2))}[lang]


def person(rng, lang):
    first, last = PEOPLE[lang]
    f, l = rng.choice(first), rng.choice(last)
    mail = ('%s.%s@%s' % (f, l, rng.choice(['example.org', 'example.net']))).lower()
    for a, b in (('é', 'e'), ('ë', 'e'), ('è', 'e'), ('ä', 'ae'), ('ö', 'oe'), ('ü', 'ue'), ('á', 'a'), ('í', 'i'), ('ñ', 'n'), ('ó', 'o')):
        mail = mail.replace(a, b)
    born = '%02d/%02d/%d' % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(1950, 2000))
    return dict(first=f, last=l, full=f + ' ' + l, mail=mail, phone=phone(rng, lang), iban=iban(rng, lang), born=born)


def p(text):
    return '<text:p>%s</text:p>' % escape(text)


def text_document(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document %s office:mimetype="application/vnd.oasis.opendocument.text">'
            '<office:body><office:text>%s</office:text></office:body></office:document>\n' % (NS, body))


def table(rows):
    out = '<table:table table:name="T"><table:table-column table:number-columns-repeated="%d"/>' % len(rows[0])
    for row in rows:
        out += '<table:table-row>' + ''.join('<table:table-cell><text:p>%s</text:p></table:table-cell>' % escape(c) for c in row) + '</table:table-row>'
    return out + '</table:table>'


def sheet_document(name, title, header, people):
    styles = ('<office:automatic-styles><number:date-style style:name="N1"><number:day number:style="long"/><number:text>/</number:text>'
              '<number:month number:style="long"/><number:text>/</number:text><number:year number:style="long"/></number:date-style>'
              '<style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N1"/>'
              '<style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="5cm"/></style:style>'
              '</office:automatic-styles>')
    cell = lambda t: '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % escape(t)
    rows = '<table:table-row>%s</table:table-row>' % cell(title)
    rows += '<table:table-row>%s</table:table-row>' % ''.join(cell(h) for h in header)
    for who in people:
        dd, mm, yy = who['born'].split('/')
        rows += ('<table:table-row>%s%s%s%s<table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="%s-%s-%s">'
                 '<text:p>%s</text:p></table:table-cell></table:table-row>' % (cell(who['full']), cell(who['mail']), cell(who['phone']),
                                                                                cell(who['iban']), yy, mm, dd, who['born']))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document %s office:mimetype="application/vnd.oasis.opendocument.spreadsheet">%s'
            '<office:body><office:spreadsheet><table:table table:name="%s"><table:table-column table:style-name="co1" '
            'table:number-columns-repeated="5"/>%s</table:table></office:spreadsheet></office:body></office:document>\n'
            % (NS, styles, escape(name, {'"': '&quot;'}), rows))


def slide_document(pages):
    body = ''
    for i, lines in enumerate(pages):
        body += ('<draw:page draw:name="p%d"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="24cm" svg:height="14cm"><draw:text-box>%s'
                 '</draw:text-box></draw:frame></draw:page>' % (i + 1, ''.join(p(line) for line in lines)))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document %s office:mimetype="application/vnd.oasis.opendocument.presentation">'
            '<office:body><office:presentation>%s</office:presentation></office:body></office:document>\n' % (NS, body))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(SEED)
    planted = []
    sources = {'docx': [], 'xlsx': [], 'pptx': []}

    def plant(name, *people_or_values):
        for v in people_or_values:
            if isinstance(v, dict):
                for key in ('full', 'last', 'mail', 'phone', 'iban', 'born'):
                    planted.append((name, v[key]))
            else:
                planted.append((name, v))

    for lang, w in WORDS.items():
        mr, mrs = TITLES[lang]
        a, b = person(rng, lang), person(rng, lang)
        fmt = dict(date=b['born'], who='%s %s' % (mrs, a['full']), phone=a['phone'], mail=a['mail'], iban=b['iban'])
        name = 'letter-%s' % lang
        body = p('%s %s %s,' % (w['dear'], mr, b['full'])) + p(w['letter'].format(**fmt)) + p(w['bye']) + p(a['full'])
        open(os.path.join(folder, name + '.fodt'), 'w').write(text_document(body))
        sources['docx'].append(name)
        plant(name + '.docx', a, b['full'], b['last'], b['iban'], b['born'])

        c = person(rng, lang)
        name = 'cv-%s' % lang
        body = (p(w['cv']) + p(c['full']) + p(w['born'].format(date=c['born'], city=CITIES[lang])) + p(c['mail']) + p(c['phone']) +
                p(w['exp']))
        open(os.path.join(folder, name + '.fodt'), 'w').write(text_document(body))
        sources['docx'].append(name)
        plant(name + '.docx', {k: v for k, v in c.items()})

        d = person(rng, lang)
        name = 'invoice-%s' % lang
        body = (p('%s %d' % (w['invoice'], rng.randint(1000, 9999))) +
                table([[w['client'], '%s %s' % (mr, d['full'])], [w['cols'][1], d['mail']], [w['cols'][3], d['iban']],
                       [w['amount'], '%d,%02d EUR' % (rng.randint(100, 5000), rng.randint(0, 99))]]))
        open(os.path.join(folder, name + '.fodt'), 'w').write(text_document(body))
        sources['docx'].append(name)
        plant(name + '.docx', d['full'], d['last'], d['mail'], d['iban'])

        e = person(rng, lang)
        name = 'hr-%s' % lang
        open(os.path.join(folder, name + '.fods'), 'w').write(sheet_document(e['full'], w['hr'], w['cols'], [e]))
        sources['xlsx'].append(name)
        plant(name + '.xlsx', e)

        group = [person(rng, lang) for _ in range(4)]
        name = 'clients-%s' % lang
        open(os.path.join(folder, name + '.fods'), 'w').write(sheet_document(w['clients'], w['clients'], w['cols'], group))
        sources['xlsx'].append(name)
        plant(name + '.xlsx', *group)

        f, g = person(rng, lang), person(rng, lang)
        name = 'deck-%s' % lang
        pages = [[w['deck'], w['agenda'].format(who='%s %s' % (mrs, f['full']), phone=f['phone'])],
                 [w['cols'][0] + ' : ' + g['full'], w['cols'][1] + ' : ' + g['mail'], w['cols'][3] + ' : ' + g['iban']]]
        open(os.path.join(folder, name + '.fodp'), 'w').write(slide_document(pages))
        sources['pptx'].append(name)
        plant(name + '.pptx', f['full'], f['last'], f['phone'], g['full'], g['last'], g['mail'], g['iban'])

    profile = 'file://' + os.path.join(os.path.abspath(folder), 'lo-profile')
    extension = {'docx': 'fodt', 'xlsx': 'fods', 'pptx': 'fodp'}
    for target, names in sources.items():
        files = [os.path.join(folder, n + '.' + extension[target]) for n in names]
        subprocess.run(['soffice', '-env:UserInstallation=' + profile, '--headless', '--norestore', '--convert-to', target,
                        '--outdir', folder] + files, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(folder, 'planted.txt'), 'w') as out:
        for name, value in planted:
            out.write('%s\t%s\n' % (name, value))


if __name__ == '__main__':
    main()
