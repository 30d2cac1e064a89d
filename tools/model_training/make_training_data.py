#!/usr/bin/python3
"""Writes the synthetic labelled texts of the tagger: letters, e-mails, forms,
invoices, contracts, minutes, signatures, CSV/TSV rows and log lines in
French, English, German, Italian and Spanish, with persons, organisations,
user names, street addresses, postcodes and towns, and hard negatives (first
names that are ordinary words, capitalised common words, product names,
identifiers that look like postcodes, headings in capitals, file names with
dotted words and names fused with their tails, decimals and coordinates,
prose of capitalised common words and German nouns, weekdays and months,
civil titles, salutations and formulas with role nouns instead of names,
invented project names, tables with their headers, organisations side by
side, streets named after people written without a number). Sentences whose
slot takes a person, a firm or a town alike keep the place of a word from
telling its kind.

Names come from the engine's first-name list (its French, English, German,
Italian and Spanish blocks), rarer given names that list lacks, invented
given and family names in each language's manner (most family names), the
known organisations of the vocabulary sources (not those named after a
person), and the family names, towns, streets and firm stems below. Each
pool is shuffled with the seed and 20% of it is held out: the training file
uses only 70%, the evaluation file only the held-out 20%, so the
evaluation measures names never seen in training.

Output: one record a line, "lang<TAB>spans<TAB>text", spans as
"begin-end-LABEL" joined by ";" (UTF-8 byte offsets into the text), the text
with backslash, line feed and tab written \\\\, \\n and \\t.

Run: python3 tools/model_training/make_training_data.py --seed 27 --out DIR
(writes DIR/train.tsv, DIR/eval.tsv and DIR/calibration.tsv; the same seed
gives the same bytes). The calibration file draws its names from a tenth of
every pool that training never sees either, so the confidences are fitted
on names the tagger has not learned.
"""
import argparse
import os
import random
import re

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
LANGS = ["fr", "en", "de", "it", "es"]
BLOCKS = {"fr": "French", "en": "English", "de": "German", "it": "Italian", "es": "Spanish"}

FAMILY = {
    "fr": "Martin Bernard Dubois Thomas Robert Richard Petit Durand Leroy Moreau Simon Laurent Lefebvre Michel "
          "Garcia David Bertrand Roux Vincent Fournier Morel Girard André Lefèvre Mercier Dupont Lambert Bonnet "
          "François Martinez Legrand Garnier Faure Rousseau Blanc Guérin Muller Henry Roussel Nicolas Perrin "
          "Morin Mathieu Clément Gauthier Dumont Lopez Fontaine Chevalier Robin Masson Sanchez Gérard Nguyen "
          "Boyer Denis Lemaire Duval Joly Gautier Roger Roche Roy Noël Meyer Lucas Meunier Jean Pérez Marchand "
          "Dufour Blanchard Marie Barbier Brun Dumas Brunet Schmitt Leroux Colin Fernandez Pierre Renard Arnaud "
          "Rolland Caron Aubert Giraud Leclerc Vidal Bourgeois Renaud Lemoine Picard Gaillard Philippe Leclercq "
          "Lacroix Fabre Dupuis Olivier Rodriguez Da~Silva Hubert Louis Charles Guillot Rivière Le~Gall Guillaume "
          "Adam Rey Moulin Gonzalez Berger Lecomte Menard Fleury Deschamps Carpentier Julien Benoit Paris Maillard",
    "en": "Smith Jones Williams Taylor Brown Davies Evans Wilson Thomas Johnson Roberts Robinson Thompson Wright "
          "Walker White Edwards Hughes Green Hall Lewis Harris Clarke Patel Jackson Wood Turner Martin Cooper Hill "
          "Ward Morris Moore Clark Lee King Baker Harrison Morgan Allen James Scott Phillips Watson Davis Parker "
          "Price Bennett Young Griffiths Mitchell Kelly Cook Carter Richardson Bailey Collins Bell Shaw Murphy "
          "Miller Cox Richards Khan Marshall Anderson Simpson Ellis Adams Singh Begum Wilkinson Foster Chapman "
          "Powell Webb Rogers Gray Mason Ali Hunt Hussain Campbell Matthews Owen Palmer Holmes Mills Barnes Knight "
          "Lloyd Butler Russell Barker Fisher Stevens Jenkins Murray Dixon Harvey Graham Pearson Ahmed Fletcher",
    "de": "Müller Schmidt Schneider Fischer Weber Meyer Wagner Becker Schulz Hoffmann Schäfer Koch Bauer Richter "
          "Klein Wolf Schröder Neumann Schwarz Zimmermann Braun Krüger Hofmann Hartmann Lange Schmitt Werner "
          "Schmitz Krause Meier Lehmann Schmid Schulze Maier Köhler Herrmann König Walter Mayer Huber Kaiser Fuchs "
          "Peters Lang Scholz Möller Weiß Jung Hahn Schubert Vogel Friedrich Keller Günther Frank Berger Winkler "
          "Roth Beck Lorenz Baumann Franke Albrecht Schuster Simon Ludwig Böhm Winter Kraus Martin Schumacher "
          "Krämer Vogt Stein Jäger Otto Sommer Groß Seidel Heinrich Brandt Haas Schreiber Graf Schulte Dietrich "
          "Ziegler Kuhn Kühn Pohl Engel Horn Busch Bergmann Thomas Voigt Sauer Arnold Wolff Pfeiffer",
    "it": "Rossi Russo Ferrari Esposito Bianchi Romano Colombo Ricci Marino Greco Bruno Gallo Conti De~Luca "
          "Mancini Costa Giordano Rizzo Lombardi Moretti Barbieri Fontana Santoro Mariani Rinaldi Caruso Ferrara "
          "Galli Martini Leone Longo Gentile Martinelli Vitale Lombardo Serra Coppola De~Santis D'Angelo Marchetti "
          "Parisi Villa Conte Ferraro Ferri Fabbri Bianco Marini Grasso Valentini Messina Sala De~Angelis Gatti "
          "Pellegrini Palumbo Sanna Farina Rizzi Monti Cattaneo Morelli Amato Silvestri Mazza Testa Grassi "
          "Pellegrino Carbone Giuliani Benedetti Barone Rossetti Caputo Montanari Guerra Palmieri Bernardi "
          "Martino Fiore De~Rosa Ferretti Bellini Basile Riva Donati Piras Vitali Battaglia Sartori Neri Costantini",
    "es": "García Rodríguez González Fernández López Martínez Sánchez Pérez Gómez Martín Jiménez Ruiz Hernández "
          "Díaz Moreno Muñoz Álvarez Romero Alonso Gutiérrez Navarro Torres Domínguez Vázquez Ramos Gil Ramírez "
          "Serrano Blanco Molina Morales Suárez Ortega Delgado Castro Ortiz Rubio Marín Sanz Núñez Iglesias "
          "Medina Garrido Cortés Castillo Santos Lozano Guerrero Cano Prieto Méndez Cruz Calvo Gallego Vidal León "
          "Márquez Herrera Peña Flores Cabrera Campos Vega Fuentes Carrasco Diez Caballero Reyes Nieto Aguilar "
          "Pascual Santana Herrero Lorenzo Montero Hidalgo Giménez Ibáñez Ferrer Durán Santiago Benítez Mora "
          "Vicente Vargas Arias Carmona Crespo Román Pastor Soto Sáez Velasco Moya Soler Parra Esteban Bravo",
}
TOWNS = {
    "fr": "Paris Marseille Lyon Toulouse Nice Nantes Montpellier Strasbourg Bordeaux Lille Rennes Reims Toulon "
          "Grenoble Dijon Angers Nîmes Villeurbanne Clermont-Ferrand Le~Mans Aix-en-Provence Brest Tours Amiens "
          "Limoges Annecy Perpignan Besançon Metz Orléans Rouen Mulhouse Caen Nancy Argenteuil Montreuil Roubaix "
          "Tourcoing Avignon Poitiers Pau La~Rochelle Calais Cannes Antibes Colmar Quimper Valence Chambéry "
          "Bayonne Lorient Niort Vannes Troyes Chartres Laval Arles Albi Auxerre Épinal Saint-Malo Mâcon Gap",
    "en": "London Birmingham Manchester Leeds Glasgow Sheffield Bradford Liverpool Edinburgh Bristol Cardiff "
          "Leicester Coventry Nottingham Newcastle Belfast Brighton Hull Plymouth Stoke Wolverhampton Derby "
          "Swansea Southampton Aberdeen Portsmouth York Peterborough Dundee Oxford Cambridge Norwich Exeter Bath "
          "Chester Durham Lancaster Reading Luton Ipswich Boston Chicago Houston Phoenix Denver Seattle Portland "
          "Atlanta Dallas Austin Detroit Memphis Baltimore Milwaukee Albuquerque Tucson Fresno Sacramento",
    "de": "Berlin Hamburg München Köln Frankfurt Stuttgart Düsseldorf Leipzig Dortmund Essen Bremen Dresden "
          "Hannover Nürnberg Duisburg Bochum Wuppertal Bielefeld Bonn Münster Mannheim Karlsruhe Augsburg "
          "Wiesbaden Mönchengladbach Gelsenkirchen Aachen Braunschweig Kiel Chemnitz Halle Magdeburg Freiburg "
          "Krefeld Mainz Lübeck Erfurt Oberhausen Rostock Kassel Hagen Potsdam Saarbrücken Hamm Ludwigshafen "
          "Oldenburg Osnabrück Leverkusen Heidelberg Darmstadt Solingen Regensburg Paderborn Ingolstadt Würzburg "
          "Wien Graz Linz Salzburg Innsbruck Zürich Basel Bern Luzern Winterthur",
    "it": "Roma Milano Napoli Torino Palermo Genova Bologna Firenze Bari Catania Venezia Verona Messina Padova "
          "Trieste Brescia Parma Taranto Prato Modena Reggio~Calabria Perugia Ravenna Livorno Cagliari Foggia "
          "Rimini Salerno Ferrara Sassari Latina Monza Siracusa Pescara Bergamo Vicenza Trento Forlì Terni Novara "
          "Bolzano Piacenza Ancona Andria Udine Arezzo Cesena Lecce Pesaro La~Spezia Como Pisa Lucca Siena "
          "Treviso Varese Cremona Mantova Asti Pavia",
    "es": "Madrid Barcelona Valencia Sevilla Zaragoza Málaga Murcia Palma Bilbao Alicante Córdoba Valladolid "
          "Vigo Gijón Hospitalet Vitoria Granada Elche Oviedo Badalona Cartagena Terrassa Jerez Sabadell Móstoles "
          "Alcalá Pamplona Fuenlabrada Almería Leganés Santander Burgos Castellón Albacete Getafe Alcorcón "
          "Logroño Badajoz Salamanca Huelva Marbella Lleida Tarragona León Cádiz Jaén Ourense Girona Lugo "
          "Cáceres Santiago Melilla Guadalajara Toledo Pontevedra Palencia Zamora Ávila Cuenca Segovia Soria",
}
# Rarer given names, kept only where the engine's first-name list lacks them,
# so the tagger learns persons from their context and not from the list alone.
RARE_GIVEN = {
    "fr": "Ombeline Enguerrand Aldric Gwenaëlle Maëlys Tugdual Sixtine Clothilde Anatole Bertille Eudes Foucauld "
          "Ghislain Isaure Jehanne Lorrain Mahaut Nolwenn Oriane Perrine Quitterie Sidonie Tiphaine Wandrille "
          "Yseult Albéric Blandine Corentin Domitille Evrard Goulven Hortense Ludivine Maïwenn Rozenn",
    "en": "Tamsin Peregrine Jocasta Lysander Tristram Ottoline Crispin Araminta Barnaby Clementine Ebenezer "
          "Fenella Gideon Henrietta Ignatius Jemima Kit Lettice Mungo Nerys Orson Perpetua Quentin Rosamund "
          "Saffron Tobias Ursula Wilfred Xanthe Zebedee Hamish Morwenna Piers Tabitha Cosmo",
    "de": "Wiebke Hauke Imke Okke Frauke Gesche Heiko Jobst Kunigunde Lutz Mechthild Notburga Ortwin Reinhild "
          "Sieglinde Traudl Ulf Volkmar Waltraud Wendelin Adelgunde Berthold Dietlinde Eckehard Friedlinde "
          "Gottlieb Hartmut Irmgard Jutta Kuno Liesel Meinrad Notker Roswitha Sigismund",
    "it": "Ermenegildo Filiberto Ippolita Leopoldo Melchiorre Nives Ornella Pasquale Quirino Rosalba Settimio "
          "Tarcisio Ubaldo Vittorina Zaira Annunziata Benvenuto Concetta Donatella Eusebio Fortunata Gerardo "
          "Igino Lauretta Marcellina Nazzareno Orsola Primo Raimondo Santina Teodolinda Umberto Venanzio",
    "es": "Eulalia Anselmo Begoña Casimiro Dámaso Eleuterio Filomena Gumersindo Herminia Inmaculada Jacinto "
          "Leocadia Macarena Nicanor Obdulia Pancracio Remedios Saturnino Tránsito Urbano Visitación Zacarías "
          "Ainhoa Baltasar Covadonga Demetrio Encarnación Fermín Genoveva Higinio Itziar Maite Nekane Iñaki",
}

