#!/usr/bin/env python3
"""Writes the person evaluation set: letters, forms, signatures, e-mail
closings and tables in French, English, German, Italian and Spanish, with
the values to find marked as {{KIND|value}}, and look-alikes that are no
persons (salutations without names, roles, product and street names).

The set is kept apart from anything the recognizers were tuned on: it is
generated with its own seed, and none of its names go into the word lists.
Run: python3 make_person_evaluation.py > person_evaluation.txt
Records are separated by a line holding only "%%".
"""
import random

SEED = 902614

FIRST = {
    "fr": ["Jean", "Marie", "Pierre", "Sophie", "Nicolas", "Camille", "Julien", "Claire", "Laurent", "Isabelle",
           "François", "Céline", "Mathieu", "Hélène", "Olivier", "Nathalie", "Thierry", "Valérie", "Antoine", "Élodie"],
    "en": ["James", "Mary", "Robert", "Jennifer", "Michael", "Linda", "William", "Elizabeth", "David", "Susan",
           "Richard", "Jessica", "Thomas", "Sarah", "Charles", "Karen", "Daniel", "Nancy", "Matthew", "Emily"],
    "de": ["Hans", "Ursula", "Jürgen", "Sabine", "Klaus", "Monika", "Stefan", "Andrea", "Wolfgang", "Petra",
           "Dieter", "Birgit", "Uwe", "Karin", "Matthias", "Heike", "Günter", "Claudia", "Jörg", "Susanne"],
    "it": ["Giuseppe", "Maria", "Giovanni", "Anna", "Antonio", "Francesca", "Mario", "Giulia", "Luigi", "Chiara",
           "Francesco", "Paola", "Alessandro", "Elena", "Stefano", "Laura", "Roberto", "Silvia", "Andrea", "Federica"],
    "es": ["José", "Carmen", "Antonio", "Lucía", "Manuel", "Isabel", "Javier", "Pilar", "Miguel", "Elena",
           "Francisco", "Dolores", "Alejandro", "Teresa", "Pablo", "Cristina", "Sergio", "Marta", "Raúl", "Rocío"],
}
FAMILY = {
    "fr": ["Lefebvre", "Moreau", "Fournier", "Girard", "Bonnet", "Lambert", "Fontaine", "Rousseau", "Vincent",
           "Muller", "Chevalier", "Garnier", "Faure", "Mercier", "Blanchard", "Guérin", "Boyer", "Gauthier"],
    "en": ["Johnson", "Williams", "Brown", "Davies", "Wilson", "Taylor", "Anderson", "Thompson", "Harris",
           "Robinson", "Walker", "Wright", "Hughes", "Edwards", "Collins", "Stewart", "Morris", "Murphy"],
    "de": ["Schneider", "Fischer", "Weber", "Becker", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter",
           "Klein", "Wolf", "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Hartmann", "Krüger"],
    "it": ["Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Colombo", "Ricci", "Marino", "Greco",
           "Bruno", "Gallo", "Conti", "De Luca", "Mancini", "Costa", "Giordano", "Lombardi"],
    "es": ["García", "Fernández", "González", "Rodríguez", "López", "Martínez", "Sánchez", "Pérez", "Gómez",
           "Martín", "Jiménez", "Ruiz", "Hernández", "Díaz", "Moreno", "Álvarez", "Romero", "Navarro"],
}
SYLLABLES = {
    "fr": (["Ber", "Lau", "Char", "Vil", "Mon", "Gras", "Pel", "Ro", "Du", "Tré"], ["vanel", "dieu", "bault", "lard", "quet", "mier", "zac", "nou"]),
    "en": (["Hol", "Brad", "Whit", "Ash", "Kend", "Thorn", "Pem", "Ald"], ["worth", "bury", "ington", "combe", "ley", "stead", "ridge"]),
    "de": (["Brenn", "Hack", "Stein", "Wal", "Ober", "Kreut", "Lind", "Eich"], ["eisen", "mayr", "bichler", "hofer", "reuther", "bauer", "ecker"]),
    "it": (["Rava", "Capo", "Tor", "Bel", "Cerra", "Mon", "Scar", "Vel"], ["nelli", "grossi", "taro", "vecchio", "lini", "dotti", "zoni"]),
    "es": (["Men", "Echa", "Irri", "Albo", "Zubi", "Carre", "Olmo", "Barra"], ["dizábal", "varría", "goyen", "rnoz", "zarreta", "ño", "gán"]),
}
TITLES = {
    "fr": ["Madame", "Monsieur", "Mme", "M."],
    "en": ["Mr", "Mrs", "Ms"],
    "de": ["Herr", "Frau"],
    "it": ["Sig.", "Sig.ra", "Signora"],
    "es": ["Sr.", "Sra.", "Señora"],
}
NATIONALITY = {
    "fr": ("nationalité : ", ["française", "italienne", "belge", "allemande"]),
    "en": ("Nationality: ", ["British", "Irish", "American", "Canadian"]),
    "de": ("Staatsangehörigkeit: ", ["deutsch", "österreichisch", "schweizerisch"]),
    "it": ("cittadinanza ", ["italiana", "francese", "tedesca"]),
    "es": ("nacionalidad: ", ["española", "mexicana", "argentina"]),
}
GENDER = {
    "fr": ("sexe : ", ["F", "M", "masculin", "féminin"]),
    "en": ("Sex: ", ["F", "M", "male", "female"]),
    "de": ("sex: ", ["F", "M"]),
    "it": ("sesso: ", ["F", "M"]),
    "es": ("sexo: ", ["F", "M"]),
}
PROSE = {
    "fr": ["J'ai rencontré {P} hier au bureau.", "Le dossier a été transmis à {P} ce matin.",
           "Nous avons reçu l'accord de {P} pour la livraison.", "Selon {P}, le contrat sera signé lundi."],
    "en": ["I met {P} yesterday at the office.", "The file was sent to {P} this morning.",
           "We received the approval of {P} for the delivery.", "According to {P}, the contract will be signed."],
    "de": ["Ich habe {P} gestern im Büro getroffen.", "Die Akte wurde heute an {P} geschickt.",
           "Wir haben die Zusage von {P} erhalten.", "Laut {P} wird der Vertrag am Montag unterschrieben."],
    "it": ["Ho incontrato {P} ieri in ufficio.", "La pratica è stata inviata a {P} stamattina.",
           "Abbiamo ricevuto il consenso di {P} per la consegna.", "Secondo {P}, il contratto sarà firmato lunedì."],
    "es": ["Ayer vi a {P} en la oficina.", "El expediente se envió a {P} esta mañana.",
           "Hemos recibido la aprobación de {P} para la entrega.", "Según {P}, el contrato se firmará el lunes."],
}
GREETING = {"fr": "Bonjour", "en": "Dear", "de": "Sehr geehrte", "it": "Gentile", "es": "Estimado"}
CLOSING = {"fr": "Cordialement,", "en": "Best regards,", "de": "Mit freundlichen Grüßen", "it": "Cordiali saluti,",
           "es": "Atentamente,"}
