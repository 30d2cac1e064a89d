#!/usr/bin/python3
"""Writes organisation_evaluation.txt, the evaluation set of the organisation
recognizers: letters, invoices, contracts and minutes in French, English,
German, Italian and Spanish. Every organisation mention is written between
"{{" and "}}", a firm in no list between "{{*" and "}}"; documents are separated by a line "%%" and open with a line
"# language kind". Persons, streets, towns, dates and amounts stand around
the organisations so that false organisations can be counted as well.

Half of the mentions are firms made up here (syllable names and surnames
with a legal form, a partner word, an activity word or a head noun), which
no list holds; the others are listed names (only those of the
known_organisations list are used) and public bodies.

The set is kept apart from the examples the recognizers were written
against: its seed and its name pools are its own.

Run:  /usr/bin/python3 tests/engine/detect/organisations/gen_organisation_evaluation.py
(deterministic: a fixed seed).
"""

import os
import random
import re

random.seed(77120931)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
OUT = os.path.join(ROOT, "bench", "data", "organisation_evaluation.txt")
LIST = os.path.join(ROOT, "engine", "detect", "lists", "generated_known_organisations.cpp")


def fold(s):
    table = str.maketrans("àâäáãéèêëíìîïóòôöõúùûüçñ", "aaaaaeeeeiiiiooooouuuucn")
    return s.lower().translate(table)


with open(LIST, encoding="utf-8") as f:
    listed = set()
    for piece in re.findall(r'"([^"]*)"', f.read()):
        listed.update(p for p in piece.split("|") if p)

KNOWN = {
    "fr": ["Airbus", "Danone", "Société Générale", "Renault", "Carrefour", "Michelin", "SNCF", "La Poste",
           "Orange", "L'Oréal"],
    "en": ["Barclays", "Tesco", "Airbus", "Allianz", "Bayer"],
    "de": ["Allianz", "Bayer", "BASF", "Lufthansa", "Deutsche Telekom"],
    "it": ["Enel", "Fiat", "UniCredit", "Intesa Sanpaolo", "Generali", "Eni", "Ferrovie dello Stato"],
    "es": ["Telefónica", "Banco Santander", "Iberdrola", "Mapfre", "Inditex", "BBVA"],
}
for lang in KNOWN:
    KNOWN[lang] = [k for k in KNOWN[lang] if fold(k) in listed]

BODIES = {
    "fr": ["CAF de {city}", "CPAM de {city}", "Tribunal de commerce de {city}", "Préfecture de {city}",
           "Mairie de {city}", "URSSAF", "Pôle emploi", "Conseil départemental du Nord"],
    "en": ["{city} Borough Council", "{city} Crown Court", "{city} City Council", "St {saint}'s Hospital"],
    "de": ["Finanzamt {city}", "Amtsgericht {city}", "Jobcenter {city}"],
    "it": ["Comune di {city}", "Tribunale di {city}", "Agenzia delle Entrate"],
    "es": ["Ayuntamiento de {city}", "Juzgado de {city}", "Agencia Tributaria"],
}
CITIES = {
    "fr": ["Lyon", "Nantes", "Rennes", "Dijon", "Tours", "Angers"],
    "en": ["Camden", "Leeds", "Bristol", "Norwich", "Exeter"],
    "de": ["Köln", "Bremen", "Kassel", "Ulm"],
    "it": ["Torino", "Bari", "Verona", "Parma"],
    "es": ["Sevilla", "Murcia", "Vigo", "Málaga"],
}
SAINTS = ["Mary", "Luke", "Anne", "George"]

SYLLABLES = ["va", "lo", "ri", "zan", "mer", "to", "bex", "du", "ka", "sil", "mo", "ren", "ta", "vi", "quor",
             "nel", "bri", "sa", "dor", "fen"]
SURNAMES = {
    "fr": ["Lemarchal", "Brossard", "Taillefer", "Quenneville", "Morvillier", "Castagnet", "Rouvière"],
    "en": ["Harwick", "Pemberton", "Ashdown", "Calloway", "Thornbury", "Wexley"],
    "de": ["Brandtner", "Kessler", "Hausmann", "Pfeiffer", "Ostermann", "Lindqvist"],
    "it": ["Ferrandi", "Castellucci", "Bordoni", "Gualtieri", "Menegatti"],
    "es": ["Olmedo", "Carrasquilla", "Villaverde", "Arguelles", "Montoya"],
}
ACTIVITY = {
    "fr": ["Immobilier", "Transports", "Menuiserie", "Conseil", "Plomberie"],
    "en": ["Logistics", "Consulting", "Engineering", "Builders"],
    "de": ["Bau", "Logistik", "Elektrotechnik"],
    "it": ["Costruzioni", "Trasporti", "Impianti"],
    "es": ["Construcciones", "Transportes", "Talleres"],
}
FORMS = {"fr": ["SARL", "SAS", "SA", "EURL"], "en": ["Ltd", "Limited", "LLP", "plc"],
         "de": ["GmbH", "AG", "KG"], "it": ["S.r.l.", "S.p.A.", "SRL"], "es": ["S.L.", "S.A."]}