STREET_NAMES = {
    "fr": ["des Lilas", "Victor Hugo", "de la République", "Pasteur", "Jean Jaurès", "des Érables", "du Château",
           "Gambetta", "de la Gare", "des Tanneurs", "Saint-Michel", "de Provence", "des Mimosas", "du Port",
           "Voltaire", "de l'Église", "des Cerisiers", "Lamartine", "du Général Leclerc", "des Vignes",
           "de la Fontaine", "Montaigne", "des Roses", "de Bretagne", "du Stade"],
    "en": ["High", "Station", "Church", "Park", "Victoria", "Green", "Manor", "Mill", "Queen", "King", "Oak",
           "Maple", "Elm", "Cedar", "Willow", "Kings", "Albert", "North", "South", "West", "Chapel", "Bridge",
           "Meadow", "Orchard", "Castle"],
    "de": ["Haupt", "Schul", "Garten", "Bahnhof", "Dorf", "Berg", "Kirch", "Wald", "Ring", "Linden", "Birken",
           "Mühlen", "Wiesen", "Friedhof", "Feld", "Goethe", "Schiller", "Rosen", "Buchen", "Eichen", "Kant",
           "Mozart", "Tannen", "Sonnen", "Blumen"],
    "it": ["Roma", "Garibaldi", "Mazzini", "Vittorio Emanuele", "Cavour", "Dante", "Verdi", "Marconi",
           "XX Settembre", "della Repubblica", "San Francesco", "dei Mille", "Manzoni", "Leopardi", "Carducci",
           "delle Rose", "dei Pini", "Matteotti", "Gramsci", "della Libertà", "Colombo", "Petrarca", "Nazionale",
           "del Corso", "degli Ulivi"],
    "es": ["Mayor", "Real", "de la Constitución", "del Sol", "San Juan", "de Alcalá", "Gran Vía", "de la Paz",
           "Cervantes", "del Carmen", "de Goya", "de Colón", "San Francisco", "de la Iglesia", "Nueva", "del Mar",
           "de los Olivos", "de Castilla", "Santa Ana", "del Prado", "de Valencia", "Lope de Vega", "de Andalucía",
           "del Pilar", "de la Estación"],
}
FIRM_STEMS = {
    "fr": "Duval Logistique|Atelier Merlin|Boulangerie Garnier|Transports Morel|Cabinet Lemoine|Imprimerie Castel|"
          "Menuiserie Roussel|Garage Fabre|Pharmacie Vidal|Agence Horizon|Bâtiments Rivière|Laiterie du Val|"
          "Optique Bertin|Électricité Gaillard|Serrurerie Moulin|Domaine Chassagne|Conseil Aubry|Librairie Caron|"
          "Plomberie Renaud|Traiteur Fleury|Éditions Marceau|Carrosserie Dumas|Studio Lumière|Nettoyage Perrin",
    "en": "Harlow Engineering|Brightwater Consulting|Kestrel Logistics|Oakfield Partners|Redmoor Systems|"
          "Thornbury Estates|Ashford Printing|Bluegate Analytics|Millbrook Foods|Greystone Legal|Hawthorn Media|"
          "Northwind Freight|Silverline Dental|Copperfield Homes|Westbrook Motors|Fairview Catering|"
          "Ironbridge Tools|Lakeside Pharmacy|Stonegate Security|Riverside Joinery|Clearwater Labs|Summit Roofing",
    "de": "Bäckerei Hartmann|Elektro Vogt|Schreinerei Lindner|Autohaus Brandt|Kanzlei Seidel|Druckerei Kühn|"
          "Metallbau Ziegler|Spedition Krause|Gärtnerei Sommer|Apotheke am Markt|Ingenieurbüro Pohl|"
          "Malerbetrieb Engel|Sanitär Haas|Steuerberatung Graf|Optik Winkler|Brauerei Roth|Zimmerei Busch|"
          "Reisebüro Sonne|Dachdeckerei Horn|Softwarehaus Nordlicht|Bauunternehmen Albrecht|Kfz-Werkstatt Frank|"
          "Stadtwerke Auental|Sparkasse Oberland|Raiffeisenbank Mühltal|Sportverein Grünwiese|Heimatverein Lindenau|"
          "Tierschutzverein Eichhof|Kulturstiftung Nordheide|Bürgerstiftung Waldeck|Wohnbau Süd|Landmaschinen Hessler|"
          "Pflegedienst Sonnenhof|Versicherungsgruppe Adler|Verlagshaus Kranich|Energieversorgung Rheinau|"
          "Maschinenfabrik Wendt|Glaswerk Ostermann|Feinkost Brandl|Möbelhaus Kessler|Lebensmittel Ruhland",
    "it": "Officina Rinaldi|Panificio Greco|Studio Legale Moretti|Trasporti Galli|Tipografia Sala|"
          "Ferramenta Conti|Farmacia Serra|Costruzioni Barone|Pasticceria Fiore|Agenzia Sole|Impianti Ferri|"
          "Cantina Valentini|Lavanderia Bianco|Ottica Longo|Carrozzeria Rizzo|Edilizia Marchetti|"
          "Caseificio Monti|Elettronica Fabbri|Arredamenti Villa|Studio Tecnico Parisi|Autoricambi Basile",
    "es": "Talleres Navarro|Panadería Molina|Construcciones Ortega|Transportes Delgado|Asesoría Castro|"
          "Imprenta Rubio|Ferretería Iglesias|Farmacia Medina|Carpintería Garrido|Bodegas Herrera|"
          "Óptica Cabrera|Electricidad Campos|Fontanería Vega|Inmobiliaria Fuentes|Clínica Dental Reyes|"
          "Gestoría Aguilar|Autoescuela Pascual|Limpiezas Lorenzo|Cerrajería Montero|Editorial Hidalgo",
}
# The trades of the firm stems: the words before the name ("Bäckerei",
# "Studio Legale"), in English the word after it ("Engineering").
TRADES = {lang: sorted({(stem.split()[-1] if lang == "en" else " ".join(stem.split()[:-1]))
                        for stem in stems.split("|") if len(stem.split()) >= 2 and stem.split()[-2] not in ("am", "du")})
          for lang, stems in FIRM_STEMS.items()}
LEGAL = {"fr": ["SARL", "SAS", "SA", "EURL", "SASU"], "en": ["Ltd", "LLP", "PLC", "Inc.", "Ltd."],
         "de": ["GmbH", "AG", "KG", "GmbH & Co. KG", "UG", "e.V.", "eG", "mbH", "SE", "OHG"], "it": ["S.r.l.", "S.p.A.", "S.n.c.", "Srl", "SpA"],
         "es": ["S.L.", "S.A.", "SL", "SA", "S.L.U."]}
STREET_FORMS = {
    "fr": ["{n} rue {s}", "{n} avenue {s}", "{n}, boulevard {s}", "{n} bis rue {s}", "{n} impasse {s}",
           "{n} allée {s}", "{n} chemin {s}", "{n} place {s}", "{n} quai {s}"],
    "en": ["{n} {s} Street", "{n} {s} Road", "{n} {s} Lane", "{n} {s} Avenue", "Flat {m}, {n} {s} Road",
           "{n} {s} Close", "{n} {s} Drive", "{n} {s} Gardens", "{n} {s} Crescent", "{n} {s} Terrace",
           "{n} {s} Court", "{n} {s} Way"],
    "de": ["{s}straße {n}", "{s}weg {n}", "{s}str. {n}", "{s}allee {n}", "{s}platz {n}", "{s}gasse {n}a",
           "{a} Straße {n}", "{a} Allee {n}", "{a} Platz {n}", "{a} Weg {n}", "Am {s}berg {n}"],
    "it": ["Via {s} {n}", "Viale {s}, {n}", "Piazza {s} {n}", "Corso {s} {n}", "Via {s} n. {n}",
           "via {s} {n}", "vicolo {s} {n}", "largo {s} {n}", "Piazzale {s} {n}", "strada {s} {n}"],
    "es": ["Calle {s} {n}", "C/ {s}, {n}", "Avenida {s} {n}", "Plaza {s} {n}", "Calle {s}, {n}, {m}º", "calle {s} {n}, {m}º dcha.",
           "Paseo {s} {n}", "Ronda {s} {n}, {m}º B", "Camino {s} {n}", "avenida {s} {n}, bajo",
           "Travesía {s} {n}, {m}º izda."],
}
# Words and mixed negatives: nothing in them is labelled.
NEG_WORDS = {
    "fr": ["Rose", "Pierre", "Olive", "Aimé", "France", "Victoire", "Blanche", "Prudence", "Constance", "Espérance"],
    "en": ["Rose", "Grace", "Hope", "Joy", "Faith", "Mark", "Bill", "Will", "Summer", "Dawn", "Guy", "Jack"],
    "de": ["Rose", "Ernst", "Frank", "Heide", "Kai", "Mai", "Wolf", "Sonne", "Hanna", "August"],
    "it": ["Rosa", "Fortunato", "Felice", "Speranza", "Bianca", "Benedetto", "Gioia", "Serena", "Vittoria"],
    "es": ["Rosa", "Amparo", "Consuelo", "Dolores", "Pilar", "Soledad", "Esperanza", "Victoria", "Luz"],
}
# Adjectives of German street names ("Hamburger Allee", "Alte Straße").
STREET_ADJECTIVES = ["Berliner", "Hamburger", "Kölner", "Frankfurter", "Leipziger", "Dresdner", "Bremer",
                     "Stuttgarter", "Alte", "Neue", "Lange", "Hohe", "Breite"]
# Nouns of roles and functions: after a salutation, or heading a sentence,
# in place of a name.
ROLE_NOUNS = {
    "fr": ["client", "cliente", "collègue", "partenaire", "adhérent", "abonné", "ami", "voisin", "Client"],
    "en": ["Customer", "Colleague", "Member", "Subscriber", "Partner", "Friend", "Neighbour", "Team", "customer"],
    "de": ["Kundin", "Kunde", "Kollegin", "Kollege", "Mitglied", "Partnerin", "Nachbarin", "Nutzerin"],
    "it": ["Cliente", "Collega", "Socio", "Abbonato", "Partner", "Amico", "Utente", "cliente"],
    "es": ["cliente", "colega", "socio", "abonado", "usuario", "amigo", "vecino", "Cliente"],
}
FUNCTION_NOUNS = {
    "fr": ["Directeur", "Président", "Gérant", "Trésorier", "Secrétaire", "Responsable", "Comité"],
    "en": ["Director", "Chairman", "Manager", "Treasurer", "Secretary", "Board", "Committee"],
    "de": ["Geschäftsführerin", "Vorsitzende", "Vorstand", "Kassenwart", "Schriftführer", "Abteilungsleiter",
           "Betriebsrat", "Aufsichtsrat"],
    "it": ["Direttore", "Presidente", "Amministratore", "Tesoriere", "Segretario", "Consiglio", "Responsabile"],
    "es": ["Director", "Presidente", "Gerente", "Tesorero", "Secretario", "Consejo", "Responsable"],
}
# Headers of tables: name, age and town columns.
TABLE_HEADS = {"fr": ("Nom", "Âge", "Ville"), "en": ("Name", "Age", "City"), "de": ("Name", "Alter", "Ort"),
               "it": ("Nome", "Età", "Città"), "es": ("Nombre", "Edad", "Ciudad")}
