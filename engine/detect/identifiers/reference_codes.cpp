#include "engine/detect/identifiers/reference_codes.h"

#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/name_line_tests.h"
#include "engine/detect/names/word_prefilter.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace dlib
{
    namespace
    {
        constexpr std::uint64_t max_cue_gap = 30;        // code points from the noun to the value
        constexpr int max_label_words = 4;
        constexpr std::size_t min_code_characters = 4;
        constexpr std::size_t max_code_characters = 32;
        constexpr std::size_t max_registration_words = 10;  // from the body to the number word
        constexpr std::uint64_t max_word_gap = 3;
        constexpr std::uint64_t max_registration_gap = 24;
        constexpr int max_link_words = 3;
        constexpr std::size_t max_registration_digits = 14;
        // The place of the first digit of a text from which the walk over
        // the words looks for the line end before it.
        constexpr std::size_t lead_worth_passing = 128;

        bool is_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
        bool is_ascii_alnum(std::uint32_t c) noexcept
        {
            return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }
        bool is_capital_ascii(std::uint32_t c) noexcept { return c >= 'A' && c <= 'Z'; }
        std::uint32_t at(const decoded_text& d, std::uint64_t i) { return i < d.size() ? d.code_points[i] : 0; }

        // The last index in [0, to) holding an ASCII digit; to when none
        // does. Eight code points a step backwards, packed into 16-bit lanes
        // as code_point_search::previous_line_end packs them (a code point
        // past 0x7FFF saturates, and is no digit).
        std::size_t previous_digit(const std::uint32_t* cp, std::size_t to) noexcept
        {
            std::size_t i = to;
#if defined(__SSE2__)
            for (; i >= 8; i -= 8) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp + i - 8));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp + i - 4));
                const auto hits = static_cast<unsigned>(
                    _mm_movemask_epi8(code_point_search::detail::in_range(_mm_packs_epi32(a, b), '0', 10)));
                if (hits != 0)
                    return i - 8 + static_cast<std::size_t>(std::bit_width(hits) - 1) / 2;
            }