NAME_LABEL = {"fr": "Nom et prénom : ", "en": "Full name: ", "de": "Name: ", "it": "Nome e cognome: ",
              "es": "Nombre: "}
ROLE = {"fr": "Directeur commercial", "en": "Sales Manager", "de": "Vertriebsleiter", "it": "Direttore vendite",
        "es": "Director comercial"}
# Look-alikes that are no persons.
NEGATIVE = {
    "fr": ["Bonjour Madame,", "Le Directeur Général a validé le budget.", "Veuillez installer Microsoft Word sur le poste.",
           "Le Service Client vous répondra.", "La réunion aura lieu Salle Pasteur."],
    "en": ["Dear Sir or Madam,", "The Chief Executive Officer approved the budget.", "Please install Adobe Reader on the laptop.",
           "Customer Service will reply.", "The meeting is in Conference Room B."],
    "de": ["Sehr geehrte Damen und Herren,", "Der Geschäftsführer hat das Budget genehmigt.",
           "Bitte installieren Sie Microsoft Excel.", "Der Kundendienst antwortet Ihnen."],
    "it": ["Gentile Cliente,", "Il Direttore Generale ha approvato il bilancio.", "Installare Google Chrome sul computer.",
           "Il Servizio Clienti risponderà."],
    "es": ["Estimado cliente,", "El Director General aprobó el presupuesto.", "Instale Microsoft Teams en el equipo.",
           "El Servicio de Atención al Cliente responderá."],
}
STREET = {
    "fr": ("habite {S}.", ["rue Victor Hugo", "avenue Jean Jaurès", "boulevard Émile Zola", "place Charles de Gaulle"]),
    "en": ("lives on {S}.", ["Baker Street", "Abbey Road", "Oxford Street"]),
    "de": ("wohnt in der {S}.", ["Goethestraße", "Schillerstraße", "Berliner Allee"]),
    "it": ("abita in {S}.", ["via Giuseppe Garibaldi", "corso Vittorio Emanuele", "piazza Cavour"]),
    "es": ("vive en la {S}.", ["calle Miguel de Cervantes", "avenida Simón Bolívar", "plaza Mayor"]),
}


