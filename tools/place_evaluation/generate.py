#!/usr/bin/python3
"""Writes tests/engine/detect/places/place_evaluation.txt, the evaluation set
of the address and place recognizers: postal addresses in French, British,
American, German, Austrian, Swiss, Italian and Spanish forms (on one line and
over two lines), towns after residence cues and at the head of dated letter
lines, and sentences without any place whose words are town homonyms (first
names, ordinary words) or numbers that look like postcodes.

Each record is one line: a case label, a tab, and the text with its expected
places marked "{A|...}" (ADDRESS) or "{L|...}" (LOCATION); a line break inside
a text is written "\\n". The street names, towns and sentence frames are this
script's own: none is taken from the recognizers' unit tests, so the set
stays apart from the cases the rules were written against.

Run:  /usr/bin/python3 tools/place_evaluation/generate.py
(deterministic: a fixed seed).
"""

import os
import random

random.seed(7719)

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "engine", "detect", "places",
                   "place_evaluation.txt")

FR_TYPES = ["rue", "avenue", "boulevard", "impasse", "allée", "chemin", "place", "quai", "route", "cours"]
FR_NAMES = ["des Tilleuls", "Victor Basch", "de la Paix", "Anatole France", "du Maréchal Foch",
            "Carnot", "des Écoles", "de la Liberté", "Paul Bert", "du Moulin Vert", "des Acacias",
            "Émile Zola", "de Verdun", "Jules Ferry", "des Peupliers", "Marcel Pagnol", "de Strasbourg",
            "Lamartine", "des Cerisiers", "Louis Pasteur", "de Bretagne", "Condorcet", "des Glycines"]
FR_TOWNS = [("Lyon", "69002"), ("Bordeaux", "33800"), ("Grenoble", "38100"), ("Rennes", "35200"),
            ("Dijon", "21000"), ("Angers", "49100"), ("Nancy", "54000"), ("Valence", "26000"),
            ("Albert", "80300"), ("Nice", "06100"), ("Lourdes", "65100"), ("Aix-en-Provence", "13090"),
            ("Le Havre", "76610"), ("La Rochelle", "17000"), ("Montpellier", "34070"), ("Strasbourg", "67100"),
            ("Metz", "57050"), ("Brest", "29200"), ("Quimper", "29000"), ("Colmar", "68000"),
            ("Annecy", "74000"), ("Besançon", "25000"), ("Limoges", "87100"), ("Poitiers", "86000"),
            ("Chartres", "28000"), ("Laval", "53000"), ("Auxerre", "89000"), ("Villeurbanne", "69100"),
            ("Clermont-Ferrand", "63000"), ("Le Mans", "72100"), ("Toulouse", "31400"), ("Lille", "59800"),
            ("Marseille", "13008"), ("Nantes", "44100"), ("Perpignan", "66000"), ("Avignon", "84000"),
            ("Florence", "42320"), ("Roanne", "42300"), ("Vannes", "56000"), ("Lorient", "56100")]

DE_STREETS = ["Goethestraße", "Lindenallee", "Bahnhofstraße", "Schillerweg", "Kirchgasse", "Rosenweg",
              "Mozartplatz", "Schlossallee", "Hauptstraße", "Birkenweg", "Friedrichstraße", "Gartenstraße",
              "Marktplatz", "Uhlandstraße", "Eichendorffweg", "Kastanienallee", "Mühlgasse"]
DE_TWO_WORD = ["Berliner Straße", "Hamburger Allee", "Kölner Straße", "Münchner Platz", "Alte Gasse"]
DE_TOWNS = [("Berlin", "10117"), ("München", "80333"), ("Köln", "50668"), ("Hamburg", "20097"),
            ("Stuttgart", "70174"), ("Dresden", "01069"), ("Leipzig", "04103"), ("Nürnberg", "90403"),
            ("Bremen", "28199"), ("Hannover", "30161"), ("Bonn", "53113"), ("Heidelberg", "69115"),
            ("Regensburg", "93049"), ("Emden", "26721"), ("Kassel", "34117"), ("Mainz", "55116"),
            ("Würzburg", "97070"), ("Augsburg", "86150"), ("Erfurt", "99084"), ("Rostock", "18055")]
AT_CH_TOWNS = [("Wien", "1010"), ("Graz", "8010"), ("Linz", "4020"), ("Salzburg", "5020"),
               ("Zürich", "8004"), ("Bern", "3011"), ("Basel", "4051"), ("Luzern", "6003"), ("Lausanne", "1003")]

