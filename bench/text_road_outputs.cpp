// Writes what "detect", "anonymize_text" (with tags and with substitutes)
// and "restore_text" answer through mvt_process for a few thousand texts:
// seeded generated texts in five languages, value-dense ones among them, and
// the texts of the evaluation sets kept in the tree. Two builds of the engine
// give the same file byte for byte when the text road's outputs are the same.
//
//   text_road_outputs OUTPUT [COUNT]
//
// The texts come from a fixed seed; COUNT (default 3000) generated texts are
// written before the evaluation texts. With MVT_RULES_ONLY set the engine
// runs without its models, which keeps the rule pass's outputs comparable
// across a change of the models; MVT_MODEL_FILE and MVT_SPAN_MODEL_FILE name
// a tagger and a span model file to use in place of the embedded ones, and
// MVT_TAGGER_ONLY leaves the span model out.
#include "engine/interface/morvantel_engine.h"
#include "tools/model_training/model_file.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fixed_random.h"

namespace
{
    using words = std::vector<std::string>;

    // One language's stock of words, from which value() and make_text() draw. Each list must hold
    // at least one entry, since pick() takes the draw modulo the list's size.
    struct language
    {
        // Filler between the values. Capitalised words are mixed in, so a capital alone does not
        // mark a value.
        words prose;
        words first_names;
        words family_names;
        words towns;
        words streets;
        // Company forms such as "SARL" or "GmbH" stand beside bare names such as "Renault", so
        // both shapes turn up.
        words organisations;
        words cues;  // words before a value: "tél.", "IBAN", "né le"...
    };

