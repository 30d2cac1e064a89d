/*
 * Decides by shape and surroundings whether a word is the label of a bank-code field and whether a
 * code follows such a label. The label test runs from the strongest evidence to the weakest: the
 * mark or code after the word, "code" before it, a bank word beside it, and last the whole line,
 * which a firm's word just before the label rules out. The code test walks backward from the code
 * to its label. Both rest on small helpers that step over blanks or read one neighbouring word.
 * Words are compared in their folded form, while capitals and code shapes are tested on the raw
 * code points.
 */
#include "engine/detect/labels/bank_code_fields.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/interface/text_case.h"

#include <string>
#include <string_view>

namespace dlib
{
    namespace
    {
        // One comparison covers both ends of the range, since the subtraction is unsigned: a code
        // point below 'A' wraps to a huge value. For '0' it is 48 - 65, which becomes 4294967279
        // and fails the test.
        bool is_ascii_capital(std::uint32_t c) noexcept { return c - 'A' < 26u; }
        bool is_ascii_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
        // Line breaks are left out on purpose of what counts as blank, so the helpers built on
        // this never carry a label over to the next line.
        bool is_space(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0 || c == 0x09; }

        // Past the end it gives 0, which equals none of the marks the callers compare with, so
        // they can look one place ahead without a bounds check of their own.
        std::uint32_t at(const decoded_text& d, std::uint64_t i) noexcept
        {
            return i < d.size() ? d.code_points[i] : 0;
        }

        // The matching form of [b, e), the key the words below are compared with.
        std::string folded_word(const decoded_text& d, std::uint64_t b, std::uint64_t e)
        {
            // Folding loses the difference between capitals and small letters, so a caller that
            // needs capitals must test the code points themselves.
            std::string out;
            fold_code_points(d.code_points.data() + b, e - b, out);
            return out;
        }

        // The word next to position p, forward or back, across the code
        // points that pass gap: the run of code points that pass in_word
        // after (or before) them, an empty range when none.
        struct word_span
        {
            std::uint64_t begin;
            std::uint64_t end;
        };
        // Either way the answer has begin below end, whatever the direction of the walk. For "IBAN
        // / BIC" read backward from 7, the gap takes p to 4 and the word takes b to 0, giving [0,
        // 4). A code point that passes neither test stops the walk and gives an empty range, which
        // callers take as the end of that side.
        template <typename Gap, typename InWord>
        word_span word_beside(const decoded_text& d, std::uint64_t p, bool forward, Gap gap, InWord in_word)
        {
            const std::vector<std::uint32_t>& cp = d.code_points;
            if (forward) {
                while (p < cp.size() && gap(cp[p]))
                    ++p;
                std::uint64_t e = p;
                while (e < cp.size() && in_word(cp[e]))
                    ++e;
                return {p, e};
            }
            while (p > 0 && gap(cp[p - 1]))
                --p;
            std::uint64_t b = p;
            while (b > 0 && in_word(cp[b - 1]))
                --b;
            return {b, p};
        }

        // Declared ahead because in_banking_sentence needs it before its definition.
        bool bic_shape(const decoded_text& d, std::uint64_t begin, std::uint64_t end);

        bool is_label_word(std::string_view w) { return w == "bic" || w == "swift"; }
        bool is_code_word(std::string_view w)
        {
            return w == "code" || w == "codice" || w == "codigo" || w == "cod";
        }
        bool is_bank_word(std::string_view w) { return w == "iban" || w == "rib" || is_label_word(w); }

        // Words before a firm's name that show the firm.
        bool is_firm_context_word(std::string_view w)
        {
            static constexpr std::string_view words[] = {
                "groupe", "group", "societe", "firma", "gruppo", "grupo", "gruppe", "action", "actions", "aktie",
                "aktien", "azioni", "acciones", "shares", "stylo", "stylos", "pen", "pens", "penna", "boligrafo",
                "kugelschreiber", "briquet", "rasoir"};
            for (const std::string_view f : words)
                if (w == f)
                    return true;
            return false;
        }