HEADS = {"fr": ["Cabinet", "Société", "Groupe", "Atelier"], "en": ["Group"], "de": ["Gruppe"],
         "it": ["Studio", "Gruppo"], "es": ["Grupo"]}
PARTNERS = {"fr": ["& Fils", "et Associés", "& Cie"], "en": ["& Sons", "& Partners"], "de": ["& Co"],
            "it": ["& Figli", "& C."], "es": ["e Hijos", "y Asociados"]}

FIRST = {"fr": ["Claire", "Julien", "Sophie", "Mathieu"], "en": ["Emily", "James", "Oliver", "Grace"],
         "de": ["Anna", "Jonas", "Lena", "Felix"], "it": ["Giulia", "Marco", "Chiara", "Luca"],
         "es": ["Lucía", "Javier", "Elena", "Pablo"]}
LAST = {"fr": ["Dubois", "Lefort", "Marchand"], "en": ["Hughes", "Turner", "Walsh"],
        "de": ["Becker", "Wagner", "Krüger"], "it": ["Rinaldi", "Esposito", "Galli"],
        "es": ["García", "Navarro", "Ortega"]}
STREETS = {"fr": "{n} rue des Tilleuls, {city}", "en": "{n} Mill Lane, {city}", "de": "Lindenstraße {n}, {city}",
           "it": "Via Garibaldi {n}, {city}", "es": "Calle Mayor {n}, {city}"}


def made_up_name():
    return "".join(random.choice(SYLLABLES) for _ in range(random.randint(2, 3))).capitalize()


def unlisted_firm(lang):
    name = made_up_name() if random.random() < 0.5 else random.choice(SURNAMES[lang])
    shape = random.random()
    if shape < 0.35:
        return f"{name} {random.choice(FORMS[lang])}"
    if shape < 0.55:
        return f"{name} {random.choice(ACTIVITY[lang])} {random.choice(FORMS[lang])}"
    if shape < 0.7:
        return f"{random.choice(HEADS[lang])} {name}"
    if shape < 0.85:
        return f"{name} {random.choice(PARTNERS[lang])}"
    if lang == "fr" and random.random() < 0.5:
        return f"SAS {name.upper()}"
    return f"{name} {random.choice(ACTIVITY[lang])}"


def listed_or_body(lang):
    if random.random() < 0.5 and KNOWN[lang]:
        return random.choice(KNOWN[lang])
    body = random.choice(BODIES[lang])
    return body.format(city=random.choice(CITIES[lang]), saint=random.choice(SAINTS))


def org(lang):
    # A firm in no list is marked "{{*...}}".
    if random.random() < 0.5:
        return "{{*" + unlisted_firm(lang) + "}}"
    return "{{" + listed_or_body(lang) + "}}"


def person(lang):
    return f"{random.choice(FIRST[lang])} {random.choice(LAST[lang])}"


def address(lang):
    return STREETS[lang].format(n=random.randint(2, 98), city=random.choice(CITIES[lang]))


def date():
    return f"{random.randint(1, 28):02d}/{random.randint(1, 12):02d}/20{random.randint(19, 25)}"