PRODUCTS = ["Google Chrome", "Adobe Acrobat", "Zoom", "Slack", "Visual Studio Code", "LibreOffice Writer",
            "Mozilla Thunderbird", "SAP Business One", "Oracle Database", "WhatsApp", "Dropbox", "Skype",
            "Windows 11", "iPhone 15", "Excel", "Galaxy S23", "PlayStation 5", "ThinkPad X1", "Office 365",
            "Android 14", "Kindle Paperwhite", "Nespresso Vertuo", "AirPods Pro", "Photoshop", "Linux Mint"]
HEADINGS = {
    "fr": ["CONDITIONS GÉNÉRALES DE VENTE", "PROCÈS-VERBAL", "FACTURE", "CONTRAT DE PRESTATION", "ARTICLE 3"],
    "en": ["TERMS AND CONDITIONS", "MINUTES OF THE MEETING", "INVOICE", "SERVICE AGREEMENT", "SECTION 4"],
    "de": ["ALLGEMEINE GESCHÄFTSBEDINGUNGEN", "PROTOKOLL", "RECHNUNG", "DIENSTLEISTUNGSVERTRAG", "PARAGRAF 2"],
    "it": ["CONDIZIONI GENERALI", "VERBALE DI RIUNIONE", "FATTURA", "CONTRATTO DI SERVIZIO", "ARTICOLO 5"],
    "es": ["CONDICIONES GENERALES", "ACTA DE LA REUNIÓN", "FACTURA", "CONTRATO DE SERVICIOS", "CLÁUSULA 2"],
}

# Frames: {G} given name, {F} family name, {U} user name, {S} street address,
# {P} postcode, {C} town, {O} organisation, {W} a negative word, {R} a product,
# {H} a heading, {X} a number that looks like a postcode, {D} a date, {A} an amount.
FRAMES = {
    "fr": [
        "Bonjour {G},\nMerci pour votre message. Je vous rappelle demain.\nCordialement,\n{G} {F}",
        "Madame {F},\nSuite à notre entretien du {D}, je vous confirme la commande.\n{G} {F}\n{O}",
        "Nom : {F}\nPrénom : {G}\nAdresse : {S}\nCode postal : {P}\nVille : {C}",
        "{H}\nEntre {O}, dont le siège est au {S}, {P} {C}, et M. {G} {F}, ci-après le Prestataire.",
        "Facture n° {X}\nClient : {O}\n{S}\n{P} {C}\nMontant : {A} €",
        "Présents : {G} {F}, {G} {F} ({O}) et {G} {F}.\nLa séance est ouverte à 14 h.",
        "{F};{G};{S};{P};{C}",
        "{F}\t{G}\t{O}\t{C}",
        "2024-03-{d} 10:1{d}:02 INFO connexion de l'utilisateur {U} depuis {C}",
        "Je soussigné {G} {F}, demeurant {S} à {C}, certifie sur l'honneur l'exactitude des informations.",
        "{W} est une couleur appréciée. Le modèle {R} coûte {A} € et la référence {X} est épuisée.",
        "{H}\nArticle {d} : le présent contrat prend effet le {D}.",
        "De : {G} {F} <{g}.{f}@exemple.fr>\nObjet : réunion chez {O}\nRendez-vous à {C} jeudi.",
        "M. et Mme {F} habitent à {C} depuis {d} ans.",
        "Le dossier {X} a été transmis à {O} le {D} par {G} {F}.",
    ],
    "en": [
        "Dear {G},\nThank you for your letter. I will call you tomorrow.\nKind regards,\n{G} {F}",
        "Dear Mr {F},\nFurther to our meeting on {D}, I confirm the order.\n{G} {F}\n{O}",
        "Surname: {F}\nFirst name: {G}\nAddress: {S}\nPostcode: {P}\nTown: {C}",
        "{H}\nThis agreement is made between {O}, of {S}, {C} {P}, and {G} {F} (the Contractor).",
        "Invoice no. {X}\nBill to: {O}\n{S}\n{C} {P}\nTotal: £{A}",
        "Present: {G} {F}, {G} {F} ({O}) and {G} {F}.\nThe meeting opened at 2 pm.",
        "{F},{G},{S},{C},{P}",
        "{F}\t{G}\t{O}\t{C}",
        "2024-03-{d} 10:1{d}:02 INFO user {U} logged in from {C}",
        "I, {G} {F}, of {S}, {C}, declare that the information above is true.",
        "{W} is a lovely word. The {R} costs £{A} and item {X} is out of stock.",
        "{H}\nClause {d}: this contract takes effect on {D}.",
        "From: {G} {F} <{g}.{f}@example.co.uk>\nSubject: meeting at {O}\nSee you in {C} on Thursday.",
        "Mr and Mrs {F} have lived in {C} for {d} years.",
        "File {X} was sent to {O} on {D} by {G} {F}.",
    ],
    "de": [
        "Hallo {G},\nvielen Dank für Ihre Nachricht. Ich rufe Sie morgen an.\nMit freundlichen Grüßen\n{G} {F}",
        "Sehr geehrte Frau {F},\nwie am {D} besprochen, bestätige ich die Bestellung.\n{G} {F}\n{O}",
        "Name: {F}\nVorname: {G}\nAnschrift: {S}\nPLZ: {P}\nOrt: {C}",
        "{H}\nZwischen {O}, {S}, {P} {C}, und Herrn {G} {F}, nachfolgend Auftragnehmer.",
        "Rechnung Nr. {X}\nKunde: {O}\n{S}\n{P} {C}\nBetrag: {A} €",
        "Anwesend: {G} {F}, {G} {F} ({O}) und {G} {F}.\nDie Sitzung beginnt um 14 Uhr.",
        "{F};{G};{S};{P};{C}",
        "{F}\t{G}\t{O}\t{C}",
        "2024-03-{d} 10:1{d}:02 INFO Anmeldung des Benutzers {U} aus {C}",
        "Ich, {G} {F}, wohnhaft in der {S} in {C}, versichere die Richtigkeit der Angaben.",
        "{W} ist ein schönes Wort. Das {R} kostet {A} € und Artikel {X} ist ausverkauft.",
        "{H}\n§ {d}: Dieser Vertrag tritt am {D} in Kraft.",
        "Von: {G} {F} <{g}.{f}@beispiel.de>\nBetreff: Termin bei {O}\nWir sehen uns Donnerstag in {C}.",
        "Familie {F} wohnt seit {d} Jahren in {C}.",
        "Die Akte {X} wurde am {D} von {G} {F} an {O} geschickt.",
    ],
    "it": [
        "Ciao {G},\ngrazie per il tuo messaggio. Ti richiamo domani.\nCordiali saluti,\n{G} {F}",
        "Gentile Sig.ra {F},\ncome concordato il {D}, confermo l'ordine.\n{G} {F}\n{O}",
        "Cognome: {F}\nNome: {G}\nIndirizzo: {S}\nCAP: {P}\nCittà: {C}",
        "{H}\nTra {O}, con sede in {S}, {P} {C}, e il Sig. {G} {F}, di seguito il Fornitore.",
        "Fattura n. {X}\nCliente: {O}\n{S}\n{P} {C}\nImporto: {A} €",
        "Presenti: {G} {F}, {G} {F} ({O}) e {G} {F}.\nLa seduta è aperta alle 14.",
        "{F};{G};{S};{P};{C}",
        "{F}\t{G}\t{O}\t{C}",
        "2024-03-{d} 10:1{d}:02 INFO accesso dell'utente {U} da {C}",
        "Il sottoscritto {G} {F}, residente in {S} a {C}, dichiara che le informazioni sono esatte.",
        "{W} è una bella parola. Il {R} costa {A} € e l'articolo {X} è esaurito.",
        "{H}\nArticolo {d}: il presente contratto entra in vigore il {D}.",
        "Da: {G} {F} <{g}.{f}@esempio.it>\nOggetto: riunione presso {O}\nCi vediamo a {C} giovedì.",
        "I signori {F} abitano a {C} da {d} anni.",
        "La pratica {X} è stata inviata a {O} il {D} da {G} {F}.",
    ],
    "es": [
        "Hola {G}:\ngracias por tu mensaje. Te llamo mañana.\nUn saludo,\n{G} {F}",
        "Estimada Sra. {F}:\ntal como acordamos el {D}, le confirmo el pedido.\n{G} {F}\n{O}",
        "Apellidos: {F}\nNombre: {G}\nDirección: {S}\nCódigo postal: {P}\nLocalidad: {C}",
        "{H}\nEntre {O}, con domicilio en {S}, {P} {C}, y D. {G} {F}, en adelante el Proveedor.",
        "Factura n.º {X}\nCliente: {O}\n{S}\n{P} {C}\nImporte: {A} €",
        "Asistentes: {G} {F}, {G} {F} ({O}) y {G} {F}.\nSe abre la sesión a las 14 h.",
        "{F};{G};{S};{P};{C}",
        "{F}\t{G}\t{O}\t{C}",
        "2024-03-{d} 10:1{d}:02 INFO inicio de sesión del usuario {U} desde {C}",
        "Yo, {G} {F}, con domicilio en {S}, {C}, declaro que los datos son ciertos.",
        "{W} es una palabra bonita. El {R} cuesta {A} € y el artículo {X} está agotado.",
        "{H}\nCláusula {d}: el presente contrato entra en vigor el {D}.",
        "De: {G} {F} <{g}.{f}@ejemplo.es>\nAsunto: reunión en {O}\nNos vemos en {C} el jueves.",
        "La familia {F} vive en {C} desde hace {d} años.",
        "El expediente {X} se envió a {O} el {D} por {G} {F}.",
    ],
}
# Dotted words, file names and numbers that are neither user names nor
# postcodes.
DOTTED = ["final.backup", "rapport.final", "config.old", "index.html", "main.cpp", "notes.txt", "data.backup",
          "www.example", "setup.exe", "v2.final", "draft.old", "photo.jpeg", "budget.xlsx", "liste.csv"]
FILE_FRAMES = ["CV_{G} {F} - {T}.{E}", "{Y} {G} {F} {T}.{E}", "Relevé {G} {F} {T}.{E}", "{O} {T}.{E}",
               "{K}.{E}", "Scan {G} {F}_v2.{E}", "{K} ({d}).{E}"]
FILE_TAILS = ["final", "signé", "copie", "final.backup", "v2", "draft", "signed", "endgültig", "firmato", "firmado"]
EXTENSIONS = ["pdf", "docx", "csv", "backup.csv", "tar.gz", "txt", "jpg", "xlsx", "odt", "zip"]
NUMBER_FRAMES = ["{V}, {V}", "GPS {V}, {V}", "{A} ; {A} ; {A}", "v{d}.{d}.{d}", "{V} km, {A} €", "Lat {V} Lon {V}"]