IT_PREFIXES = ["via", "viale", "piazza", "corso", "largo", "vicolo", "Via", "Viale", "Piazza", "Corso"]
IT_NAMES = ["Mazzini", "Cavour", "Manzoni", "Verdi", "dei Mille", "Vittorio Veneto", "della Repubblica",
            "San Francesco", "Matteotti", "Gramsci", "Dante Alighieri", "Carducci", "Marconi", "Leopardi",
            "della Libertà", "Cesare Battisti", "Oberdan", "Nazionale"]
IT_TOWNS = [("Milano", "20122"), ("Torino", "10123"), ("Bologna", "40125"), ("Firenze", "50123"),
            ("Napoli", "80133"), ("Genova", "16121"), ("Verona", "37121"), ("Padova", "35122"),
            ("Bari", "70121"), ("Palermo", "90133"), ("Parma", "43121"), ("Modena", "41121"),
            ("Pisa", "56125"), ("Siena", "53100"), ("Trento", "38122"), ("Brescia", "25121"),
            ("Bergamo", "24122"), ("Lecce", "73100"), ("Cagliari", "09124"), ("Perugia", "06121"),
            ("Prato", "59100"), ("Asti", "14100"), ("Terni", "05100"), ("Ancona", "60121")]
IT_PROVINCES = ["MI", "TO", "BO", "FI", "NA", "GE", "VR", "PD", "BA", "PA"]

ES_PREFIXES = ["Calle", "Avenida", "Plaza", "Paseo", "Camino", "Ronda", "calle", "avenida", "C/"]
ES_NAMES = ["Mayor", "del Prado", "de Goya", "Serrano", "de la Castellana", "Real", "San Vicente",
            "de Cervantes", "de Colón", "Princesa", "de la Constitución", "Alfonso XIII", "del Carmen",
            "de Andalucía", "Velázquez", "Sagasta", "de los Reyes"]
ES_TOWNS = [("Madrid", "28004"), ("Barcelona", "08010"), ("Valencia", "46002"), ("Sevilla", "41004"),
            ("Zaragoza", "50001"), ("Málaga", "29005"), ("Bilbao", "48001"), ("Granada", "18009"),
            ("Córdoba", "14003"), ("Alicante", "03002"), ("Salamanca", "37002"), ("Toledo", "45001"),
            ("Burgos", "09003"), ("León", "24003"), ("Murcia", "30004"), ("Oviedo", "33003"),
            ("Santander", "39002"), ("Pamplona", "31002"), ("Vigo", "36201"), ("Cádiz", "11005")]
ES_DESIGNATORS = ["", "", ", 2º A", ", 3º izda.", ", bajo", ", 1º dcha.", ", 4º B"]

UK_TYPES = ["Street", "Road", "Lane", "Avenue", "Close", "Drive", "Gardens", "Way", "Crescent", "Terrace"]
UK_NAMES = ["Baker", "Church", "Station", "Victoria", "Mill", "Oak", "King Edward", "Elmwood", "Albion",
            "Grove Park", "Orchard", "Windsor", "Riverside", "Cromwell", "Beech"]
UK_TOWNS = [("London", "SW1A 1AA"), ("Manchester", "M1 1AE"), ("Leeds", "LS1 4DY"), ("Bristol", "BS1 5TR"),
            ("Oxford", "OX1 2JD"), ("Cambridge", "CB2 1TN"), ("York", "YO1 7HH"), ("Liverpool", "L1 8JQ"),
            ("Sheffield", "S1 2HE"), ("Glasgow", "G1 1XQ"), ("Edinburgh", "EH1 1YZ"), ("Cardiff", "CF10 1EP"),
            ("Exeter", "EX1 1HS"), ("Norwich", "NR2 1TF"), ("Preston", "PR1 2HE"), ("Chester", "CH1 2HN"),
            ("Bath", "BA1 1LZ"), ("Reading", "RG1 1AA")]

US_TYPES = ["Street", "Avenue", "Road", "Drive", "Lane", "Court", "Boulevard", "Way"]
US_NAMES = ["Maple", "Elm", "Washington", "Lincoln", "Cedar", "Pine", "Sunset", "Jefferson", "Walnut",
            "Highland", "Franklin", "Madison", "Lakeview", "Chestnut"]
US_TOWNS = [("Springfield", "IL", "62701"), ("Portland", "OR", "97204"), ("Austin", "TX", "78701"),
            ("Denver", "CO", "80202"), ("Boston", "MA", "02110"), ("Seattle", "WA", "98101"),
            ("Phoenix", "AZ", "85004"), ("Madison", "WI", "53703"), ("Columbus", "OH", "43215"),
            ("Orlando", "FL", "32801"), ("Albany", "NY", "12207"), ("Dallas", "TX", "75201"),
            ("Tampa", "FL", "33602"), ("Eugene", "OR", "97401"), ("Jackson", "MS", "39201"),
            ("Charlotte", "NC", "28202"), ("Aurora", "CO", "80012"), ("Florence", "AL", "35630")]