    // The table is built at the first call and lives until the program ends, so references into it
    // stay valid. The index is the language: 0 French, 1 English, 2 German, 3 Italian, 4 Spanish.
    // value() indexes its phone prefixes in this same order and make_text() draws an index below
    // 5, so a language added or moved here has to be followed in both.
    const std::vector<language>& languages()
    {
        // The length of a list is the modulus of its draw, so adding or removing a single word
        // changes which words later texts get. A word listed twice, such as "for" or "für", comes
        // up twice as often as its neighbours.
        static const std::vector<language> all = {
            {{"le", "rapport", "de", "la", "réunion", "du", "comité", "a", "été", "envoyé", "à", "tous", "les",
              "membres", "budget", "prévu", "pour", "l'année", "suivante", "dossier", "numéro", "projet", "équipe",
              "contrat", "signé", "avec", "client", "délai", "livraison", "semaine", "mois", "Monsieur", "Madame",
              "directeur", "société", "facture", "Le", "La", "Nous", "vous", "remercions", "votre", "courrier"},
             {"Jean", "Marie", "Sophie", "Pierre", "Élodie", "François", "Camille", "Luc", "Chloé"},
             {"Martin", "Dubois", "Rousseau", "Mercier", "Lefèvre", "Girard", "Boyer", "Faure"},
             {"Paris", "Lyon", "Villeurbanne", "Rennes", "Nantes", "Saint-Étienne", "Bordeaux", "Nancy"},
             {"12 rue de la Paix", "4 chemin de Verdun", "27 avenue Jean Jaurès", "3 bis boulevard Voltaire"},
             {"Renault", "Morvillier SARL", "Banque du Rhône", "Atelier Vega SAS", "Mairie de Lyon"},
             {"tél.", "IBAN", "né le", "courriel", "adresse", "N° SS", "Tel :", "le"}},
            {{"the", "meeting", "was", "held", "on", "Tuesday", "and", "minutes", "follow", "report", "sent", "to",
              "all", "members", "of", "committee", "budget", "for", "next", "year", "file", "number", "project",
              "team", "contract", "signed", "with", "client", "delivery", "week", "month", "Dear", "Sir", "We",
              "thank", "you", "for", "your", "letter", "Please", "find", "attached", "invoice", "The"},
             {"James", "Emily", "Oliver", "Sarah", "William", "Charlotte", "Harry", "Grace"},
             {"Turner", "Hughes", "Smith", "Taylor", "Carter", "Walker", "Wright", "Green"},
             {"London", "Oxford", "Norwich", "Leeds", "Manchester", "Reading", "Bristol", "Columbus"},
             {"30 Mill Lane", "6 Franklin Boulevard", "221B Baker Street", "14 High Street"},
             {"Barclays", "Ashdown Limited", "Thornbury Group Ltd", "Norwich Crown Court", "Acme Inc."},
             {"phone", "IBAN", "born on", "e-mail", "address", "date of birth", "Tel:", "on"}},
            {{"der", "Bericht", "die", "Sitzung", "des", "Ausschusses", "wurde", "an", "alle", "Mitglieder",
              "gesendet", "Haushalt", "für", "das", "nächste", "Jahr", "Akte", "Nummer", "Projekt", "Vertrag",
              "mit", "dem", "Kunden", "unterschrieben", "Lieferung", "Woche", "Monat", "Sehr", "geehrte", "Damen",
              "und", "Herren", "wir", "danken", "Ihnen", "für", "Ihr", "Schreiben", "Rechnung", "Die", "Der"},
             {"Hans", "Anna", "Jürgen", "Sabine", "Klaus", "Ursula", "Lukas", "Jana"},
             {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Becker", "Wagner", "Hoffmann"},
             {"Berlin", "München", "Bonn", "Köln", "Hamburg", "Frankfurt am Main", "Stuttgart", "Leipzig"},
             {"Münchner Platz 54", "Hauptstraße 12", "Goethestraße 3a", "Am Markt 7"},
             {"Siemens", "Müller Bau GmbH", "Deutsche Bank", "Weber & Söhne KG", "Amtsgericht Bonn"},
             {"Tel.", "IBAN", "geboren am", "E-Mail", "Anschrift", "Geburtsdatum", "Telefon:", "am"}},
            {{"il", "rapporto", "della", "riunione", "del", "comitato", "è", "stato", "inviato", "a", "tutti", "i",
              "membri", "bilancio", "previsto", "per", "l'anno", "prossimo", "pratica", "numero", "progetto",
              "squadra", "contratto", "firmato", "con", "cliente", "consegna", "settimana", "mese", "Gentile",
              "Signore", "La", "ringraziamo", "per", "la", "sua", "lettera", "fattura", "Il"},
             {"Paolo", "Giulia", "Marco", "Francesca", "Luca", "Chiara", "Giovanni", "Sara"},
             {"Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Ricci", "Marino"},
             {"Roma", "Milano", "Torino", "Napoli", "Firenze", "San Donato Milanese", "Bologna", "Genova"},
             {"Piazza Mazzini 57", "Via Roma 10", "Corso Italia 22", "Viale dei Mille 5"},
             {"Ditta Rossi", "Ferrari S.p.A.", "Banca Intesa", "Bianchi S.r.l.", "Comune di Torino"},
             {"tel.", "IBAN", "nato il", "e-mail", "indirizzo", "codice fiscale", "Telefono:", "il"}},
            {{"el", "informe", "de", "la", "reunión", "del", "comité", "fue", "enviado", "a", "todos", "los",
              "miembros", "presupuesto", "previsto", "para", "el", "año", "próximo", "expediente", "número",
              "proyecto", "equipo", "contrato", "firmado", "con", "cliente", "entrega", "semana", "mes",
              "Estimado", "señor", "Le", "agradecemos", "su", "carta", "factura", "El", "La"},
             {"Carlos", "María", "José", "Lucía", "Javier", "Carmen", "Pablo", "Elena"},
             {"García", "Fernández", "López", "Martínez", "Sánchez", "Pérez", "Gómez", "Ruiz"},
             {"Madrid", "Barcelona", "Vigo", "Sevilla", "Valencia", "Bilbao", "Zaragoza", "Málaga"},
             {"calle del Carmen 119", "avenida de América 4", "plaza Mayor 1", "calle Alcalá 50"},
             {"Telefónica", "García y Asociados S.L.", "Banco Santander", "Construcciones Ruiz S.A.",
              "Ayuntamiento de Vigo"},
             {"tel.", "IBAN", "nacido el", "correo", "dirección", "DNI", "Teléfono:", "el"}},
        };
        return all;
    }

    // Five are written in spaced groups and the last without a space, so both spellings reach the
    // engine. They are drawn whatever the language of the text, so a French sentence can hold a
    // German IBAN.
    const words& ibans()
    {
        static const words all = {"FR76 3000 6000 0112 3456 7890 189", "DE89 3704 0044 0532 0130 00",
                                  "GB29 NWBK 6016 1331 9268 19",      "IT60 X054 2811 1010 0000 0123 456",
                                  "ES91 2100 0418 4502 0005 1332",     "FR1420041010050500013M02606"};
        return all;
    }

    // Takes one draw and returns a reference into the list, which has to outlive its use. With 8
    // entries a draw of 21 gives index 5. An empty list would divide by zero.
    template <class R>
    const std::string& pick(R& random, const words& list)
    {
        return list[random() % list.size()];
    }

    // Builds the digits as text, one draw for each, so leading zeros stay: a count of 5 can give
    // "00412". A count of 0 gives an empty string and takes no draw.
    std::string digits(std::mt19937& random, int count)
    {
        std::string s;
        for (int k = 0; k < count; ++k)
            s.push_back(static_cast<char>('0' + random() % 10));
        return s;
    }

    // Makes a name fit for a mail address, a URL or a handle: ASCII letters become lower case, and
    // each accented letter becomes a plain "e" whatever letter it was. "Élodie" gives "elodie",
    // "Müller" gives "meller" and "François" gives "franeois". Other ASCII characters pass
    // unchanged.
    std::string ascii_fold(std::string s)
    {
        std::string out;
        for (std::size_t k = 0; k < s.size(); ++k) {
            const auto c = static_cast<unsigned char>(s[k]);
            if (c >= 0x80) {
                // In UTF-8 a lead byte has its two top bits set, while a continuation byte has
                // only the first of them. Writing on the lead byte alone gives one letter for one
                // character: "É" is C3 89, where C3 writes the "e" and 89 is dropped.
                if ((c & 0xC0) == 0xC0)
                    out.push_back('e');
                continue;
            }
            // Setting bit 0x20 turns an ASCII capital into its small letter: "A" is 0x41 and
            // becomes 0x61. The range test keeps digits and punctuation out of it.
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c));
        }
        return out;
    }

    // One value of a random kind, written in the language's way.
    std::string value(std::mt19937& random, const language& l, int lang)
    {
        // Each number has one chance in 16. Cases 4 and 5 share a body, so a full name comes up
        // twice as often as any other kind. The fixed strings of cases 11 and 13 take no further
        // draw and repeat from text to text.
        switch (random() % 16) {
        case 0:
            return ascii_fold(pick(random, l.first_names)) + "." + ascii_fold(pick(random, l.family_names)) +
                   "@" + (random() % 2 ? "example.org" : "gmail.com");
        case 1: {
            // Indexed by lang, in the order of languages().
            static const char* const prefixes[] = {"06 ", "+44 20 ", "+49 30 ", "+39 02 ", "+34 91 "};
            std::string p = prefixes[lang];
            // French numbers are read in pairs, giving "06 12 34 56 78"; the other languages get
            // two groups of four, as in "+44 20 1234 5678".
            if (lang == 0)
                return p + digits(random, 2) + " " + digits(random, 2) + " " + digits(random, 2) + " " +
                       digits(random, 2);
            return p + digits(random, 4) + " " + digits(random, 4);
        }
        case 2:
            return pick(random, ibans());
        case 3: {
            // The day stops at 28, so it exists in every month, February included, and no date
            // needs correcting. The years run from 1950 to 2019.
            const int d = 1 + static_cast<int>(random() % 28);
            const int m = 1 + static_cast<int>(random() % 12);
            const int y = 1950 + static_cast<int>(random() % 70);
            char buffer[32];
            // One draw chooses between a padded form with slashes and an unpadded one with dots: 5
            // March 1987 is "05/03/1987" or "5.3.1987". The longest result has 10 characters, well
            // within the buffer.
            std::snprintf(buffer, sizeof buffer, random() % 2 ? "%02d/%02d/%d" : "%d.%d.%d", d, m, y);
            return buffer;
        }
        case 4:
        case 5:
            return pick(random, l.first_names) + " " + pick(random, l.family_names);
        case 6:
            return pick(random, l.towns);
        case 7:
            // The postcode has five digits in every language, English included, and is drawn apart
            // from the town, so the two need not belong together.
            return pick(random, l.streets) + ", " + digits(random, 5) + " " + pick(random, l.towns);
        case 8:
            return pick(random, l.organisations);
        case 9:
            return "https://www." + ascii_fold(pick(random, l.family_names)) + ".com/users/" +
                   ascii_fold(pick(random, l.first_names)) + "?id=" + digits(random, 6);
        case 10:
            // The first part runs from 10 to 249, the two middle ones from 0 to 255 and the last
            // from 1 to 254, so each address is well formed and its last part is neither 0 nor
            // 255.
            return std::to_string(10 + random() % 240) + "." + std::to_string(random() % 256) + "." +
                   std::to_string(random() % 256) + "." + std::to_string(1 + random() % 254);
        case 11:
            return "4970 1012 3456 7890";
        case 12:
            return std::string(random() % 2 ? "AB-123-CD" : "M-AB 1234");
        case 13:
            return "1 85 05 78 006 084 36";
        case 14:
            return "@" + ascii_fold(pick(random, l.first_names)) + digits(random, 2);
        default:
            return pick(random, l.first_names) + " " + pick(random, l.family_names) + ", " + pick(random, l.towns);
        }
    }

    // A text of a few lines: value_share in 100 of the words are values,
    // each after a cue word half of the time.
    std::string make_text(std::mt19937& random, int value_share)
    {
        // The language is drawn once and holds for the whole text. There are 1 to 12 lines of 3 to
        // 20 items each, so a text is never empty.
        const int lang = static_cast<int>(random() % 5);
        const language& l = languages()[lang];
        std::string text;
        const int lines = 1 + static_cast<int>(random() % 12);
        for (int line = 0; line < lines; ++line) {
            const int count = 3 + static_cast<int>(random() % 18);
            for (int w = 0; w < count; ++w) {
                if (w > 0)
                    text += random() % 17 == 0 ? ", " : " ";
                // The draw lies between 0 and 99: a share of 33 makes 33 draws in 100 a value, and
                // a share of 0 makes none. The cast keeps the comparison between signed numbers.
                if (static_cast<int>(random() % 100) < value_share) {
                    // The cue is drawn without regard to the kind of value that follows, so "IBAN"
                    // can stand before a town. Misleading cues are thus part of the texts, as well
                    // as fitting ones.
                    if (random() % 2)
                        text += pick(random, l.cues) + " ";
                    text += value(random, l, lang);
                } else {
                    text += pick(random, l.prose);
                }
            }
            // One line in six ends a paragraph with a blank line, one ends in a colon that leads
            // into the next line, and the other four end in a plain full stop. Whatever is drawn,
            // the text ends in a line break.
            switch (random() % 6) {
            case 0:
                text += ".\n\n";
                break;
            case 1:
                text += " :\n";
                break;
            default:
                text += ".\n";
            }
        }
        return text;
    }

    // {{KIND|text}}, {{*text}}, {{text}} and {K|text} become text.
    std::string strip_markup(const std::string& s)
    {
        // Reads from left to right and copies all that is not markup. Each branch moves k forward,
        // so the loop ends even when a brace is never closed.
        std::string out;
        for (std::size_t k = 0; k < s.size();) {
            if (s.compare(k, 2, "{{") == 0) {
                k += 2;
                // Without a closing pair, close is npos, the length below becomes larger than what
                // is left, and substr() cuts it at the end of the string. The rest of the text is
                // then taken as the inner part and k jumps to the end.
                const std::size_t close = s.find("}}", k);
                std::string inner = s.substr(k, close - k);
                // Only the first bar separates the kind from the text, so "{{PERSON|a|b}}" gives
                // "a|b".
                const std::size_t bar = inner.find('|');
                if (bar != std::string::npos)
                    inner = inner.substr(bar + 1);
                // Done after the kind is cut off, so the star goes from "{{*text}}" and from
                // "{{KIND|*text}}" alike.
                if (!inner.empty() && inner[0] == '*')
                    inner.erase(0, 1);
                out += inner;
                k = close == std::string::npos ? s.size() : close + 2;
            } else if (s[k] == '{' && k + 2 < s.size() && s[k + 2] == '|') {
                // The 3 skips the brace, the one-character kind and the bar. In "{P|Jean}" the
                // closing brace is at 7, so 7 - 0 - 3 gives the 4 bytes of "Jean".
                const std::size_t close = s.find('}', k);
                out += s.substr(k + 3, close - k - 3);
                k = close == std::string::npos ? s.size() : close + 1;
            } else if (s.compare(k, 2, "\\n") == 0) {
                // The source holds a backslash and the letter n here, which lets a text written on
                // a single line contain line breaks.
                out += '\n';
                k += 2;
            } else {
                // Copying byte by byte keeps accented letters whole, since no byte of a multi-byte
                // UTF-8 character equals a brace or a backslash.
                out += s[k++];
            }
        }
        return out;
    }

    // The texts of an evaluation file: blocks between "%%" lines, or one
    // text a line after a tab when the file has no such line.
    std::vector<std::string> evaluation_texts(const std::string& path)
    {
        // A file that cannot be opened gives no texts and no error; the count that main() prints
        // at the end is then lower.
        std::ifstream in(path);
        std::vector<std::string> texts;
        if (!in)
            return texts;
        std::stringstream all;
        all << in.rdbuf();
        const std::string content = all.str();
        std::istringstream lines(content);
        std::string line;
        std::string block;
        // Decides the layout for the whole file before any line is read. The mark has to follow a
        // line break, so one on the very first line does not count.
        const bool blocks = content.find("\n%%") != std::string::npos;
        while (std::getline(lines, line)) {
            // Lines starting with "#" are dropped in both layouts, inside a block as well.
            if (!line.empty() && line[0] == '#')
                continue;
            if (blocks) {
                if (line == "%%") {
                    texts.push_back(strip_markup(block));
                    block.clear();
                } else {
                    // getline() takes the line break away, so it is put back to keep the lines of
                    // a block apart.
                    block += line + "\n";
                }
            } else {
                // What stands before the first tab is dropped; a line without a tab is a text as a
                // whole. An empty line gives an empty text, which also goes through the engine.
                const std::size_t tab = line.find('\t');
                texts.push_back(strip_markup(tab == std::string::npos ? line : line.substr(tab + 1)));
            }
        }
        // The last block may end with the file instead of a "%%" line. In the other layout block
        // is always empty here.
        if (!block.empty())
            texts.push_back(strip_markup(block));
        return texts;
    }

    // What one request gave, copied out of the engine's buffers. When ok is false, result holds
    // the error and output stays empty.
    struct answer
    {
        bool ok = false;
        std::string result;
        std::string output;
    };

    // Runs one request and takes the answer into strings of its own. The input goes with its size,
    // while the request is passed as a plain character pointer.
    answer call(mvt_engine* engine, const std::string& request, const std::string& input)
    {
        // Zeroed because all three are freed below on success and on failure, whichever of them
        // the engine filled.
        mvt_buffer result{}, out{}, error{};
        answer a;
        a.ok = mvt_process(engine, request.data(), input.data(), input.size(), nullptr, nullptr, nullptr, &result,
                           &out, &error) == 1;
        // The bytes are copied before mvt_free() is called on the buffers that hold them.
        if (a.ok) {
            a.result.assign(reinterpret_cast<const char*>(result.data), result.size);
            a.output.assign(reinterpret_cast<const char*>(out.data), out.size);
        } else {
            a.result.assign(reinterpret_cast<const char*>(error.data), error.size);
        }
        mvt_free(&result);
        mvt_free(&out);
        mvt_free(&error);
        return a;
    }

    // The header line carries both sizes, since a result or an output can itself contain line
    // breaks: "== 12 tags ok 240 1311" announces 240 bytes, a line break, then 1311 bytes.
    // Failures are written too, so a request that starts or stops failing shows as a difference.
    void write(std::ostream& out, std::size_t index, const char* what, const answer& a)
    {
        out << "== " << index << ' ' << what << (a.ok ? " ok " : " failed ") << a.result.size() << ' '
            << a.output.size() << '\n'
            << a.result << '\n'
            << a.output << '\n';
    }
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: text_road_outputs OUTPUT [COUNT]\n";
        return 2;
    }
    // A COUNT of 0 leaves only the evaluation texts.
    const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 3000;
    model_training::use_environment_model();
    // All generated texts come from this one generator. A draw added or removed anywhere above
    // shifts everything drawn after it, so two result files compare only when both programs
    // generate their texts alike.
    std::mt19937 random(20261227);
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < count; ++k) {
        // A third value-dense (one word in three a value), the rest prose
        // with one value in ten words or fewer.
        const int share = k % 3 == 0 ? 33 : static_cast<int>(random() % 11);
        // The lengthening below also applies to k = 0. With 3000 texts it falls on 0, 97 and so on
        // up to 2910, which makes 31 texts of at least 150000 bytes. Each piece added draws its
        // own language, so a long text mixes languages while its share of values stays the same.
        std::string text = make_text(random, share);
        // Now and then a long text, cut in windows by the detector.
        if (k % 97 == 0)
            while (text.size() < 150000)
                text += make_text(random, share);
        texts.push_back(std::move(text));
    }
    // The paths are completed with the source folder set at build time, so the program can be
    // started from any directory. These texts follow the generated ones, so their indexes in the
    // output move with COUNT.
    for (const char* file : {"/bench/person_evaluation/person_evaluation.txt", "/bench/data/organisation_evaluation.txt",
                             "/tests/engine/detect/places/place_evaluation.txt"})
        for (std::string& text : evaluation_texts(std::string(MVT_SOURCE_DIR) + file))
            texts.push_back(std::move(text));

    // A fixed key, so that it cannot be the cause of a difference between two runs. The bytes go
    // 3, 10, 17 and so on up to 220 and never wrap.
    unsigned char key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<unsigned char>(i * 7 + 3);
    // Two engines with the same key, which differ in the term list given to the second one only.
    mvt_engine* plain = mvt_create(key, sizeof key, nullptr, nullptr);
    mvt_engine* with_terms = mvt_create(key, sizeof key, nullptr, nullptr);
    // Of these terms, "Villeurbanne" and "comité" are in the vocabulary of the generated texts;
    // the others can be met only in the evaluation texts.
    const std::string terms =
        "[{\"term\":\"Jeanne Martin\",\"type\":\"PERSON\"},{\"term\":\"Projet Orion\",\"type\":\"ORG\"},"
        "{\"term\":\"Villeurbanne\",\"type\":\"LOCATION\"},{\"term\":\"ACME-42\",\"type\":\"ID\"},"
        "{\"term\":\"comité\",\"type\":\"ORG\"}]";
    mvt_set_terms(with_terms, terms.data(), terms.size(), nullptr);

    // Binary mode keeps line breaks as they are, so the sizes in the headers match the bytes in
    // the file on every platform.
    std::ofstream out(argv[1], std::ios::binary);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // Texts 4, 9, 14 and so on go to the engine with terms. All requests for one text use the
        // same engine, so a restore is asked of the engine that made the tags.
        mvt_engine* engine = k % 5 == 4 ? with_terms : plain;
        const std::string& text = texts[k];
        write(out, k, "detect", call(engine, "{\"operation\":\"detect\"}", text));
        // Kept in a variable because its output is the input of the restore below. If this request
        // fails, the restore runs on an empty text and its answer is still written.
        const answer tags = call(engine, "{\"operation\":\"anonymize_text\"}", text);
        write(out, k, "tags", tags);
        const answer substitutes = call(engine, "{\"operation\":\"anonymize_text\",\"tags\":false}", text);
        write(out, k, "substitutes", substitutes);
        write(out, k, "restore", call(engine, "{\"operation\":\"restore_text\"}", tags.output));
        if (k % 3 == 0 && substitutes.ok) {
            // Restore of the substitutes with their list.
            const std::size_t at = substitutes.result.find("\"substitutions\":");
            // A result without a list gives no "restore-list" entry.
            if (at != std::string::npos) {
                // 16 is the length of the searched text with its quotes and colon. Everything
                // after it is taken, so the list has to be the last member of the result:
                // {"n":1,"substitutions":[...]} leaves [...] once the last character is removed.
                std::string list = substitutes.result.substr(at + 16);
                list.pop_back();  // the result's closing brace
                write(out, k, "restore-list",
                      call(engine, "{\"operation\":\"restore_text\",\"substitutions\":" + list + "}",
                           substitutes.output));
            }
        }
    }
    mvt_destroy(plain);
    mvt_destroy(with_terms);
    std::cerr << texts.size() << " texts\n";
    // A failed open or write leaves the stream in a failed state, which becomes exit status 1;
    // status 2 stands for a wrong call.
    return out ? 0 : 1;
}