        // Words of a sentence about a bank account or a transfer.
        bool is_banking_word(std::string_view w)
        {
            // "bic" is missing here although "swift" is present, so a second "BIC" on the line
            // does not by itself make the sentence one about banking.
            static constexpr std::string_view words[] = {
                "iban", "rib", "swift", "banque", "bank", "bancaire", "bancaires", "compte", "account",
                "konto", "bankverbindung", "kontoverbindung", "conto", "banca", "bancario", "bancaria", "bancarie",
                "bancari", "cuenta", "banco", "bancarios", "bancarias", "virement", "virements", "transfer",
                "uberweisung", "ueberweisung", "bonifico", "transferencia", "domiciliation", "sepa"};
            for (const std::string_view b : words)
                if (w == b)
                    return true;
            return false;
        }

        bool is_line_break(std::uint32_t c) noexcept { return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029; }

        // Within eight words on either side, on the label's line: a banking
        // word, or after it a code of the BIC's shape ("Mon BIC est
        // CMCIFR2A", "le BIC de votre banque").
        bool in_banking_sentence(const decoded_text& d, std::uint64_t begin, std::uint64_t end)
        {
            // A line break is neither gap nor word, so word_beside comes back empty in front of
            // one and the search stays on the label's line.
            const auto gap = [](std::uint32_t c) { return !is_line_break(c) && !is_letter_or_digit(c); };
            const auto in_word = [](std::uint32_t c) { return is_letter_or_digit(c); };
            for (const bool forward : {true, false}) {
                std::uint64_t p = forward ? end : begin;
                // Each side has its own count of eight words.
                for (int words = 0; words < 8; ++words) {
                    const word_span w = word_beside(d, p, forward, gap, in_word);
                    if (w.begin == w.end)
                        break;
                    // The shape is tested on the raw word, as it needs the capitals, and only
                    // forward, where a code announced by the label would stand.
                    if ((forward && bic_shape(d, w.begin, w.end)) || is_banking_word(folded_word(d, w.begin, w.end)))
                        return true;
                    // Moves to the far edge of the word just read; from its near edge the same
                    // word would be read again.
                    p = forward ? w.end : w.begin;
                }
            }
            return false;
        }
        // Words that may stand between two bank words: "RIB et le BIC".
        bool is_joining_word(std::string_view w)
        {
            return w == "and" || w == "et" || w == "und" || w == "e" || w == "y" || w == "o" || w == "ou" ||
                   w == "or" || w == "oder" || w == "the" || w == "le" || w == "la" || w == "l" || w == "il" ||
                   w == "el" || w == "der" || w == "die" || w == "das" || w == "den" || w == "dem";
        }

        // True when a letter or digit touches the range, which is then only part of a longer word.
        // The test of begin comes first so that begin - 1 cannot wrap at the start of the text.
        bool glued(const decoded_text& d, std::uint64_t begin, std::uint64_t end)
        {
            return (begin > 0 && is_letter_or_digit(d.code_points[begin - 1])) || is_letter_or_digit(at(d, end));
        }

        std::uint64_t skip_spaces(const decoded_text& d, std::uint64_t p)
        {
            while (p < d.size() && is_space(d.code_points[p]))
                ++p;
            return p;
        }

        std::uint64_t skip_spaces_back(const decoded_text& d, std::uint64_t p)
        {
            while (p > 0 && is_space(d.code_points[p - 1]))
                --p;
            return p;
        }

        bool bic_shape(const decoded_text& d, std::uint64_t begin, std::uint64_t end)
        {
            // The difference is unsigned, so an end before begin wraps to a huge length and is
            // refused here too.
            if (end > d.size() || (end - begin != 8 && end - begin != 11))
                return false;
            for (std::uint64_t i = begin; i < end; ++i) {
                const std::uint32_t c = d.code_points[i];
                // The first six places take capitals only, the others capitals or digits:
                // "CMCIFR2A" passes with its '2' in seventh place, while a digit among the first
                // six fails.
                if (i < begin + 6 ? !is_ascii_capital(c) : !(is_ascii_capital(c) || is_ascii_digit(c)))
                    return false;
            }
            return true;
        }