PEOPLE = ["Claire Dumas", "Marc Lefèvre", "Anna Bauer", "Paolo Ricci", "Lucía Gómez", "James Walker",
          "Emily Carter", "Jonas Weber", "Giulia Conti", "Hugo Marchand"]


def A(text):
    return "{A|" + text + "}"


def L(text):
    return "{L|" + text + "}"


def number():
    return str(random.choice([random.randint(1, 9), random.randint(10, 99), random.randint(100, 250)]))


def french_address():
    street = A(number() + random.choice(["", "", "", " bis"]) + " " + random.choice(FR_TYPES) + " " +
               random.choice(FR_NAMES))
    town, code = random.choice(FR_TOWNS)
    place = L(code + " " + town)
    who = random.choice(PEOPLE)
    form = random.randrange(4)
    if form == 0:
        return "fr-line", "Adresse : " + street + ", " + place
    if form == 1:
        return "fr-lines", who + "\\n" + street + "\\n" + place + "\\nFrance"
    if form == 2:
        return "fr-line", "Merci d'envoyer le colis au " + street + ", " + place + " avant lundi."
    return "fr-lines", "Domicile :\\n" + street + "\\n" + place


def german_address():
    if random.random() < 0.25:
        street = A(random.choice(DE_TWO_WORD) + " " + number())
    else:
        street = A(random.choice(DE_STREETS) + " " + number() + random.choice(["", "", "a", "b"]))
    if random.random() < 0.25:
        town, code = random.choice(AT_CH_TOWNS)
        return "de-at-ch-lines", random.choice(PEOPLE) + "\\n" + street + "\\n" + L(code + " " + town)
    town, code = random.choice(DE_TOWNS)
    if random.random() < 0.5:
        return "de-line", "Anschrift: " + street + ", " + L(code + " " + town)
    return "de-lines", random.choice(PEOPLE) + "\\n" + street + "\\n" + L(code + " " + town)


def italian_address():
    street = A(random.choice(IT_PREFIXES) + " " + random.choice(IT_NAMES) + " " + number())
    town, code = random.choice(IT_TOWNS)
    form = random.randrange(3)
    if form == 0:
        return "it-line", "Indirizzo: " + street + ", " + L(code + " " + town)
    if form == 1:
        return "it-lines", random.choice(PEOPLE) + "\\n" + street + "\\n" + L(code + " " + town) + " (" + \
            random.choice(IT_PROVINCES) + ")"
    return "it-line", "Spedire a " + street + ", " + L(code + " " + town) + " entro venerdì."


def spanish_address():
    prefix = random.choice(ES_PREFIXES)
    street = A(prefix + " " + random.choice(ES_NAMES) + " " + number() + random.choice(ES_DESIGNATORS))
    town, code = random.choice(ES_TOWNS)
    if random.random() < 0.5:
        return "es-line", "Dirección: " + street + ", " + L(code + " " + town)
    return "es-lines", random.choice(PEOPLE) + "\\n" + street + "\\n" + L(code + " " + town) + "\\nEspaña"


def british_address():
    street = A(number() + " " + random.choice(UK_NAMES) + " " + random.choice(UK_TYPES))
    town, code = random.choice(UK_TOWNS)
    if random.random() < 0.5:
        return "uk-lines", random.choice(PEOPLE) + "\\n" + street + "\\n" + L(town + " " + code)
    return "uk-line", "Please write to " + street + ", " + L(town + " " + code) + "."


def american_address():
    street = A(number() + " " + random.choice(US_NAMES) + " " + random.choice(US_TYPES))
    town, state, code = random.choice(US_TOWNS)
    if random.random() < 0.3:
        code += "-" + str(random.randint(1000, 9999))
    if random.random() < 0.5:
        return "us-line", "Mail it to " + street + ", " + L(town) + ", " + state + " " + L(code) + "."
    return "us-lines", random.choice(PEOPLE) + "\\n" + street + "\\n" + L(town) + ", " + state + " " + L(code)


ALL_TOWNS = [t for t, _ in FR_TOWNS]