#endif
            while (i > 0)
                if (is_digit(cp[--i]))
                    return i;
            return to;
        }

        bool is_cue_separator(std::uint32_t c) noexcept
        {
            return c == 0x20 || c == '"' || c == '#' || c == '\'' || c == '-' || c == '.' || c == ':' || c == '=' ||
                   c == 0xA0 || c == 0xAB || c == 0xB0 || c == 0xBA || c == 0x2019 || c == 0x201C;
        }

        bool is_file_name(const decoded_text& d, std::uint64_t k, std::uint64_t m)
        {
            std::uint64_t dot = m;
            for (std::uint64_t i = k; i < m; ++i)
                if (d.code_points[i] == '.')
                    dot = i;
            if (dot == m)
                return false;
            std::string extension;
            for (std::uint64_t i = dot + 1; i < m; ++i)
                append_utf8(extension, lower_code_point(d.code_points[i]));
            return file_extensions().contains(extension);
        }

        // An all-digit value that is a decimal number or an amount.
        bool is_number_or_amount(const decoded_text& d, std::uint64_t m)
        {
            if (at(d, m) == ',' && is_digit(at(d, m + 1)))
                return true;
            while (at(d, m) == 0x20 || at(d, m) == 0xA0)
                ++m;
            const std::uint32_t c = at(d, m);
            return c == '$' || c == 0xA3 || c == 0x20AC || (c == 'E' && at(d, m + 1) == 'U' && at(d, m + 2) == 'R');
        }

        // Called out of line: inlined, it crowds the loop over every word
        // that asks for the few cues.
        [[gnu::noinline]] void code_after_cue(const pii_detector& detector, const rule_pass_text& pass,
                                              std::size_t cue, std::vector<rule_span>& out)
        {
            // Most words after a cue are no label: the quick test turns them
            // away before the lookup.
            static const word_prefilter labels_filter(number_label_words());
            const decoded_text& d = pass.decoded;
            const std::vector<word_token>& words = pass.words;
            const std::uint64_t g = words[cue].end;
            if (g >= d.size())
                return;
            std::uint64_t k = g;
            std::size_t next = cue + 1;
            int labels = 0;
            while (k - g <= max_cue_gap) {
                if (k >= d.size())
                    return;
                if (is_cue_separator(d.code_points[k])) {
                    ++k;
                    continue;
                }
                while (next < words.size() && words[next].begin < k)
                    ++next;
                if (next < words.size() && words[next].begin == k && labels < max_label_words &&
                    labels_filter.contains(words[next].folded) && !is_digit(at(d, words[next].end))) {
                    k = words[next].end;
                    ++labels;
                    ++next;
                    continue;
                }
                break;
            }
            if (k >= d.size() || !is_ascii_alnum(d.code_points[k]) || !has_no_line_break(d, g, k))
                return;
            std::uint64_t m = k;
            std::size_t counted = 0;
            std::size_t digits = 0;
            bool separator = false;
            while (m < d.size()) {
                const std::uint32_t c = d.code_points[m];
                if (is_ascii_alnum(c)) {
                    if (counted == max_code_characters) {
                        ++counted;
                        break;
                    }
                    ++counted;
                    digits += is_digit(c);
                    ++m;
                } else if ((c == '-' || c == '.' || c == '/' || c == '_') && is_ascii_alnum(at(d, m + 1))) {
                    separator = true;
                    ++m;
                } else {
                    break;
                }
            }
            if (counted < min_code_characters || counted > max_code_characters || digits < 2 ||
                (m < d.size() && is_letter_or_digit(d.code_points[m])))
                return;
            if (counted == 4 && digits == 4 && !separator && (d.code_points[k] == '1' || d.code_points[k] == '2'))
                return;  // a year
            if (is_file_name(d, k, m))
                return;
            if (digits == counted && is_number_or_amount(d, m))
                return;
            detector.add_candidate(out, k, m, KIND_ID, 0.85, 2, false);
        }

        void registration_after_body(const pii_detector& detector, const rule_pass_text& pass, std::size_t i,
                                     std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            const std::vector<word_token>& words = pass.words;
            std::size_t number = 0;
            for (std::size_t k = i + 1; k < words.size() && k - i <= max_registration_words; ++k) {
                if (!has_no_line_break(d, words[i].end, words[k].begin) ||
                    words[k].begin > words[k - 1].end + max_word_gap)
                    break;
                if (registration_number_words().contains(words[k].folded)) {
                    number = k;
                    break;
                }
            }
            if (number == 0)
                return;
            const std::uint64_t from = words[number].end;
            std::uint64_t p = from;
            std::size_t next = number + 1;
            int links = 0;
            while (p - from <= max_registration_gap) {
                if (p >= d.size())
                    return;
                const std::uint32_t c = d.code_points[p];
                if (c == 0x20 || c == '#' || c == '.' || c == ':' || c == 0xA0 || c == 0xB0 || c == 0xBA) {
                    ++p;
                    continue;
                }
                if (next < words.size() && words[next].begin == p && links < max_link_words &&
                    registration_link_words().contains(words[next].folded) && !is_digit(at(d, words[next].end))) {
                    p = words[next].end;
                    ++links;
                    ++next;
                    continue;
                }
                break;
            }
            if (!is_digit(at(d, p)) || !has_no_line_break(d, words[i].end, p))
                return;
            std::uint64_t e = p;
            std::size_t digits = 0;
            while (e < d.size()) {
                const std::uint32_t c = d.code_points[e];
                if (is_digit(c)) {
                    if (++digits > max_registration_digits)
                        break;
                    ++e;
                } else if ((c == '-' || c == '/') && is_digit(at(d, e + 1))) {
                    ++e;
                } else {
                    break;
                }
            }
            if (digits >= 3 && digits <= max_registration_digits && !is_letter_or_digit(at(d, e)))
                detector.add_candidate(out, p, e, KIND_ID, 0.85, 2, false);
        }

        bool is_advisory_prefix(std::string_view prefix)
        {
            static constexpr std::string_view advisories[] = {"CVE", "CWE", "CAPEC", "GHSA", "EUVD", "CNVD", "JVNDB"};
            return std::find(std::begin(advisories), std::end(advisories), prefix) != std::end(advisories);
        }
    }

    const word_set& reference_cue_words()
    {
        static const word_set words = make_word_set(
            "dossier client cliente contrat adherent adherente allocataire sinistre police matricule badge salarie "
            "salariee employe employee patient patiente ipp nda rpps adeli reservation commande facture abonne abonnee "
            "abonnement membre inscription etudiant etudiante candidat candidate beneficiaire assure assuree permis cni "
            "compte ticket booking order invoice customer member account policy claim student licence license case "
            "affaire requete pv proces-verbal plainte contravention avis reclamation reclamations remboursement "
            "resiliation demande colis parcel package envoi shipment tracking decision mrn sejour file request "
            "application permit ref reference tag company pratica protocollo fattura ordine polizza sinistro verbale "
            "matricola cartella paziente contratto utenza abbonamento tessera iscrizione richiesta reclamo segnalazione "
            "fascicolo procedimento ricorso prenotazione spedizione dipendente expediente factura pedido poliza "
            "siniestro abonado socio afiliado afiliacion nhc historia diligencia atestado denuncia reclamacion hoja "
            "solicitud incidencia reserva envio expedicion seguimiento recibo empleado aktenzeichen az rechnung "
            "rechnungsnummer bestellung bestellnummer auftrag auftragsnummer kundennummer vertrag vertragsnummer "
            "versicherungsnummer personalnummer mitgliedsnummer vorgang vorgangsnummer fallnummer schadennummer "
            "schadensnummer antrag antragsnummer buchung buchungsnummer sendungsnummer patientennummer ticketnummer "
            "referenz zeichen prot rif riferimento rapporto cf identita identidad passaporto pasaporte personalausweis "
            "ausweis ausweisnummer reisepass bestellnr rechnungsnr kundennr vertragsnr auftragsnr mitgliedsnr "
            "personalnr versicherungsnr versichertennummer versicherungsschein versicherungsscheinnummer "
            "policennummer fuhrerschein fuhrerscheinnummer nosologico procedimiento autos recurso colegiado colegiada "
            "paciente empleada contrato mieternummer versichertennr mandatsreferenz lanr bsnr arztnummer "
            "betriebsstattennummer gmc nuss");
        return words;
    }

    const word_set& number_label_words()
    {
        static const word_set words = make_word_set(
            "n no nº num numero number nr de du d des ref reference id identifiant code est is le la votre your vos "
            "the of our notre del della di nostro vostro su nuestro nummer der ihre ihr unser unsere vom clinica "
            "clinico locazione");
        return words;
    }

    const word_set& professional_body_words()
    {
        static const word_set words = make_word_set("ordine albo collegio colegio ordre");
        return words;
    }

    const word_set& registration_number_words()
    {
        static const word_set words = make_word_set("n no nr num numero number");
        return words;
    }

    const word_set& registration_link_words()
    {
        static const word_set words = make_word_set(
            "o de di del du d colegiado colegiada iscrizione iscritto iscritta inscription");
        return words;
    }

    namespace
    {
        // A quick test of a word's first two bytes and length together, one
        // bit of a table each: the words of the two sets below are few
        // against the table, so that the one bit read turns away nearly
        // every other word, where the sets' own quick tests read several.
        // The bit is that of the two bytes read as one number, with the
        // length times 0x2020 added (which moves both bytes), cut to 16 bits;
        // a word shorter than two bytes passes when the sets hold one.
        class head_and_length_test
        {
        public:
            void add(std::string_view w) noexcept
            {
                if (w.size() < 2)
                    short_words_ = true;
                else
                    bits_[index_of(w) / 64] |= std::uint64_t{1} << (index_of(w) % 64);
            }
            bool may_contain(std::string_view w) const noexcept
            {
                if (w.size() < 2)
                    return short_words_;
                const std::size_t i = index_of(w);
                return ((bits_[i / 64] >> (i % 64)) & 1U) != 0;
            }

        private:
            // w has two bytes or more.
            static std::size_t index_of(std::string_view w) noexcept
            {
                std::uint16_t head = 0;
                std::memcpy(&head, w.data(), 2);
                return static_cast<std::uint16_t>(head + w.size() * 0x2020U);
            }

            std::array<std::uint64_t, 65536 / 64> bits_{};
            bool short_words_ = false;
        };

        // Whether an ASCII digit lies at or after a position before the next
        // line end. A code after a cue ending at g holds two digits or more,
        // and no line break lies from g to its end (its own characters being
        // ASCII letters, digits and joiners): none follows g when this is
        // false. The walk asks in text order, so each search is kept until
        // the position passes what it found; the line ends are looked for
        // only up to the digit.
        class digit_before_line_end
        {
        public:
            explicit digit_before_line_end(const decoded_text& d) noexcept
                : cp_(d.code_points.data()), n_(d.size())
            {
            }

            bool at_or_after(std::uint64_t g) noexcept
            {
                if (g < digit_from_ || digit_ < g) {
                    digit_ = code_point_search::next_digit(cp_, g, n_);
                    digit_from_ = g;
                    line_end_from_ = never;
                }
                if (digit_ >= n_)
                    return false;
                // line_end_ is the first line end in [line_end_from_, digit_),
                // or digit_ when none lies there.
                if (g < line_end_from_ || line_end_ < g) {
                    line_end_ = code_point_search::next_line_end(cp_, g, digit_);
                    line_end_from_ = g;
                }
                return line_end_ == digit_;
            }

        private:
            static constexpr std::uint64_t never = ~std::uint64_t{0};
            const std::uint32_t* cp_;
            std::uint64_t n_;
            std::uint64_t digit_ = 0;
            std::uint64_t digit_from_ = never;
            std::uint64_t line_end_ = 0;
            std::uint64_t line_end_from_ = never;
        };

        // The walk over every word that finds the codes after a reference
        // noun, the registrations after a professional body, or both (in
        // that order, as the two families one after the other). The quick
        // test of the words of the sets walked turns most words away once
        // for the two.
        template <bool codes, bool registrations>
        void walk_reference_words(const pii_detector& detector, const rule_pass_text& pass,
                                  std::vector<rule_span>& out)
        {
            if (!detector.is_enabled(KIND_ID))
                return;
            static const word_prefilter cues(reference_cue_words());
            static const word_prefilter bodies(professional_body_words());
            static const head_and_length_test either = [] {
                head_and_length_test test;
                if (codes)
                    for (const std::string_view w : reference_cue_words())
                        test.add(w);
                if (registrations)
                    for (const std::string_view w : professional_body_words())
                        test.add(w);
                return test;
            }();
            // The words' bounds read once: the calls below may append to out,
            // which the loop would otherwise read them again after.
            const word_token* const words = pass.words.data();
            const std::size_t count = pass.words.size();
            // The professional bodies, few, met on the way.
            std::vector<std::size_t> body_words;
            digit_before_line_end code_room(pass.decoded);
            // A registration number after a body opens with an ASCII digit,
            // and no line break lies from the body to it: like a code after
            // a cue, it needs a digit after the word before the next line
            // end. So the words that end after the last digit of the text,
            // the tail of most blocks of running text and every word of a
            // block without a digit, and those that end at or before the
            // last line end before the first digit, are not walked.
            const std::uint32_t* const cp = pass.decoded.code_points.data();
            const std::size_t n = pass.decoded.size();
            const word_token* from = words;
            const word_token* to = words;
            const std::size_t last_digit = previous_digit(cp, n);
            if (last_digit < n) {
                // A first digit within the first line or so leaves few words
                // before it, not worth the searches.
                const std::size_t first_digit = code_point_search::next_digit(cp, 0, last_digit + 1);
                const std::size_t line_end = first_digit >= lead_worth_passing
                                                 ? code_point_search::previous_line_end(cp, 0, first_digit)
                                                 : first_digit;
                if (line_end < first_digit)
                    from = std::partition_point(words, words + count,
                                                [line_end](const word_token& t) { return t.end <= line_end; });
                to = std::partition_point(from, words + count,
                                          [last_digit](const word_token& t) { return t.end <= last_digit; });
            }
            for (std::size_t w = static_cast<std::size_t>(from - words); w < static_cast<std::size_t>(to - words);
                 ++w) {
                const std::string_view folded = words[w].folded;
                if (!either.may_contain(folded))
                    continue;
                if (codes && cues.contains(folded) && code_room.at_or_after(words[w].end))
                    code_after_cue(detector, pass, w, out);
                if (registrations && bodies.contains(folded))
                    body_words.push_back(w);
            }
            for (const std::size_t w : body_words)
                registration_after_body(detector, pass, w, out);
        }
    }

    void find_reference_codes(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        walk_reference_words<true, false>(detector, pass, out);
    }

    void find_professional_registrations(const pii_detector& detector, const rule_pass_text& pass,
                                         std::vector<rule_span>& out)
    {
        walk_reference_words<false, true>(detector, pass, out);
    }

    void find_reference_codes_and_registrations(const pii_detector& detector, const rule_pass_text& pass,
                                                std::vector<rule_span>& out)
    {
        walk_reference_words<true, true>(detector, pass, out);
    }

    void find_dated_references(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        if (!detector.is_enabled(KIND_ID))
            return;
        const decoded_text& d = pass.decoded;
        const std::vector<std::uint32_t>& cp = d.code_points;
        // A code is its capitals, a '-', the year, a '-' and the serial: it
        // is looked for at each '-' after two to six capitals, the whole
        // run of capitals before it, which must not follow a letter, a
        // digit or a '-'. The codes found end before no letter, digit or '-'
        // with one after it, so none holds the start of the next.
        // The dashes are looked for sixteen code points a step.
        std::uint64_t kept_end = 0;
        const std::size_t n = cp.size();
        for (std::size_t dash = code_point_search::next_of<'-'>(cp.data(), 0, n); dash < n;
             dash = code_point_search::next_of<'-'>(cp.data(), dash + 1, n)) {
            const std::uint64_t k = dash;
            std::uint64_t s = k;
            while (s > 0 && k - s <= 6 && is_capital_ascii(cp[s - 1]))
                --s;
            const std::uint64_t capitals = k - s;
            if (capitals < 2 || capitals > 6 || s < kept_end)
                continue;
            if (s > 0 && (is_letter(cp[s - 1]) || is_digit(cp[s - 1]) || cp[s - 1] == '-'))
                continue;  // also a run of more than six capitals
            // The capitals are ASCII, at most six.
            char capital_bytes[6];
            for (std::uint64_t i = s; i < k; ++i)
                capital_bytes[i - s] = static_cast<char>(cp[i]);
            if (is_advisory_prefix(std::string_view(capital_bytes, capitals)))
                continue;
            std::uint64_t y = k + 1;
            int year = 0;
            while (y < cp.size() && y - (k + 1) < 5 && is_digit(cp[y]))
                year = year * 10 + static_cast<int>(cp[y++] - '0');
            if (y - (k + 1) != 4 || year < 1990 || year > 2099 || at(d, y) != '-')
                continue;
            std::uint64_t e = y + 1;
            while (e < cp.size() && e - (y + 1) < 7 && is_digit(cp[e]))
                ++e;
            const std::uint64_t serial = e - (y + 1);
            if (serial < 3 || serial > 6)
                continue;
            const std::uint32_t after = at(d, e);
            if (is_letter_or_digit(after) || (after == '-' && is_letter_or_digit(at(d, e + 1))))
                continue;
            detector.add_candidate(out, s, e, KIND_ID, 0.8, 0, false);
            kept_end = e;
        }
    }
}