        // A bank word next to the label: "IBAN / BIC", "IBAN and BIC",
        // "BIC, IBAN", "RIB et le BIC", up to two joining words between.
        bool bank_word_beside(const decoded_text& d, std::uint64_t begin, std::uint64_t end)
        {
            const auto gap_ok = [](std::uint32_t c) { return is_space(c) || c == '/' || c == ',' || c == '-'; };
            for (const bool forward : {false, true}) {
                std::uint64_t p = forward ? end : begin;
                // Three words a side are enough for two joining words and the bank word behind
                // them. Backward from the label in "RIB et le BIC" the steps read "le", "et" and
                // "rib".
                for (int step = 0; step < 3; ++step) {
                    const word_span w = word_beside(d, p, forward, gap_ok, is_letter);
                    if (w.begin == w.end)
                        break;
                    const std::string f = folded_word(d, w.begin, w.end);
                    if (is_bank_word(f))
                        return true;
                    if (step == 2 || !is_joining_word(f))
                        break;
                    p = forward ? w.end : w.begin;
                }
            }
            return false;
        }
    }

    bool is_bank_code_label(const decoded_text& d, std::uint64_t begin, std::uint64_t end)
    {
        if (begin >= end || end > d.size() || glued(d, begin, end))
            return false;
        // Must come before the folded comparison, which would take "Bic" or "bic" for the label as
        // well.
        for (std::uint64_t i = begin; i < end; ++i)
            if (!is_ascii_capital(d.code_points[i]))
                return false;
        if (!is_label_word(folded_word(d, begin, end)))
            return false;
        // A colon, an equals sign, a slash or "-Code" after it.
        std::uint64_t p = skip_spaces(d, end);
        const std::uint32_t c = at(d, p);
        // One of these marks is enough, whatever follows it. A hyphen is not: it is only stepped
        // over, and "code" or a code must come next.
        if (c == ':' || c == '=' || c == '/')
            return true;
        if (c == '-')
            p = skip_spaces(d, p + 1);
        // "code" after it ("SWIFT code", "BIC-Code"), then the code itself.
        std::uint64_t e = letter_run_end(d, p);
        if (e > p && is_code_word(folded_word(d, p, e)))
            return true;
        // Measured again from p, since a run of letters would end at the first digit: in
        // "NWBKGB2L" it stops after six places, while the run of capitals and digits covers all
        // eight.
        e = p;
        while (e < d.size() && (is_ascii_capital(d.code_points[e]) || is_ascii_digit(d.code_points[e])))
            ++e;
        // The run ends at the first small letter, so glued is needed to refuse a longer word that
        // merely opens with eight capitals.
        if (bic_shape(d, p, e) && !glued(d, p, e))
            return true;
        // "Code" before it ("Code BIC", "Código SWIFT").
        const std::uint64_t q = skip_spaces_back(d, begin);
        const std::uint64_t b = letter_run_start(d, q);
        if (b < q && q < begin && is_code_word(folded_word(d, b, q)))
            return true;
        // Asked before the firm's words, so a bank word beside the label outweighs "Groupe" in
        // front of it.
        if (bank_word_beside(d, begin, end))
            return true;
        // The firm: "Groupe BIC", "les actions BIC", "un stylo BIC".
        if (b < q && q < begin && is_firm_context_word(folded_word(d, b, q)))
            return false;
        // The weakest evidence comes last. In "le compte du Groupe BIC" the word "compte" would
        // make this true, had the firm's word not already returned false.
        return in_banking_sentence(d, begin, end);
    }

    // Unlike is_bank_code_label, it takes the label in any case, as only the folded word is
    // compared: "Bic : BNPAFRPP" counts.
    bool is_labelled_bank_code(const decoded_text& d, std::uint64_t begin, std::uint64_t end)
    {
        if (!bic_shape(d, begin, end) || glued(d, begin, end))
            return false;
        std::uint64_t p = begin;
        // The first step may read the label or a code word, the second only the label. In "SWIFT
        // code: NWBKGB2L" p goes from 12 back to 10, "code" is read from 6, then p goes to 5 and
        // "swift" is read from 0.
        for (int step = 0; step < 2; ++step) {
            while (p > 0 && (is_space(d.code_points[p - 1]) || d.code_points[p - 1] == ':' ||
                             d.code_points[p - 1] == '=' || d.code_points[p - 1] == '-'))
                --p;
            const std::uint64_t b = letter_run_start(d, p);
            // Something other than a letter stands before the separators, or the text starts
            // there, so no label announces the code.
            if (b == p)
                return false;
            const std::string w = folded_word(d, b, p);
            if (is_label_word(w))
                return true;
            if (step > 0 || !is_code_word(w))
                return false;
            p = b;
        }
        return false;
    }
}