RESIDENCE_FRAMES = [
    ("fr", "Mme {p}, née à {t} en 1975, demeure ici."),
    ("fr", "M. {p}, domicilié à {t}, déclare ce qui suit."),
    ("fr", "L'intéressée habite {t} depuis dix ans."),
    ("fr", "Il est originaire de {t}."),
    ("it", "Il signor {p}, nato a {t} nel 1980."),
    ("it", "La ditta, residente a {t}, comunica quanto segue."),
    ("es", "D. {p}, nacido en {t} en 1968."),
    ("es", "Con domicilio en {t} desde 2001."),
    ("de", "Herr {p}, geboren in {t}, erklärt Folgendes."),
    ("de", "Frau {p}, wohnhaft in {t}."),
    ("en", "Mr {p} was born in {t} in 1979."),
    ("en", "She lives in {t} with her family."),
]

DATE_FRAMES = [
    ("fr", "{t}, le {d} mars 2024\\nMadame, Monsieur,"),
    ("de", "{t}, den {d}. März 2024\\nSehr geehrte Damen und Herren,"),
    ("it", "{t}, {d} marzo 2024\\nGentile cliente,"),
    ("es", "{t}, {d} de marzo de 2024\\nEstimado cliente:"),
    ("it", "{t}, li {d}/03/2024\\nOggetto: contratto"),
]

TOWNS_BY_LANGUAGE = {
    "fr": [t for t, _ in FR_TOWNS],
    "de": [t for t, _ in DE_TOWNS] + [t for t, _ in AT_CH_TOWNS],
    "it": [t for t, _ in IT_TOWNS],
    "es": [t for t, _ in ES_TOWNS],
    "en": [t for t, _ in UK_TOWNS] + [t for t, *_ in US_TOWNS],
}


def town_record():
    if random.random() < 0.6:
        language, frame = random.choice(RESIDENCE_FRAMES)
        label = "town-residence-" + language
    else:
        language, frame = random.choice(DATE_FRAMES)
        label = "town-date-" + language
    town = random.choice(TOWNS_BY_LANGUAGE[language])
    return label, frame.format(p=random.choice(PEOPLE), t=L(town), d=random.randint(1, 28))


# Sentences without a place: homonyms of towns, postcode-like numbers, street
# words used in passing.
NEGATIVES = [
    "Florence a envoyé le dossier hier soir.",
    "Nancy viendra à la réunion de jeudi.",
    "Orange a augmenté ses tarifs de 12 %.",
    "Reading the report took 3 hours.",
    "Le montant de 12500 euros sera versé en 2024.",
    "Essen ist um 12 Uhr fertig.",
    "Les Tours de Notre-Dame ouvrent à 9 h.",
    "Charlotte et Eugene ont signé le 12 mai.",
    "Bath salts cost 5 pounds at the shop.",
    "Jackson called about invoice 48213.",
    "Albert a présenté le chapitre 2020 Conclusions.",
    "Aurora ha chiamato alle 10.",
    "León llega el lunes a las 9.",
    "The road was closed for 2 hours.",
    "La route est longue de 35000 km.",
    "Il a marché dans la rue pendant 20 minutes.",
    "Die Straße ist 500 Meter lang.",
    "Via email, please send 3 copies.",
    "Madison asked for 25 more pages.",
    "Nice work on ticket 10552, thanks.",
    "Valence et Laval sont des noms de famille ici.",
    "Prato fiorito a 20 minuti di cammino.",
    "Como te decía, son 300 euros.",
    "Plaza Hotel booking 4411 confirmed.",
    "Victoria will join at 9.",
]

HOMONYMS = ["Florence", "Nancy", "Albert", "Charlotte", "Eugene", "Jackson", "Aurora", "Madison", "León",
            "Valence", "Laval", "Victoria", "Lourdes", "Chester", "Preston"]
NEGATIVE_FRAMES = [
    "{n} a appelé au sujet de la facture {k}.",
    "{n} called about order {k} on Monday.",
    "{n} ha confermato la pratica {k}.",
    "{n} hat den Vertrag {k} unterschrieben.",
    "{n} envió la referencia {k} ayer.",
    "Rapport {y} rédigé par {n}.",
    "Le dossier {k} Rapport final de {n}.",
]


def main():
    records = []
    makers = [french_address, german_address, italian_address, spanish_address, british_address,
              american_address]
    for i in range(660):
        records.append(makers[i % len(makers)]())
    for _ in range(420):
        records.append(town_record())
    for text in NEGATIVES:
        records.append(("none", text))
    for _ in range(75):
        records.append(("none", random.choice(NEGATIVE_FRAMES).format(
            n=random.choice(HOMONYMS), k=random.randint(10000, 99999), y=random.randint(1950, 2039))))
    random.shuffle(records)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("# GENERATED BY tools/place_evaluation/generate.py. DO NOT EDIT.\n")
        for label, text in records:
            f.write(label + "\t" + text + "\n")


if __name__ == "__main__":
    main()