SENTENCES = {
    "fr": {
        "letter": ["Madame, Monsieur,", "Nous avons bien reçu le courrier de {o} daté du {d}.",
                   "{p} vous contactera au nom de {o} pour convenir d'un rendez-vous.",
                   "Veuillez adresser votre réponse à {o}, {a}.", "Cordialement, {p}"],
        "invoice": ["Facture n° {num} émise par {o}.", "Client : {o}, {a}.",
                    "Montant dû : {amount} euros, à régler avant le {d}.", "Contact : {p}."],
        "contract": ["Entre {o}, ci-après le prestataire, et {o}, ci-après le client.",
                     "Le présent contrat prend effet le {d}.", "Signé à {city} par {p} pour le compte de {o}."],
        "minutes": ["Compte rendu de la réunion du {d}.", "Présents : {p}, {p} ({o}).",
                    "Le représentant de {o} présente le budget.", "{p} rappelle la demande de {o}."],
    },
    "en": {
        "letter": ["Dear Sir or Madam,", "We have received the letter from {o} dated {d}.",
                   "{p} will contact you on behalf of {o}.", "Please reply to {o}, {a}.", "Yours faithfully, {p}"],
        "invoice": ["Invoice {num} issued by {o}.", "Bill to: {o}, {a}.", "Amount due: {amount} GBP by {d}.",
                    "Contact: {p}."],
        "contract": ["This agreement is made between {o} and {o}.", "It takes effect on {d}.",
                     "Signed in {city} by {p} for {o}."],
        "minutes": ["Minutes of the meeting held on {d}.", "Present: {p}, {p} ({o}).",
                    "The representative of {o} presented the budget.", "{p} noted the request from {o}."],
    },
    "de": {
        "letter": ["Sehr geehrte Damen und Herren,", "wir haben das Schreiben der {o} vom {d} erhalten.",
                   "{p} wird Sie im Auftrag der {o} kontaktieren.", "Bitte antworten Sie an {o}, {a}.",
                   "Mit freundlichen Grüßen, {p}"],
        "invoice": ["Rechnung Nr. {num} von {o}.", "Kunde: {o}, {a}.", "Betrag: {amount} EUR, fällig am {d}.",
                    "Ansprechpartner: {p}."],
        "contract": ["Vertrag zwischen {o} und {o}.", "Der Vertrag beginnt am {d}.",
                     "Unterzeichnet in {city} von {p} für {o}."],
        "minutes": ["Protokoll der Sitzung vom {d}.", "Anwesend: {p}, {p} ({o}).",
                    "Der Vertreter von {o} stellt den Haushalt vor.", "{p} erinnert an die Anfrage von {o}."],
    },
    "it": {
        "letter": ["Gentile cliente,", "abbiamo ricevuto la lettera di {o} del {d}.",
                   "{p} la contatterà per conto di {o}.", "La preghiamo di rispondere a {o}, {a}.",
                   "Cordiali saluti, {p}"],
        "invoice": ["Fattura n. {num} emessa da {o}.", "Cliente: {o}, {a}.", "Importo: {amount} euro entro il {d}.",
                    "Referente: {p}."],
        "contract": ["Contratto tra {o} e {o}.", "Il contratto decorre dal {d}.",
                     "Firmato a {city} da {p} per conto di {o}."],
        "minutes": ["Verbale della riunione del {d}.", "Presenti: {p}, {p} ({o}).",
                    "Il rappresentante di {o} presenta il bilancio.", "{p} ricorda la richiesta di {o}."],
    },
    "es": {
        "letter": ["Estimado señor:", "Hemos recibido la carta de {o} del {d}.",
                   "{p} se pondrá en contacto con usted en nombre de {o}.", "Responda a {o}, {a}.",
                   "Atentamente, {p}"],
        "invoice": ["Factura n.º {num} emitida por {o}.", "Cliente: {o}, {a}.",
                    "Importe: {amount} euros antes del {d}.", "Contacto: {p}."],
        "contract": ["Contrato entre {o} y {o}.", "El contrato entra en vigor el {d}.",
                     "Firmado en {city} por {p} en nombre de {o}."],
        "minutes": ["Acta de la reunión del {d}.", "Asistentes: {p}, {p} ({o}).",
                    "El representante de {o} presenta el presupuesto.", "{p} recuerda la solicitud de {o}."],
    },
}


def fill(template, lang):
    out = ""
    for piece in re.split(r"(\{[a-z]+\})", template):
        if piece == "{o}":
            out += org(lang)
        elif piece == "{p}":
            out += person(lang)
        elif piece == "{a}":
            out += address(lang)
        elif piece == "{d}":
            out += date()
        elif piece == "{city}":
            out += random.choice(CITIES[lang])
        elif piece == "{num}":
            out += str(random.randint(1000, 99999))
        elif piece == "{amount}":
            out += f"{random.randint(100, 9000)},{random.randint(0, 99):02d}"
        else:
            out += piece
    return out


def main():
    docs = []
    mentions = 0
    unlisted = 0
    while mentions < 660:
        lang = random.choice(list(SENTENCES))
        kind = random.choice(list(SENTENCES[lang]))
        lines = [fill(t, lang) for t in SENTENCES[lang][kind]]
        text = "\n".join(lines)
        mentions += text.count("{{")
        unlisted += text.count("{{*")
        docs.append(f"# {lang} {kind}\n{text}\n")
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("# GENERATED BY tests/engine/detect/organisations/gen_organisation_evaluation.py. DO NOT EDIT.\n")
        f.write("%%\n".join(docs))
    print(f"{len(docs)} documents, {mentions} organisation mentions ({unlisted} in no list) -> {OUT}")


main()