# Weekdays and months, capitalised where the language writes them so.
CALENDAR = {
    "fr": "lundi mardi mercredi jeudi vendredi samedi dimanche janvier février mars avril mai juin juillet août",
    "en": "Monday Tuesday Wednesday Thursday Friday Saturday Sunday January February March April May June July",
    "de": "Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag Januar Februar März April Mai Juni Juli",
    "it": "lunedì martedì mercoledì giovedì venerdì sabato domenica gennaio febbraio marzo aprile maggio giugno",
    "es": "lunes martes miércoles jueves viernes sábado domingo enero febrero marzo abril mayo junio julio",
}
# Prose of common words, some capitalised (sentence heads, German nouns,
# title case), around a name or nothing.
PROSE_FRAMES = ["{Q} {q} {q} {q} {q}.", "{Q} {q} {q} {Z} {q} {Q}.", "{Q} {Q} {q} {q} {G} {F}.",
                "{Q} {q} {Z}, {q} {Q} {q}.", "{G} {F} {q} {q} {Z} {q} {Q}.", "{Q} {Q} {Q}",
                "{Q} {q} {q} {C} {q} {Z}.", "{Q} {q} {O} {q} {Q} {q}."]

# Civil titles and their abbreviations, never part of the name after them.
TITLES = {
    "fr": ["M.", "Mme", "Mlle", "Me", "Dr", "Dr.", "Pr", "Monsieur", "Madame", "Maître", "MM."],
    "en": ["Mr", "Mr.", "Mrs", "Mrs.", "Ms", "Ms.", "Dr", "Dr.", "Prof.", "Sir", "Miss"],
    "de": ["Herr", "Herrn", "Frau", "Dr.", "Prof.", "Frau Dr.", "Herr Prof."],
    "it": ["Sig.", "Sig.ra", "Sigg.", "Dott.", "Dott.ssa", "Avv.", "Ing.", "Prof.", "Signor", "Signora", "Signore"],
    "es": ["Sr.", "Sra.", "Srta.", "D.", "Dña.", "Dr.", "Dra.", "Don", "Doña", "Sres.", "Señor", "Señora"],
}
# More frames: titles before names, names inside sentences, file names whose
# name is fused with its tail (one token, so no label), a line holding one
# capitalised word, field labels with values that are not personal, project
# and product names made of invented words ({N}), and titles with no name.
MORE_FRAMES = {
    "fr": [
        "Rendez-vous avec {t} {F} à {C} le {D}.",
        "Cher {t} {F},\nvotre dossier est complet.",
        "Suite à l'appel de {t} {G} {F}, le service {N} a été suspendu.",
        "Le logiciel {N} {d}.{d} est installé sur le poste de {G} {F}.",
        "Pièce jointe : {F}.{E}\nEnvoyée par {G} {F}.",
        "Fichiers : {G}_{F}.{E}, {K}.{E} et {F}.{T}.{E}",
        "{Q}\n{Q}",
        "{Q} {q}\n{Q}\n{Q} {q} {q}.",
        "Objet : {q} {q}\nDate : {D}\nRéférence : {X}",
        "Statut : {Q}\nPriorité : {Q}\nProjet : {N}",
        "Madame, Monsieur,\nveuillez trouver ci-joint le document {N}.",
        "Le projet {N} a été présenté par {G} {F} de {O}.",
        "Nous avons reçu la lettre de {t} {F} concernant {O}.",
        "{G} {F} travaille chez {O} à {C} depuis {d} ans.",
        "Contact : {G} {F}, {S}, {P} {C}",
    ],
    "en": [
        "Meeting with {t} {F} in {C} on {D}.",
        "Dear {t} {F},\nyour file is complete.",
        "After the call from {t} {G} {F}, the {N} service was suspended.",
        "The {N} {d}.{d} software is installed on {G} {F}'s laptop.",
        "Attachment: {F}.{E}\nSent by {G} {F}.",
        "Files: {G}_{F}.{E}, {K}.{E} and {F}.{T}.{E}",
        "{Q}\n{Q}",
        "{Q} {q}\n{Q}\n{Q} {q} {q}.",
        "Subject: {q} {q}\nDate: {D}\nReference: {X}",
        "Status: {Q}\nPriority: {Q}\nProject: {N}",
        "Dear Sir or Madam,\nplease find attached the {N} document.",
        "Project {N} was presented by {G} {F} of {O}.",
        "We received the letter from {t} {F} about {O}.",
        "{G} {F} has worked for {O} in {C} for {d} years.",
        "Contact: {G} {F}, {S}, {C} {P}",
    ],
    "de": [
        "Termin mit {t} {F} in {C} am {D}.",
        "Sehr geehrter {t} {F},\nIhre Unterlagen sind vollständig.",
        "Nach dem Anruf von {t} {G} {F} wurde der Dienst {N} eingestellt.",
        "Die Software {N} {d}.{d} ist auf dem Rechner von {G} {F} installiert.",
        "Anhang: {F}.{E}\nGesendet von {G} {F}.",
        "Dateien: {G}_{F}.{E}, {K}.{E} und {F}.{T}.{E}",
        "{Q}\n{Q}",
        "{Q} {q}\n{Q}\n{Q} {q} {q}.",
        "Betreff: {q} {q}\nDatum: {D}\nAktenzeichen: {X}",
        "Status: {Q}\nPriorität: {Q}\nProjekt: {N}",
        "Sehr geehrte Damen und Herren,\nanbei erhalten Sie das Dokument {N}.",
        "Das Projekt {N} wurde von {G} {F} ({O}) vorgestellt.",
        "Wir haben den Brief von {t} {F} zu {O} erhalten.",
        "{G} {F} arbeitet seit {d} Jahren bei {O} in {C}.",
        "Kontakt: {G} {F}, {S}, {P} {C}",
    ],
    "it": [
        "Appuntamento con {t} {F} a {C} il {D}.",
        "Gentile {t} {F},\nla sua pratica è completa.",
        "Dopo la telefonata del {t} {G} {F}, il servizio {N} è stato sospeso.",
        "Il programma {N} {d}.{d} è installato sul computer di {G} {F}.",
        "Allegato: {F}.{E}\nInviato da {G} {F}.",
        "File: {G}_{F}.{E}, {K}.{E} e {F}.{T}.{E}",
        "{Q}\n{Q}",
        "{Q} {q}\n{Q}\n{Q} {q} {q}.",
        "Oggetto: {q} {q}\nData: {D}\nRiferimento: {X}",
        "Stato: {Q}\nPriorità: {Q}\nProgetto: {N}",
        "Spettabile ditta,\nin allegato il documento {N}.",
        "Il progetto {N} è stato presentato da {G} {F} di {O}.",
        "Abbiamo ricevuto la lettera del {t} {F} riguardo a {O}.",
        "{G} {F} lavora presso {O} a {C} da {d} anni.",
        "Contatto: {G} {F}, {S}, {P} {C}",
    ],
    "es": [
        "Cita con el {t} {F} en {C} el {D}.",
        "Estimado {t} {F}:\nsu expediente está completo.",
        "Tras la llamada del {t} {G} {F}, se suspendió el servicio {N}.",
        "El programa {N} {d}.{d} está instalado en el equipo de {G} {F}.",
        "Adjunto: {F}.{E}\nEnviado por {G} {F}.",
        "Archivos: {G}_{F}.{E}, {K}.{E} y {F}.{T}.{E}",
        "{Q}\n{Q}",
        "{Q} {q}\n{Q}\n{Q} {q} {q}.",
        "Asunto: {q} {q}\nFecha: {D}\nReferencia: {X}",
        "Estado: {Q}\nPrioridad: {Q}\nProyecto: {N}",
        "Estimado {t}:\nle adjuntamos el documento {N}.",
        "El proyecto {N} fue presentado por {G} {F} de {O}.",
        "Hemos recibido la carta del {t} {F} sobre {O}.",
        "{G} {F} trabaja en {O} en {C} desde hace {d} años.",
        "Contacto: {G} {F}, {S}, {P} {C}",
    ],
}
# Role nouns after salutations and heading sentences, imperatives before
# products, streets without a number, and tables with their headers.
ROLE_TABLE_FRAMES = {
    "fr": [
        "Cher {Rn},\nmerci pour votre fidélité.",
        "Le {Jn} a validé le budget.",
        "Installez {R} sur votre poste.",
        "{G} {F} habite avenue {s}.",
        "| {h1} | {h2} | {h3} |\n| {G} {F} | 3{d} | {C} |\n| {G} {F} | 4{d} | {C} |",
        "{h1};{h3}\n{F};{C}\n{F};{C}",
        "Le {Jn} et le {Jn} se réunissent à {C}.",
    ],
    "en": [
        "Dear {Rn},\nthank you for your loyalty.",
        "The {Jn} approved the budget.",
        "Install {R} on your computer.",
        "{G} {F} lives on {s} Street.",
        "| {h1} | {h2} | {h3} |\n| {G} {F} | 3{d} | {C} |\n| {G} {F} | 4{d} | {C} |",
        "{h1},{h3}\n{F},{C}\n{F},{C}",
        "The {Jn} and the {Jn} meet in {C}.",
    ],
    "de": [
        "Liebe {Rn},\nvielen Dank für Ihre Treue.",
        "Der {Jn} hat das Budget genehmigt.",
        "Installieren Sie {R} auf Ihrem Rechner.",
        "{G} {F} wohnt in der {a} Straße.",
        "| {h1} | {h2} | {h3} |\n| {G} {F} | 3{d} | {C} |\n| {G} {F} | 4{d} | {C} |",
        "{h1};{h3}\n{F};{C}\n{F};{C}",
        "Die {Jn} und der {Jn} treffen sich in {C}.",
    ],
    "it": [
        "Caro {Rn},\ngrazie per la fiducia.",
        "Il {Jn} ha approvato il bilancio.",
        "Aggiorni {R} sul suo computer.",
        "{G} {F} abita in via {s}.",
        "| {h1} | {h2} | {h3} |\n| {G} {F} | 3{d} | {C} |\n| {G} {F} | 4{d} | {C} |",
        "{h1};{h3}\n{F};{C}\n{F};{C}",
        "Il {Jn} e il {Jn} si riuniscono a {C}.",
    ],
    "es": [
        "Querido {Rn}:\ngracias por su confianza.",
        "El {Jn} aprobó el presupuesto.",
        "Descargue {R} en su ordenador.",
        "{G} {F} vive en la calle {s}.",
        "| {h1} | {h2} | {h3} |\n| {G} {F} | 3{d} | {C} |\n| {G} {F} | 4{d} | {C} |",
        "{h1};{h3}\n{F};{C}\n{F};{C}",
        "El {Jn} y el {Jn} se reúnen en {C}.",
    ],
}
for _lang, _frames in ROLE_TABLE_FRAMES.items():
    MORE_FRAMES[_lang] += _frames
# Everyday German nouns, written capitalised in running text.
GERMAN_NOUNS = ("Farbe Zeit Woche Monat Jahr Tag Abend Morgen Nacht Stunde Minute Haus Wohnung Garten Straße Stadt "
                "Dorf Land Arbeit Firma Büro Schule Kirche Rathaus Bahnhof Markt Laden Geschäft Auto Zug Bus Fahrrad "
                "Brief Paket Rechnung Angebot Vertrag Termin Sitzung Besprechung Bericht Zahlen Preis Kosten Geld "
                "Konto Bank Haushalt Budget Plan Projekt Aufgabe Frage Antwort Aussprache Entscheidung Verspätung "
                "Reise Urlaub Ferien Wetter Regen Sonne Schnee Wind Baum Blume Wiese Wald Berg See Fluss Meer "
                "Essen Kaffee Kuchen Brot Wasser Wein Bier Milch Familie Mutter Vater Großmutter Großvater Kinder "
                "Freund Nachbar Kollege Kundschaft Mannschaft Verein Gruppe Leute Menschen Frühling Sommer Herbst "
                "Winter Anfang Ende Mitte Seite Buch Zeitung Nachricht Bild Musik Film Spiel Sport Fest Feier "
                "Geburtstag Hochzeit Arzt Praxis Krankenhaus Apotheke Gesundheit Hilfe Dank Grüße Ordnung Zukunft").split()