def mark(kind, value):
    return "{{" + kind + "|" + value + "}}"


def family(r, lang):
    if r.random() < 1 / 3:
        a, b = SYLLABLES[lang]
        return r.choice(a) + r.choice(b)
    return r.choice(FAMILY[lang])


def person(r, lang, capitals=False):
    f = r.choice(FIRST[lang])
    l = family(r, lang)
    if capitals:
        l = l.upper()
    return f, l


def record(r, lang, shape):
    f, l = person(r, lang, capitals=(shape == "form" and r.random() < 0.5))
    p = mark("PERSON", f + " " + l)
    if shape == "letter":
        t = r.choice(TITLES[lang])
        other_f, other_l = person(r, lang)
        lines = [GREETING[lang] + " " + mark("TITLE", t) + " " + mark("PERSON", l) + ",",
                 r.choice(PROSE[lang]).replace("{P}", mark("PERSON", other_f + " " + other_l))]
        if r.random() < 0.4:
            lines.append(r.choice(NEGATIVE[lang]))
        if r.random() < 0.3:
            s_text, streets = STREET[lang]
            lines.append(mark("PERSON", f + " " + l) + " " + s_text.replace("{S}", r.choice(streets)))
        return "\n".join(lines)
    if shape == "form":
        n_cue, n_values = NATIONALITY[lang]
        g_cue, g_values = GENDER[lang]
        return "\n".join([NAME_LABEL[lang] + p,
                          n_cue + mark("NATIONALITY", r.choice(n_values)),
                          g_cue + mark("GENDER", r.choice(g_values))])
    if shape == "signature":
        return "\n".join([CLOSING[lang], p, ROLE[lang]])
    if shape == "mail":
        return "\n".join([r.choice(NEGATIVE[lang]), CLOSING[lang], p])
    # table
    rows = []
    for _ in range(2):
        f2, l2 = person(r, lang)
        rows.append("| " + mark("PERSON", f2 + " " + l2) + " | " + str(r.randint(20, 70)) + " | " +
                    r.choice(["Paris", "London", "Berlin", "Roma", "Madrid"]) + " |")
    return "\n".join(rows)


def main():
    r = random.Random(SEED)
    out = []
    for lang in ["fr", "en", "de", "it", "es"]:
        for shape in ["letter", "form", "signature", "mail", "table"]:
            for _ in range(44):
                out.append(record(r, lang, shape))
        for negative in NEGATIVE[lang]:
            out.append(negative)
    print("\n%%\n".join(out))


if __name__ == "__main__":
    main()