# Sentences whose slot takes a person, an organisation or a town alike,
# so that the place of a word in the sentence does not tell its kind.
SLOT_FRAMES = {
    "fr": ["Merci de répondre à {Ex} avant vendredi.", "J'ai rencontré {Ex} hier.", "{Ex} a signé le document.",
           "Le courrier de {Ex} est arrivé.", "Nous attendons la réponse de {Ex}.", "Le devis a été envoyé à {Ex}.",
           "Selon {Ex}, le chantier avance.", "{Ex} nous a appelés ce matin.", "Une réunion avec {Ex} est prévue."],
    "en": ["Please reply to {Ex} before Friday.", "I met {Ex} yesterday.", "{Ex} signed the document.",
           "The letter from {Ex} has arrived.", "We are waiting for an answer from {Ex}.", "The quote was sent to {Ex}.",
           "According to {Ex}, the work is going well.", "{Ex} called us this morning.", "A meeting with {Ex} is planned."],
    "de": ["Bitte antworten Sie {Ex} bis Freitag.", "Ich habe gestern {Ex} getroffen.", "{Ex} hat das Dokument unterschrieben.",
           "Der Brief von {Ex} ist angekommen.", "Wir warten auf die Antwort von {Ex}.", "Das Angebot ging an {Ex}.",
           "Laut {Ex} läuft die Arbeit gut.", "{Ex} hat uns heute früh angerufen.", "Ein Termin mit {Ex} ist geplant.",
           "Die {Nd} bringt {q} {Nd} in den {Nd}.", "Nach der {Nd} kam die {Nd}.", "{Nd} und {Nd} sind {q}.",
           "Meine {Nd} {G} {F} kommt am {Z}.", "Die {Nd} beginnt am {Z} im {Nd}.", "Wir sprechen über {Nd} und {Nd}."],
    "it": ["Per favore rispondete a {Ex} entro venerdì.", "Ho incontrato {Ex} ieri.", "{Ex} ha firmato il documento.",
           "La lettera di {Ex} è arrivata.", "Aspettiamo la risposta di {Ex}.", "Il preventivo è stato inviato a {Ex}.",
           "Secondo {Ex}, i lavori procedono.", "{Ex} ci ha chiamato stamattina.", "È previsto un incontro con {Ex}."],
    "es": ["Por favor, conteste a {Ex} antes del viernes.", "Ayer me encontré con {Ex}.", "{Ex} firmó el documento.",
           "Ha llegado la carta de {Ex}.", "Esperamos la respuesta de {Ex}.", "El presupuesto se envió a {Ex}.",
           "Según {Ex}, la obra avanza.", "{Ex} nos llamó esta mañana.", "Está prevista una reunión con {Ex}."],
}
for _lang, _frames in SLOT_FRAMES.items():
    MORE_FRAMES[_lang] += _frames + _frames
# Two organisations side by side are two spans, never one; so are two
# persons, or a person and a firm.
JOINED_FRAMES = {
    "fr": ["{O} et {O} ont signé le contrat.", "Un accord entre {O} et {O} a été trouvé.",
           "Les offres de {O}, {O} et {O} sont arrivées.", "Facture de {O} pour le compte de {O}."],
    "en": ["{O} and {O} signed the contract.", "An agreement between {O} and {O} was reached.",
           "The bids of {O}, {O} and {O} have arrived.", "Invoice from {O} on behalf of {O}."],
    "de": ["{O} und {O} haben den Vertrag unterschrieben.", "Eine Einigung zwischen {O} und {O} wurde erzielt.",
           "Die Angebote von {O}, {O} und {O} liegen vor.", "Rechnung von {O} im Auftrag von {O}."],
    "it": ["{O} e {O} hanno firmato il contratto.", "È stato raggiunto un accordo tra {O} e {O}.",
           "Sono arrivate le offerte di {O}, {O} e {O}.", "Fattura di {O} per conto di {O}."],
    "es": ["{O} y {O} firmaron el contrato.", "Se alcanzó un acuerdo entre {O} y {O}.",
           "Han llegado las ofertas de {O}, {O} y {O}.", "Factura de {O} en nombre de {O}."],
}
for _lang, _frames in JOINED_FRAMES.items():
    MORE_FRAMES[_lang] += _frames + [f.replace("{O}", "{Ex}") for f in _frames]
# A whole address on the line of its label: the postcode and town after the
# street are places of their own, not more of the street.
ADDRESS_LINES = {
    "fr": ["Adresse : {S}, {P} {C}", "Domicile : {S}, {P} {C}\nTél. : 0{d} 4{d} 2{d} 1{d} 0{d}",
           "Adresse de livraison : {S} - {P} {C}"],
    "en": ["Address: {S}, {C} {P}", "Home address: {S}, {C} {P}\nPhone: 07{d}{d}{d} 1{d}{d}{d}{d}{d}",
           "Delivery address: {S}, {C}, {P}"],
    "de": ["Anschrift: {S}, {P} {C}", "Wohnort: {S}, {P} {C}\nTelefon: 0{d}{d}{d} 1{d}{d}{d}{d}",
           "Lieferadresse: {S} - {P} {C}"],
    "it": ["Indirizzo: {S}, {P} {C}", "Residenza: {S}, {P} {C}\nTel.: 3{d}{d} 1{d}{d}{d}{d}{d}{d}",
           "Indirizzo di consegna: {S} - {P} {C}"],
    "es": ["Dirección: {S}, {P} {C}", "Domicilio: {S}, {P} {C}\nTel.: 6{d}{d} 1{d}{d} {d}{d}{d}",
           "Dirección de entrega: {S} - {P} {C}"],
}
for _lang, _frames in ADDRESS_LINES.items():
    MORE_FRAMES[_lang] += _frames
# Salutations and polite formulas with no name in them, and streets named
# after people written without a number.
FORMULA_FRAMES = {
    "fr": ["Chère {Rn},\nvotre commande est prête.", "Madame, Monsieur,\nveuillez trouver ci-joint la facture {X}.",
           "Veuillez agréer, {Rn}, nos salutations distinguées.", "Veuillez patienter quelques minutes.",
           "Le magasin se trouve rue {s}.", "{G} {F} habite boulevard {s}."],
    "en": ["Dear valued {Rn},\nyour order is ready.", "Dear Sir or Madam,\nplease find attached invoice {X}.",
           "Yours faithfully,\nThe {Jn}", "Please wait a few minutes.", "The shop is on {s} Road.",
           "{G} {F} lives on {s} Lane."],
    "de": ["Sehr geehrte {Rn},\nIhre Bestellung liegt bereit.", "Lieber {Rn},\nanbei die Rechnung {X}.",
           "Bitte haben Sie etwas Geduld.", "Mit freundlichen Grüßen\nIhr {Jn}", "Der Laden liegt in der {a} Allee.",
           "{G} {F} wohnt am {a} Platz."],
    "it": ["Gentile {Rn},\nil suo ordine è pronto.", "Spettabile {Rn},\nin allegato la fattura {X}.",
           "Cara {Rn},\ngrazie per la fiducia.", "Voglia gradire i nostri migliori saluti.",
           "Il negozio è in corso {s}.", "{G} {F} abita in piazza {s}."],
    "es": ["Estimado {Rn}:\nsu pedido está listo.", "Estimada {Rn}:\nle adjuntamos la factura {X}.",
           "Reciba un cordial saludo.", "Le rogamos que espere unos minutos.", "La tienda está en la avenida {s}.",
           "{G} {F} vive en la plaza {s}."],
}
for _lang, _frames in FORMULA_FRAMES.items():
    MORE_FRAMES[_lang] += _frames
# Towns named as persons ({Ft}: a town of the pool written as a family
# name), residence and signature phrases whose town is a place, firms
# followed by a verb in small letters, and address blocks whose town comes
# with its postcode.
PLACE_PERSON_FRAMES = {
    "fr": ["{Ft} a appelé au sujet de la facture {X}.", "Rapport 19{d}{d} rédigé par {Ft}.",
           "{Ft} et {Ft} sont de la même famille.", "Mme {G} {F}, née à {C} en 19{d}{d}, demeure ici.",
           "M. {G} {F}, domicilié à {C}, déclare ce qui suit.", "Signé à {C} par {G} {F} pour le compte de {O}.",
           "Le représentant de {O} présente le budget.", "{O} livre la commande {X} lundi.",
           "{G} {F}\n{S}\n{P} {C}", "Client : {O}, {S}, {C}."],
    "en": ["{Ft} called about order {X} on Monday.", "Report 19{d}{d} written by {Ft}.",
           "{Ft} and {Ft} are cousins.", "Mrs {G} {F}, born in {C} in 19{d}{d}, lives here.",
           "Mr {G} {F}, resident in {C}, states the following.", "Signed in {C} by {G} {F} for {O}.",
           "The representative of {O} presented the budget.", "{O} delivers order {X} on Monday.",
           "{G} {F}\n{S}\n{C} {P}", "{G} {F}\n{S}\n{C}\n{P}", "Customer: {O}, {S}, {C}."],
    "de": ["{Ft} hat den Vertrag {X} unterschrieben.", "Bericht 19{d}{d}, verfasst von {Ft}.",
           "{Ft} und {Ft} sind verwandt.", "Frau {G} {F}, geboren in {C} 19{d}{d}, wohnt hier.",
           "Herr {G} {F}, wohnhaft in {C}, erklärt Folgendes.", "Unterzeichnet in {C} von {G} {F} für {O}.",
           "Der Vertreter von {O} stellt den Haushalt vor.", "{O} liefert die Bestellung {X} am Montag.",
           "Das Angebot von {O} liegt vor.", "Die Rechnung von {O} ist bezahlt.",
           "{G} {F}\n{S}\n{P} {C}", "Kunde: {O}, {S}, {C}."],
    "it": ["{Ft} ha confermato la pratica {X}.", "Relazione 19{d}{d} redatta da {Ft}.",
           "{Ft} e {Ft} sono parenti.", "La signora {G} {F}, nata a {C} nel 19{d}{d}, abita qui.",
           "La ditta, residente a {C}, comunica quanto segue.", "Firmato a {C} da {G} {F} per conto di {O}.",
           "Il rappresentante di {O} presenta il bilancio.", "{O} consegna l'ordine {X} lunedì.",
           "{G} {F}\n{S}\n{P} {C}", "Cliente: {O}, {S}, {C}."],
    "es": ["{Ft} envió la referencia {X} ayer.", "Informe 19{d}{d} redactado por {Ft}.",
           "{Ft} y {Ft} son primos.", "La señora {G} {F}, nacida en {C} en 19{d}{d}, vive aquí.",
           "D. {G} {F}, con domicilio en {C}, declara lo siguiente.", "Firmado en {C} por {G} {F} en nombre de {O}.",
           "El representante de {O} presenta el presupuesto.", "{O} entrega el pedido {X} el lunes.",
           "{G} {F}\n{S}\n{P} {C}", "Cliente: {O}, {S}, {C}."],
}
for _lang, _frames in PLACE_PERSON_FRAMES.items():
    MORE_FRAMES[_lang] += _frames
# Address blocks of a letter: name, street, then postcode and town (the
# town with its postcode, never a firm); American towns with their state
# code ({Us}, no value of its own) and ZIP code ({Zp}).
ADDRESS_BLOCKS = {
    "fr": ["{G} {F}\n{S}\n{P} {C}", "{t} {G} {F}\n{S}\n{P} {C}\nFrance"],
    "en": ["{G} {F}\n{S}\n{C} {P}", "{G} {F}\n{S}\n{C}, {Us} {Zp}", "Mail it to {S}, {C}, {Us} {Zp}.",
           "Please write to {S}, {C} {P}.", "{t} {G} {F}\n{S}\n{C}\n{P}"],
    "de": ["{G} {F}\n{S}\n{P} {C}", "{t} {G} {F}\n{S}\n{P} {C}"],
    "it": ["{G} {F}\n{S}\n{P} {C}", "{t} {G} {F}\n{S}\n{P} {C} ({Pv})"],
    "es": ["{G} {F}\n{S}\n{P} {C}", "{t} {G} {F}\n{S}\n{P} {C}"],
}
for _lang, _frames in ADDRESS_BLOCKS.items():
    MORE_FRAMES[_lang] += _frames + _frames
US_STATES = "AL AZ CA CO FL GA IL MA MI MN NY OH OR PA TX VA WA".split()
# Two persons joined by a conjunction are two persons, not firms.
PERSON_PAIRS = {"fr": ["Présents : {G} {F} et {G} {F}."], "en": ["Present: {G} {F} and {G} {F}."],
                "de": ["Anwesend: {G} {F} und {G} {F}."], "it": ["Presenti: {G} {F} e {G} {F}."],
                "es": ["Asistentes: {G} {F} y {G} {F}."]}
for _lang, _frames in PERSON_PAIRS.items():
    MORE_FRAMES[_lang] += _frames + _frames
# The frames of two firms side by side, with two persons.
for _lang, _frames in JOINED_FRAMES.items():
    MORE_FRAMES[_lang] += [f.replace("{O}", "{G} {F}") for f in _frames]
# Partners after a family name: part of the firm's name.
PARTNER_FORMS = {"fr": ["et Associés", "& Fils", "& Cie", "et Fils", "Frères"],
                 "en": ["& Sons", "and Partners", "& Co", "Brothers", "& Partners"],
                 "de": ["& Co.", "und Partner", "& Söhne", "& Partner", "Gebrüder"],
                 "it": ["& C.", "e Figli", "& Figli", "e Associati", "Fratelli"],
                 "es": ["y Asociados", "e Hijos", "y Cía.", "Hermanos", "& Asociados"]}
# Labels of values that are no name (bank and phone fields), with a holder
# before them or not: "IBAN", "BIC", "Tel." are words of the form, never a
# person, an organisation or a street.
LABEL_FRAMES = {
    "fr": ["IBAN : {Ib}\nBIC : {Bc}", "Titulaire : {G} {F}\nIBAN : {Ib}", "Tél. : {Ph}", "Tél. : {Ph}\nFax : {Ph}",
           "{G} {F}\nTél. : {Ph}\nIBAN : {Ib}", "N° SIRET : 1{d}2 {d}45 6{d}8 000{d}{d}", "Réf. client : {X}"],
    "en": ["IBAN: {Ib}\nBIC: {Bc}", "Account holder: {G} {F}\nIBAN: {Ib}", "Tel.: {Ph}", "Tel: {Ph}\nFax: {Ph}",
           "{G} {F}\nTel.: {Ph}\nIBAN: {Ib}", "VAT No.: GB{d}{d}{d} {d}{d}{d}{d} {d}{d}", "Customer ref.: {X}"],
    "de": ["IBAN: {Ib}\nBIC: {Bc}", "Kontoinhaber: {G} {F}\nIBAN: {Ib}", "Tel.: {Ph}", "Tel.: {Ph}\nFax: {Ph}",
           "{G} {F}\nTel.: {Ph}\nIBAN: {Ib}", "USt-IdNr.: DE{d}{d}{d}{d}{d}{d}{d}{d}{d}", "Kundennr.: {X}",
           "HRB {X}, Amtsgericht {C}"],
    "it": ["IBAN: {Ib}\nBIC: {Bc}", "Intestatario: {G} {F}\nIBAN: {Ib}", "Tel.: {Ph}", "Tel.: {Ph}\nFax: {Ph}",
           "{G} {F}\nTel.: {Ph}\nIBAN: {Ib}", "P. IVA: 0{d}{d}{d}{d}{d}{d}{d}{d}{d}{d}", "Cod. cliente: {X}"],
    "es": ["IBAN: {Ib}\nBIC: {Bc}", "Titular: {G} {F}\nIBAN: {Ib}", "Tel.: {Ph}", "Tel.: {Ph}\nFax: {Ph}",
           "{G} {F}\nTel.: {Ph}\nIBAN: {Ib}", "NIF: B{d}{d}{d}{d}{d}{d}{d}{d}", "Ref. cliente: {X}"],
}
for _lang, _frames in LABEL_FRAMES.items():
    MORE_FRAMES[_lang] += _frames
IBAN_COUNTRIES = {"fr": "FR", "en": "GB", "de": "DE", "it": "IT", "es": "ES"}
# Headings and titles in title case: capitalised common words ({Q}) that
# are no names, and brand and model names of products ({R}) that are no
# firms, in sentences that buy or use them; imperatives heading a sentence
# ({Iv}); job nouns after "as" ({Jb}).
HEADING_FRAMES = {
    "fr": ["Rapport annuel 20{d}{d} : {Q} et {Q}", "{Q} {q} : {Q} et {Q}", "Sommaire\n1. {Q}\n2. {Q} {q}\n3. {Q}",
           "J'ai acheté un {R} la semaine dernière.", "Nous avons commandé une {Pr} et un {R}.", "{G} {F} a reçu un {R} pour son anniversaire.",
           "{Iv} le formulaire à {O} avant le {D}.", "{Iv} votre dossier avant {Z}.",
           "{G} {F} travaille comme {Jb} à {C}.", "Le {Q} et les {Q} arrivent en {Z}.",
           "Attention : {q} {q} avant {Z}.", "Objet : {Q} du {Q}"],
    "en": ["Annual Report 20{d}{d}: {Q} and {Q}", "{Q} {Q}: {Q} and {Q}", "Contents\n1. {Q}\n2. {Q} {Q}\n3. {Q}",
           "I bought a {R} last week.", "We ordered a {Pr} and a {R}.", "{G} {F} got a {R} for her birthday.",
           "{Iv} the form to {O} before {D}.", "{Iv} your file before {Z}.",
           "{G} {F} works as a {Jb} in {C}.", "The {Q} {Q} starts in {Z}.",
           "Warning: {Q} {Q} before {Z}.", "Subject: {Q} of {Q}"],
    "de": ["Jahresbericht 20{d}{d}: {Nd} und {Nd}", "{Nd} und {Nd}: {Q} {Nd}", "Inhalt\n1. {Nd}\n2. {Nd}\n3. {Q}",
           "Ich habe letzte Woche ein {R} gekauft.", "Wir haben eine {Pr} und ein {R} bestellt.", "{G} {F} hat zum Geburtstag ein {R} bekommen.",
           "{Iv} Sie das Formular bis zum {D} an {O}.", "{Iv} Sie Ihre Unterlagen bis {Z}.",
           "{G} {F} arbeitet als {Jb} in {C}.", "Der {Nd} und die {Nd} beginnen im {Z}.",
           "Wichtiger Hinweis: {Nd} und {Nd} am {Z}.", "Betreff: {Nd} und {Nd}",
           "Ich habe eine {Jb} und einen {Jb} gefragt.", "Als {Jb} kennt sie die {Nd}."],
    "it": ["Relazione annuale 20{d}{d}: {Q} e {Q}", "{Q} {q}: {Q} e {Q}", "Indice\n1. {Q}\n2. {Q} {q}\n3. {Q}",
           "Ho comprato un {R} la settimana scorsa.", "Abbiamo ordinato una {Pr} e un {R}.", "{G} {F} ha ricevuto un {R} per il compleanno.",
           "{Iv} il modulo a {O} entro il {D}.", "{Iv} la pratica entro {Z}.",
           "{G} {F} lavora come {Jb} a {C}.", "I {Q} e il {Q} arrivano a {Z}.",
           "Attenzione: {q} {q} prima di {Z}.", "Oggetto: {Q} del {Q}"],
    "es": ["Informe anual 20{d}{d}: {Q} y {Q}", "{Q} {q}: {Q} y {Q}", "Índice\n1. {Q}\n2. {Q} {q}\n3. {Q}",
           "Compré un {R} la semana pasada.", "Hemos pedido una {Pr} y un {R}.", "{G} {F} recibió un {R} por su cumpleaños.",
           "{Iv} el formulario a {O} antes del {D}.", "{Iv} su expediente antes de {Z}.",
           "{G} {F} trabaja como {Jb} en {C}.", "Las {Q} y el {Q} llegan en {Z}.",
           "Atención: {q} {q} antes de {Z}.", "Asunto: {Q} del {Q}"],
}
for _lang, _frames in HEADING_FRAMES.items():
    MORE_FRAMES[_lang] += _frames
IMPERATIVES = {
    "fr": ["Envoyez", "Renvoyez", "Adressez", "Transmettez", "Retournez", "Complétez", "Signez", "Vérifiez",
           "Déposez", "Merci d'envoyer"],
    "en": ["Send", "Return", "Forward", "Please send", "Submit", "Post", "Mail", "Deliver", "Complete", "Sign"],
    "de": ["Senden", "Schicken", "Übermitteln", "Reichen", "Bringen", "Geben", "Leiten", "Faxen", "Mailen"],
    "it": ["Inviate", "Invii", "Spedisca", "Consegni", "Trasmetta", "Restituisca", "Compili", "Firmi", "Mandi"],
    "es": ["Envíe", "Remita", "Mande", "Entregue", "Devuelva", "Rellene", "Firme", "Presente", "Envíen"],
}
JOB_NOUNS = {
    "fr": ["comptable", "électricien", "boulangère", "enseignante", "avocat", "ingénieure", "pharmacien",
           "secrétaire", "plombier", "vendeuse", "chauffeur", "architecte"],
    "en": ["teacher", "plumber", "lawyer", "accountant", "baker", "electrician", "pharmacist", "driver",
           "engineer", "secretary", "architect", "carpenter"],
    "de": ["Lehrerin", "Elektriker", "Bäcker", "Ärztin", "Verkäuferin", "Buchhalter", "Ingenieurin", "Hausmeister",
           "Erzieherin", "Steuerberater", "Tischler", "Pflegerin", "Fahrer", "Architektin"],
    "it": ["insegnante", "idraulico", "avvocato", "commercialista", "fornaio", "elettricista", "farmacista",
           "autista", "ingegnere", "segretaria", "architetto", "falegname"],
    "es": ["profesora", "fontanero", "abogado", "contable", "panadero", "electricista", "farmacéutica",
           "conductor", "ingeniera", "secretaria", "arquitecto", "carpintero"],
}
# Titles in full before a family name alone, heading a sentence; towns
# after verbs of moving and delivering, and towns after a public body of
# theirs (the town is a place, the phrase no firm); a signature on the
# line of its formula.
TITLE_PLACE_FRAMES = {
    "fr": ["Monsieur {F} a quitté {O} en {Z}.", "Madame {F} est arrivée hier soir.", "Monsieur {F} et Madame {F} sont venus.",
           "{O} livre à {C} et à {C}.", "Le siège a déménagé de {C} à {C}.", "Il est parti de {C} pour {C}.",
           "Elle travaille à l'hôpital de {C}.", "Cordialement, {G} {F}", "Bien à vous, {G} {F}", "Le colis part du {S}, {P} {C}.",
           "Envoyez le chèque à {O}, {S}, {P} {C}."],
    "en": ["Mr {F} left {O} in {Z}.", "Mrs {F} arrived last night.", "Mr {F} and Mrs {F} came along.",
           "{O} delivers to {C} and {C}.", "The office moved from {C} to {C}.", "She drove from {C} to {C}.",
           "He works at the hospital in {C}.", "Kind regards, {G} {F}", "Best wishes, {G} {F}", "The parcel leaves {S}, {C} {P}.",
           "Send the cheque to {O}, {S}, {C} {P}."],
    "de": ["Herr {F} hat {O} im {Z} verlassen.", "Frau {F} ist gestern angekommen.", "Herr {F} und Frau {F} kamen mit.",
           "{O} liefert nach {C} und {C}.", "Der Sitz ist von {C} nach {C} umgezogen.", "Sie fuhr von {C} nach {C}.",
           "Er arbeitet im Krankenhaus in {C}.", "Mit freundlichen Grüßen {G} {F}", "Viele Grüße, {G} {F}", "Das Paket geht an {S}, {P} {C}.",
           "Senden Sie den Scheck an {O}, {S}, {P} {C}.",
           "Die {O} hat den Auftrag erhalten.", "Der Vorstand der {O} tagt am {Z}.", "Wir danken der {O} für die Spende.",
           "Er ist Mitglied im {O}.", "Die Geschäftsführung der {O} hat entschieden.", "Bei der {O} in {C} arbeiten {d}0 Leute.",
           "Laut der {O} steigen die Preise.", "Die {Gs} fördert junge Forscher.", "Ein Antrag an die {Gs} liegt vor."],
    "it": ["Il signor {F} ha lasciato {O} a {Z}.", "La signora {F} è arrivata ieri sera.", "Signora {G} {F}, la sua pratica è pronta.",
           "{O} consegna a {C} e a {C}.", "La sede si è spostata da {C} a {C}.", "È partito da {C} per {C}.",
           "Lavora all'ospedale di {C}.", "Cordiali saluti, {G} {F}", "Un saluto, {G} {F}", "Il pacco parte da {S}, {P} {C}.",
           "Inviate l'assegno a {O}, {S}, {P} {C}."],
    "es": ["El señor {F} dejó {O} en {Z}.", "La señora {F} llegó anoche.", "Señora {F}, su pedido está listo.",
           "{O} reparte en {C} y en {C}.", "La sede se trasladó de {C} a {C}.", "Salió de {C} hacia {C}.",
           "Trabaja en el hospital de {C}.", "Un cordial saludo, {G} {F}", "Saludos, {G} {F}", "El paquete sale de {S}, {P} {C}.",
           "Envíe el cheque a {O}, {S}, {P} {C}."],
}
for _lang, _frames in TITLE_PLACE_FRAMES.items():
    MORE_FRAMES[_lang] += _frames
# Holidays and sale seasons, capitalised, and verbs heading a sentence
# before a firm or a person ({Hd}, {Ov}).
HOLIDAYS = {
    "fr": ["Noël", "Pâques", "la Toussaint", "la Pentecôte", "l'Ascension", "la Saint-Sylvestre", "les Soldes d'hiver"],
    "en": ["Christmas", "Easter", "New Year", "Boxing Day", "Halloween", "Whitsun", "the January Sales"],
    "de": ["Weihnachten", "Ostern", "Pfingsten", "Silvester", "Neujahr", "Fasching", "den Winterschlussverkauf"],
    "it": ["Natale", "Pasqua", "Ferragosto", "Capodanno", "l'Epifania", "Carnevale", "i Saldi invernali"],
    "es": ["Navidad", "Semana Santa", "Nochevieja", "Año Nuevo", "Reyes", "Carnaval", "las Rebajas de enero"],
}
OPENING_VERBS = {
    "fr": ["Remercions", "Félicitons", "Rappelons", "Informons", "Contactez", "Appelez", "Écrivez"],
    "en": ["Thank", "Congratulate", "Remind", "Inform", "Contact", "Call", "Ask"],
    "de": ["Danken", "Gratulieren", "Erinnern", "Informieren", "Kontaktieren", "Fragen", "Rufen"],
    "it": ["Ringraziamo", "Ricordiamo", "Informiamo", "Contattate", "Chiamate", "Scrivete", "Avvisiamo"],
    "es": ["Felicitamos", "Recordamos", "Informamos", "Contacte", "Llame", "Escriba", "Avisamos"],
}
OPENING_FRAMES = {
    "fr": ["{Ov} {Ex} pour sa patience.", "{Ov} {Ex} avant {Hd}.", "Fermé pendant {Hd}.",
           "Le magasin ouvre le dimanche avant {Hd}.", "{Q} important : le bureau ferme à {Hd}.", "{Q} : {q} {q} {q}."],
    "en": ["{Ov} {Ex} before {Hd}.", "{Ov} {Ex} for the help.", "Closed over {Hd}.",
           "The shop opens on Sunday before {Hd}.", "Important {Q}: the office closes at {Hd}.", "{Q}: {q} {q} {q}."],
    "de": ["{Ov} Sie {Ex} wegen der Hilfe.", "{Ov} Sie {Ex} vor {Hd}.", "Geschlossen über {Hd}.",
           "Der Laden öffnet am Sonntag vor {Hd}.", "Wichtige {Nd}: das Büro schließt an {Hd}.", "{Nd}: {q} {q} {q}."],
    "it": ["{Ov} {Ex} per la pazienza.", "{Ov} {Ex} prima di {Hd}.", "Chiuso durante {Hd}.",
           "Il negozio apre la domenica prima di {Hd}.", "{Q} importante: l'ufficio chiude a {Hd}.", "{Q}: {q} {q} {q}."],
    "es": ["{Ov} a {Ex} su paciencia.", "{Ov} a {Ex} antes de {Hd}.", "Cerrado durante {Hd}.",
           "La tienda abre el domingo antes de {Hd}.", "{Q} importante: la oficina cierra en {Hd}.", "{Q}: {q} {q} {q}."],
}
for _lang, _frames in OPENING_FRAMES.items():
    MORE_FRAMES[_lang] += _frames
# Brand and model names: products, never firms.
PRODUCTS += ["Peugeot 208", "Volkswagen Golf", "Toyota Yaris", "Nintendo Switch", "Sony Bravia", "Bosch Serie 6",
             "Miele Complete", "Philips Hue", "Canon EOS", "Lenovo Yoga", "Huawei Mate", "Opel Corsa",
             "Vespa Primavera", "Ford Fiesta", "Xiaomi Redmi", "Garmin Forerunner", "Nikon Coolpix", "GoPro Hero",
             "Kitchenaid Artisan", "Moulinex Cookeo", "Lego Technic", "Citroën Berlingo", "Skoda Octavia",
             "Dacia Sandero", "Hyundai Tucson", "Kia Picanto", "Mazda CX-5", "Nissan Micra", "Audi Quattro",
             "Vorwerk Kobold", "Braun Series 9", "Tefal Actifry", "Rowenta Silence", "Krups Evidence",
             "Smeg Galileo", "De'Longhi Magnifica", "Siemens iQ500", "Apple iPad", "Microsoft Surface",
             "Sonos Era", "Bose QuietComfort", "Fitbit Charge", "Polaroid Now", "Yamaha Clavinova"]


SYLLABLES = ["ka", "lo", "vi", "tra", "mon", "zel", "ri", "dex", "pho", "nu", "ast", "or", "qui", "bel", "sys",
             "tel", "mar", "ix", "on", "va", "gen", "tor", "lum", "ex", "sa", "pri", "cor", "vo", "ne", "al"]


def invented_word(rnd):
    word = "".join(rnd.choice(SYLLABLES) for _ in range(rnd.randint(2, 3)))
    form = rnd.random()
    if form < 0.2:
        return word.upper()
    if form < 0.3:
        return word[:1].upper() + word[1:] + rnd.choice(["X", "Pro", "Max", " 360", "Link", "Net"])
    return word[:1].upper() + word[1:]


LABELS = {"G": "GIVEN_NAME", "F": "FAMILY_NAME", "U": "USERNAME", "S": "STREET_ADDRESS", "P": "POSTAL_CODE",
          "C": "CITY", "O": "ORGANIZATION"}


# Invented family and given names in each language's manner: a stem of two
# syllables and one of the language's endings. They outnumber the real
# pools, so the tagger learns a person from the given name, the context and
# the word's form rather than from a few hundred family names it knows.
NAME_SYLLABLES = {
    "fr": "ba bel bou cha cor da de fer ga gri la le lo ma mar mo pa per ro sau ta tes va vi",
    "en": "ash black brad cal dun fair hal har ken lang mar nor pen red ros stan thorn wal whit win",
    "de": "al ber brun eck feld gro hal her kes lind loh mei nol rau ried schw stei tie wal wen",
    "it": "bar bel bon ca cas co fer gal len lo man mar mor pa pel ros sal tor val ven",
    "es": "al ar bar be ca co ech gal gar ir lan lo mar mon ol que ri sal ur val",
}
FAMILY_ENDINGS = {
    "fr": "ard ier et eau in ot ais on elle ac y",
    "en": "son ley ton ford wood well by field man ridge",
    "de": "mann er ert rich hardt stein berg ke ler brecht",
    "it": "ini etti elli one ari ucci ato esi otti ieri",
    "es": "ez ero eda ales illo ana ueta aga era ino",
}
GIVEN_ENDINGS = {
    "fr": "ine ette ien ice elle ard ène in",
    "en": "ley wyn ton ia ie an ella",
    "de": "hild bert mut traud win frid a e",
    "it": "o a ina ino ella etto io",
    "es": "o a ina ito ela ón ia",
}


def invented_names(rnd, lang, endings, count):
    syllables, ends = NAME_SYLLABLES[lang].split(), endings[lang].split()
    names = set()
    while len(names) < count:
        names.add(capitalise(rnd.choice(syllables) + rnd.choice(syllables) + rnd.choice(ends)))
    return sorted(names)


def first_name_blocks():
    text = open(os.path.join(ROOT, "engine", "detect", "lists", "generated_first_names.cpp"), encoding="utf-8").read()
    body = text[text.index("const char* const first_names"):]
    body = body[:body.index(";")]
    blocks, current = {}, None
    for line in body.splitlines():
        line = line.strip()
        if line.startswith("//"):
            current = line[2:].strip()
            blocks[current] = []
        elif line.startswith('"') and current:
            blocks[current] += line.strip('"').split()
    return blocks


def common_words(excluded):
    text = open(os.path.join(ROOT, "engine", "detect", "lists", "generated_common_words.cpp"), encoding="utf-8").read()
    words = set()
    for literal in re.findall(r'"([^"]*)"', text):
        for w in literal.split():
            if w.isalpha() and len(w) >= 3 and w not in excluded:
                words.add(w)
    return sorted(words)


def known_organisations():
    names = []
    for line in open(os.path.join(ROOT, "tools", "vocabularies", "sources", "known_organisation_phrases.txt"),
                     encoding="utf-8"):
        if line.startswith("#"):
            continue
        for name in line.strip().split("|"):
            name = name.strip()
            if name:
                names.append(" ".join(written_name(w) for w in name.split()))
    return names


def written_name(word):
    """A word of the folded list as a name writes it: short words in
    capitals (AMD, ABB), particles in small letters, others capitalised."""
    if word in ("de", "du", "des", "la", "le", "di", "del", "della", "and", "of", "the", "und", "y", "et", "e"):
        return word
    if len(word) <= 3:
        return word.upper()
    return capitalise(word)


def words_of(pool):
    """The names of a pool: blank-separated, "~" standing for a blank inside
    a name (Le Gall, La Rochelle)."""
    return [n.replace("~", " ") for n in pool.split()]


def capitalise(folded):
    return "-".join(p[:1].upper() + p[1:] for p in folded.split("-"))


def three_parts(names):
    """Training, held out (the first fifth) and calibration (the next tenth)
    of a shuffled pool."""
    held = max(1, len(names) // 5)
    calibration = held + max(1, len(names) // 10)
    return names[calibration:], names[:held], names[held:calibration]


def split_pool(rnd, items):
    items = sorted(set(items))
    rnd.shuffle(items)
    return three_parts(items)


def split_languages(rnd, pools):
    """Splits the pools of every language at once, by folded name, so that a
    name two languages share (Martin, Thomas) falls in the same part in
    every language."""
    names = sorted({plain_fold(n) for items in pools.values() for n in items})
    rnd.shuffle(names)
    parts = [set(part) for part in three_parts(names)]
    return {lang: tuple([n for n in sorted(set(items)) if plain_fold(n) in part] for part in parts)
            for lang, items in pools.items()}


def postcode(rnd, lang):
    if lang == "en" and rnd.random() < 0.6:
        letters = "ABCDEFGHJKLMNPRSTUWYZ"
        # One or two letters, a district of one or two digits (sometimes a
        # letter after it), a blank, a digit and two letters.
        area = rnd.choice(letters) + (rnd.choice(letters) if rnd.random() < 0.6 else "")
        district = str(rnd.randint(1, 20)) + (rnd.choice("ABEHMNPRVWXY") if rnd.random() < 0.1 else "")
        return area + district + " " + str(rnd.randint(1, 9)) + rnd.choice(letters) + rnd.choice(letters)
    if lang == "de" and rnd.random() < 0.15:
        return str(rnd.randint(1000, 9999))
    return "%05d" % rnd.randint(1000, 98999)


def plain_fold(text):
    import unicodedata
    s = unicodedata.normalize("NFD", text.lower())
    return re.sub(r"[^a-z0-9]", "", "".join(c for c in s if not unicodedata.combining(c)))


class pools:
    PARTS = {"train": 0, "eval": 1, "calibration": 2}

    def __init__(self, rnd, part):
        blocks = first_name_blocks()
        listed_first = {plain_fold(n) for names in first_name_blocks().values() for n in names}
        # Firms named after a person ("Given Family") look like persons and
        # would teach the tagger to read unknown persons as firms; they stay
        # to the rules' list.
        orgs_known = [n for n in known_organisations() if plain_fold(n.split()[0]) not in listed_first]
        known = split_pool(rnd, orgs_known)
        self.given, self.rare, self.family, self.towns, self.firms = {}, {}, {}, {}, {}
        listed = {plain_fold(n) for names in blocks.values() for n in names}
        pick = self.PARTS[part]
        given = split_languages(rnd, {lang: [capitalise(n) for n in blocks[BLOCKS[lang]]] for lang in LANGS})
        rare = split_languages(rnd, {lang: [n for n in RARE_GIVEN[lang].split() if plain_fold(n) not in listed]
                                     for lang in LANGS})
        family = split_languages(rnd, {lang: words_of(FAMILY[lang]) for lang in LANGS})
        towns = split_languages(rnd, {lang: words_of(TOWNS[lang]) for lang in LANGS})
        firms = split_languages(rnd, {lang: FIRM_STEMS[lang].split("|") for lang in LANGS})
        invented = random.Random(rnd.random())
        self.invented_family, self.invented_given = {}, {}
        for lang in LANGS:
            self.invented_family[lang] = split_pool(invented, invented_names(invented, lang, FAMILY_ENDINGS, 600))[pick]
            self.invented_given[lang] = split_pool(invented, invented_names(invented, lang, GIVEN_ENDINGS, 300))[pick]
        for lang in LANGS:
            self.given[lang] = given[lang][pick]
            self.rare[lang] = rare[lang][pick] or given[lang][pick]
            self.family[lang] = family[lang][pick]
            self.towns[lang] = towns[lang][pick]
            self.firms[lang] = firms[lang][pick]
        self.known = known[pick]
        excluded = listed | {plain_fold(n) for pool in (FAMILY, TOWNS, RARE_GIVEN) for v in pool.values()
                             for n in words_of(v)}
        self.common = common_words(excluded)


def record(rnd, lang, p):
    draw = rnd.random()
    if draw < 0.07:
        frame = rnd.choice(FILE_FRAMES)
    elif draw < 0.10:
        frame = rnd.choice(NUMBER_FRAMES)
    elif draw < 0.20:
        frame = rnd.choice(PROSE_FRAMES)
    elif draw < 0.55:
        frame = rnd.choice(MORE_FRAMES[lang])
    else:
        frame = rnd.choice(FRAMES[lang])
    text, spans = [], []
    last = {}
    pos = 0

    def put(value, label=None):
        nonlocal pos
        data = value.encode("utf-8")
        if label:
            spans.append((pos, pos + len(data), label))
        text.append(value)
        pos += len(data)

    def put_given():
        draw = rnd.random()
        last["g"] = rnd.choice(p.rare[lang] if draw < 0.2 else p.invented_given[lang] if draw < 0.35 else
                               p.given[lang])
        put(last["g"], "GIVEN_NAME")

    def put_family():
        last["f"] = rnd.choice(p.family[lang] if rnd.random() < 0.4 else p.invented_family[lang])
        if rnd.random() < 0.05:
            last["f"] = last["f"].upper()
        put(last["f"], "FAMILY_NAME")

    def put_person():
        draw = rnd.random()
        if draw < 0.7:
            put_given()
            put(" ")
            put_family()
        elif draw < 0.85:
            put_family()
        else:
            put(rnd.choice(TITLES[lang]) + " ")
            put_family()

    def put_organisation():
        draw = rnd.random()
        if draw < 0.1:
            forms = PARTNER_FORMS[lang]
            form = rnd.choice(forms)
            family = rnd.choice(p.family[lang] if rnd.random() < 0.5 else p.invented_family[lang])
            put((form + " " + family) if form in ("Gebrüder", "Fratelli", "Hermanos")
                else (family + " " + form), "ORGANIZATION")
        elif draw < 0.4 and p.known:
            put(rnd.choice(p.known), "ORGANIZATION")
        else:
            firm = rnd.choice(p.firms[lang])
            if rnd.random() < 0.3:
                # A trade of the stems with a family name of the pool:
                # firms of names the tagger has not seen.
                trade = rnd.choice(TRADES[lang])
                family = rnd.choice(p.family[lang] if rnd.random() < 0.5 else p.invented_family[lang])
                firm = family + " " + trade if lang == "en" else trade + " " + family
            if rnd.random() < 0.7:
                firm += " " + rnd.choice(LEGAL[lang])
            put(firm, "ORGANIZATION")

    for part in re.split(r"(\{[A-Za-z][a-z0-9]?\})", frame):
        m = re.fullmatch(r"\{([A-Za-z][a-z0-9]?)\}", part)
        if not m:
            put(part)
            continue
        k = m.group(1)
        if k == "G":
            put_given()
        elif k == "F":
            put_family()
        elif k in "gf":
            put(plain_fold(last.get(k, "x")))
        elif k == "U":
            g, f = plain_fold(rnd.choice(p.given[lang])), plain_fold(rnd.choice(p.family[lang]))
            put(rnd.choice([g[0] + f, g + "." + f, g + "_" + f, f + str(rnd.randint(1, 99)), g + f[:3]]), "USERNAME")
        elif k == "S":
            form = rnd.choice(STREET_FORMS[lang])
            name = rnd.choice(STREET_NAMES[lang])
            if rnd.random() < 0.3:
                name = rnd.choice(p.family[lang])
            put(form.format(n=rnd.randint(1, 180), m=rnd.randint(1, 9), s=name, a=rnd.choice(STREET_ADJECTIVES)),
                "STREET_ADDRESS")
        elif k == "P":
            put(postcode(rnd, lang), "POSTAL_CODE")
        elif k == "C":
            put(rnd.choice(p.towns[lang]), "CITY")
        elif k == "O":
            put_organisation()
        elif k == "Us":
            put(rnd.choice(US_STATES))
        elif k == "Zp":
            put("%05d" % rnd.randint(1000, 99950) + ("-%04d" % rnd.randint(0, 9999) if rnd.random() < 0.4 else ""),
                "POSTAL_CODE")
        elif k == "Pv":
            put(rnd.choice("MI TO RM NA BO FI VE GE PA BA".split()))
        elif k == "Ft":
            put(rnd.choice(p.towns[lang]), "FAMILY_NAME")
        elif k == "W":
            put(rnd.choice(NEG_WORDS[lang]))
        elif k == "R":
            put(rnd.choice(PRODUCTS))
        elif k == "H":
            put(rnd.choice(HEADINGS[lang]))
        elif k == "X":
            put(str(rnd.randint(10000, 99999)))
        elif k == "D":
            put("%02d/%02d/20%02d" % (rnd.randint(1, 28), rnd.randint(1, 12), rnd.randint(10, 25)))
        elif k == "A":
            put("%d,%02d" % (rnd.randint(10, 9999), rnd.randint(0, 99)))
        elif k == "d":
            put(str(rnd.randint(1, 9)))
        elif k in "Qq":
            w = rnd.choice(p.common)
            put(capitalise(w) if k == "Q" or (lang == "de" and rnd.random() < 0.4) else w)
        elif k == "Z":
            put(rnd.choice(CALENDAR[lang].split()))
        elif k == "T":
            put(rnd.choice(FILE_TAILS))
        elif k == "E":
            put(rnd.choice(EXTENSIONS))
        elif k == "K":
            put(rnd.choice(DOTTED))
        elif k == "Y":
            put("20%02d-%02d-%02d" % (rnd.randint(10, 25), rnd.randint(1, 12), rnd.randint(1, 28)))
        elif k == "Nd":
            put(rnd.choice(GERMAN_NOUNS))
        elif k == "Ex":
            draw = rnd.random()
            if draw < 0.45:
                put_person()
            elif draw < 0.9:
                put_organisation()
            else:
                put(rnd.choice(p.towns[lang]), "CITY")
        elif k == "Rn":
            put(rnd.choice(ROLE_NOUNS[lang]))
        elif k == "Jn":
            put(rnd.choice(FUNCTION_NOUNS[lang]))
        elif k in ("h1", "h2", "h3"):
            put(TABLE_HEADS[lang][int(k[1]) - 1])
        elif k == "s":
            put(rnd.choice(STREET_NAMES[lang]))
        elif k == "a":
            put(rnd.choice(STREET_ADJECTIVES))
        elif k == "t":
            put(rnd.choice(TITLES[lang]))
        elif k == "N":
            put(invented_word(rnd))
        elif k == "Ib":
            groups = ["%04d" % rnd.randint(0, 9999) for _ in range(4)]
            if lang == "en":
                groups[0] = "".join(rnd.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(4))
            put(IBAN_COUNTRIES[lang] + "%02d " % rnd.randint(10, 99) + " ".join(groups) + " %02d" % rnd.randint(0, 99))
        elif k == "Bc":
            put("".join(rnd.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(4)) + IBAN_COUNTRIES[lang] +
                rnd.choice(["2X", "PP", "MM", "FF", "21"]))
        elif k == "Ph":
            put("0%d %02d %02d %02d %02d" % ((rnd.randint(1, 9),) + tuple(rnd.randint(0, 99) for _ in range(4))))
        elif k == "Hd":
            put(rnd.choice(HOLIDAYS[lang]))
        elif k == "Ov":
            put(rnd.choice(OPENING_VERBS[lang]))
        elif k == "Pr":
            put(invented_word(rnd).capitalize() + " " + rnd.choice(["Pro", "Max", "Mini", "Air", "Plus", "Go",
                                                                      str(rnd.randint(2, 900)), "X" + str(rnd.randint(1, 9))]))
        elif k == "Iv":
            put(rnd.choice(IMPERATIVES[lang]))
        elif k == "Jb":
            put(rnd.choice(JOB_NOUNS[lang]))
        elif k == "Gs":
            put(rnd.choice([rnd.choice(p.given[lang]) + "-" + rnd.choice(p.family[lang]) + "-Stiftung",
                            "Stiftung " + rnd.choice(p.family[lang] + p.invented_family[lang]),
                            rnd.choice(p.invented_family[lang]) + "-Stiftung"]), "ORGANIZATION")
        elif k == "V":
            put("%d.%0*d" % (rnd.randint(0, 99), rnd.randint(1, 4), rnd.randint(0, 99)))
    return "".join(text), spans


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def write(path, rnd, p, count):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        for i in range(count):
            lang = LANGS[i % len(LANGS)]
            text, spans = record(rnd, lang, p)
            out.write("%s\t%s\t%s\n" % (lang, ";".join("%d-%d-%s" % s for s in spans), escape(text)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=27)
    parser.add_argument("--out", required=True)
    parser.add_argument("--train", type=int, default=30000)
    parser.add_argument("--eval", type=int, default=2500)
    parser.add_argument("--calibration", type=int, default=3000)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    # The pools are split with the seed alone, so the three files agree on
    # which names are held out and which calibrate.
    for name, count, salt in (("train", args.train, 1), ("eval", args.eval, 2), ("calibration", args.calibration, 3)):
        write(os.path.join(args.out, name + ".tsv"), random.Random(args.seed * 2 + salt),
              pools(random.Random(args.seed), name), count)

if __name__ == "__main__":
    main()
