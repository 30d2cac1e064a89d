/*
 * Proposes user names as ID candidates where the text around them announces one: a key before an
 * equals sign, a bracketed time opening a chat line, a machine word after an opening bracket, or a
 * phrase such as "created by". find_usernames runs one scan per context over the same text. Each
 * scan finds a cheap anchor, checks what surrounds it, and lets read_user_name measure the name
 * from a given place. That function answers with its own start when it refuses, so callers compare
 * the two places before proposing. Positions are code point indices; bytes are touched only
 * through the offsets table.
 */
#include "engine/detect/identifiers/user_names.h"

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_search.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_set.h"
#include "engine/detect/names/name_text.h"
#include "engine/detect/names/word_prefilter.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace dlib
{
    namespace
    {
        constexpr std::uint64_t max_user_name = 40;  // code points
        constexpr double user_name_score = 0.85;
        constexpr std::int32_t user_name_bonus = 2;

        const word_set& user_name_keys()
        {
            static const word_set set = make_word_set("user username login usr uname account acct owner");
            return set;
        }

        const word_set& machine_words()
        {
            static const word_set set = make_word_set("pc tel portable laptop desktop mobile phone ws poste");
            return set;
        }

        // The words stand from the front and size says how many count, so a two-word phrase leaves
        // the third view empty. Matching is exact against the folded words, so an entry must be
        // spelled as folding leaves it.
        struct cue_phrase
        {
            std::array<std::string_view, 3> words;
            std::size_t size;
        };

        constexpr cue_phrase user_name_cues[] = {
            {{"session", "opened", "for"}, 3}, {{"created", "by"}, 2},     {{"modified", "by"}, 2},
            {{"opened", "by"}, 2},             {{"ouvert", "par"}, 2},     {{"cree", "par"}, 2},
            {{"modifie", "par"}, 2},           {{"username", "is"}, 2},    {{"login", "is"}, 2},
            {{"connexion", "est"}, 2},         {{"utilisateur", "est"}, 2}, {{"identifiant", "est"}, 2},
        };

        // The last words of the cue phrases.
        const word_set& cue_end_words()
        {
            // Must hold the last word of every entry in user_name_cues: cue_phrases drops a word
            // missing here before it looks at the phrases.
            static const word_set set = make_word_set("for by par is est");
            return set;
        }

        // The lengths of the last words of the cue phrases, which are those
        // of cue_end_words.
        constexpr std::size_t shortest_cue_end = [] {
            std::size_t n = std::string_view::npos;
            for (const cue_phrase& cue : user_name_cues)
                n = std::min(n, cue.words[cue.size - 1].size());
            return n;
        }();
        constexpr std::size_t longest_cue_end = [] {
            std::size_t n = 0;
            for (const cue_phrase& cue : user_name_cues)
                n = std::max(n, cue.words[cue.size - 1].size());
            return n;
        }();
        // The lengths follow from the table by themselves; this stops the build when a new phrase
        // changes them, so that the length filter in cue_phrases is looked at again.
        static_assert(shortest_cue_end == 2 && longest_cue_end == 3, "\"by\" and \"is\", \"for\", \"par\" and \"est\"");

        // The first bytes of the last words of the cue phrases.
        constexpr std::array<bool, 256> cue_end_first_bytes = [] {
            std::array<bool, 256> bytes{};
            for (const cue_phrase& cue : user_name_cues)
                bytes[static_cast<unsigned char>(cue.words[cue.size - 1].front())] = true;
            return bytes;
        }();

        // A code point below '0' wraps round to a huge unsigned value, so one comparison tests
        // both ends of the range.
        bool is_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
        bool is_ascii_letter(std::uint32_t c) noexcept { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
        bool is_line_break(std::uint32_t c) noexcept { return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029; }

        // Past the end the answer is 0, which equals none of the characters the scans compare
        // with, so a test at the end of the text simply fails.
        std::uint32_t at(const decoded_text& d, std::uint64_t i) { return i < d.size() ? d.code_points[i] : 0; }

        std::string lowered(const rule_pass_text& pass, std::uint64_t b, std::uint64_t e)
        {
            const decoded_text& d = pass.decoded;
            return to_lower_utf8(pass.utf8.substr(d.offsets[b], d.offsets[e] - d.offsets[b]));
        }

        // The first code point from from on that is the ASCII byte, n when
        // none. The text's bytes are searched: every ASCII byte of the text
        // is a code point of its own, left as it is by the decoding, and
        // none comes from another byte, so the byte's offset is that code
        // point's.
        std::uint64_t next_ascii(const rule_pass_text& pass, std::uint64_t from, char byte)
        {
            // For "é=x" the offsets begin 0, 2, 3: the sign is found at byte 2, and the binary
            // search turns that into code point 1.
            const decoded_text& d = pass.decoded;
            if (from >= d.size())
                return d.size();
            const std::size_t at_byte = d.offsets[from];
            const void* const found =
                std::memchr(pass.utf8.data() + at_byte, byte, pass.utf8.size() - at_byte);
            if (found == nullptr)
                return d.size();
            const std::uint64_t offset = static_cast<std::uint64_t>(static_cast<const char*>(found) - pass.utf8.data());
            // The last offset marks the end of the text and not a code point, so it is left out of
            // the search.
            return static_cast<std::uint64_t>(
                std::lower_bound(d.offsets.begin() + static_cast<std::ptrdiff_t>(from), d.offsets.end() - 1, offset) -
                d.offsets.begin());
        }

        void propose(const pii_detector& detector, std::vector<rule_span>& out, std::uint64_t b, std::uint64_t e)
        {
            detector.add_candidate(out, b, e, KIND_ID, user_name_score, user_name_bonus, false);
        }

        // Works outwards from each equals sign: back over letters for the key, forward for the
        // value. In login="jdoe" the sign is at 5, the key is 0 to 5 and the name 7 to 11.
        void key_value_pairs(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            const std::vector<std::uint32_t>& cp = d.code_points;
            if (cp.size() < 3)
                return;
            // A sign at place 0 has no key, so the search starts at 1. The loop condition keeps
            // cp[i + 1] readable and also ends the loop when next_ascii finds nothing.
            for (std::uint64_t i = next_ascii(pass, 1, '='); i + 1 < cp.size(); i = next_ascii(pass, i + 1, '=')) {
                std::uint64_t s = i;
                while (s > 0 && is_letter(cp[s - 1]))
                    --s;
                // A digit directly before the letters makes them the tail of a longer word, so
                // "x2user=" is passed over, while "db_user=" still yields the key "user".
                if (s == i || (s > 0 && (is_letter(cp[s - 1]) || is_digit(cp[s - 1]))))
                    continue;
                if (!user_name_keys().contains(lowered(pass, s, i)))
                    continue;
                // Only the opening quote needs stepping over; the closing one is no name character
                // and ends the reading. The start may equal the text's size, which read_user_name
                // refuses as an empty name.
                const std::uint64_t v = (cp[i + 1] == '"' || cp[i + 1] == '\'') ? i + 2 : i + 1;
                const std::uint64_t e = read_user_name(d, v, false);
                if (e > v)
                    propose(detector, out, v, e);
            }
        }

        // Takes lines such as "[12:34] <nick>" and "[12:34:56] nick:". The reading is not strict,
        // because the time and the closing sign already vouch for the name.
        void chat_lines(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            const std::vector<std::uint32_t>& cp = d.code_points;
            for (std::uint64_t i = next_ascii(pass, 0, '['); i < cp.size(); i = next_ascii(pass, i + 1, '[')) {
                if (i > 0 && !is_line_break(cp[i - 1]))
                    continue;
                std::uint64_t k = i + 1;
                int colons = 0;
                int digits = 0;
                for (; k < cp.size() && (is_digit(cp[k]) || cp[k] == ':'); ++k)
                    cp[k] == ':' ? ++colons : ++digits;
                // Three digits are enough for "[9:05]", and a second colon allows for seconds.
                if (at(d, k) != ']' || colons < 1 || colons > 2 || digits < 3)
                    continue;
                ++k;
                while (k < cp.size() && (cp[k] == 0x20 || cp[k] == 0xA0))
                    ++k;
                std::uint32_t close = ':';
                if (at(d, k) == '<') {
                    close = '>';
                    ++k;
                }
                const std::uint64_t e = read_user_name(d, k, false);
                // The closing sign must follow at once, so "[12:34] note that" gives nothing. For
                // "<>" the sign stands at k itself, and only the comparison of e with k refuses
                // the empty name.
                if (e > k && at(d, e) == close)
                    propose(detector, out, k, e);
            }
        }

        void machine_names(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            static const word_prefilter machines(machine_words());
            // Only the word that begins right after a '(' can name a
            // machine: the words are reached from the brackets, which few
            // texts hold, in text order as the words are.
            for (std::uint64_t p = next_ascii(pass, 0, '('); p + 1 < d.size(); p = next_ascii(pass, p + 1, '(')) {
                const std::size_t k = word_index_at(pass, p + 1);
                if (k == pass.words.size())
                    continue;
                const word_token& w = pass.words[k];
                if (at(d, w.end) != '-' || w.end + 1 >= d.size() || !machines.contains(w.folded))
                    continue;
                const std::uint64_t a = w.end + 1;
                // Strict reading keeps out hyphenated proper names: in "(tel-Aviv)" the capital
                // comes without a digit, dot or underscore.
                const std::uint64_t e = read_user_name(d, a, true);
                if (e > a && at(d, e) == ')')
                    propose(detector, out, a, e);  // "(PC-jvodizu01)"
            }
        }

        // Looks for the last word of a phrase first and compares the earlier ones backwards from
        // it, since few words pass the filter on last words.
        void cue_phrases(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            const std::vector<word_token>& words = pass.words;
            static const word_prefilter ends(cue_end_words());
            // No cue phrase ends with the first word.
            const std::size_t n = words.size();
            for (std::size_t s = 1; s < n; ++s) {
                // The length and the first byte first, in a tight loop: they
                // are read from the word itself and reject most words of a
                // text.
                s = static_cast<std::size_t>(
                    first_word_where(words.data() + s, words.data() + n, [](const word_token& w) {
                        // Lengths 0 and 1 wrap round in the subtraction and fail, so front() is
                        // reached only for words of two or three bytes.
                        return w.folded.size() - shortest_cue_end <= longest_cue_end - shortest_cue_end &&
                               cue_end_first_bytes[static_cast<unsigned char>(w.folded.front())];
                    }) -
                    words.data());
                if (s == n)
                    break;
                // Exactly one space is assumed below, where the name is read from the place after
                // it.
                if (at(d, words[s].end) != 0x20 || !ends.contains(words[s].folded))
                    continue;
                for (const cue_phrase& cue : user_name_cues) {
                    // A phrase longer than the words up to s is skipped first, which keeps the
                    // index below from wrapping under zero. With three words and s at 2, the
                    // comparison covers words 0 and 1.
                    if (cue.size > s + 1 || words[s].folded != cue.words[cue.size - 1])
                        continue;
                    bool match = true;
                    for (std::size_t k = 0; k + 1 < cue.size && match; ++k)
                        match = words[s + 1 - cue.size + k].folded == cue.words[k];
                    if (!match)
                        continue;
                    const std::uint64_t a = words[s].end + 1;
                    const std::uint64_t e = read_user_name(d, a, true);
                    if (e <= a)
                        continue;
                    const std::uint32_t after = at(d, e);
                    // A name that runs into another sign is part of something longer, such as a
                    // path: "created by foo/bar" is refused. So is "jdoe-", whose hyphen was
                    // trimmed from the name and now follows it.
                    if (!(e >= d.size() || is_line_break(after) || after == 0x20 || after == '(' || after == ')' ||
                          after == ',' || after == '.' || after == ':'))
                        continue;
                    // Strict reading lets a plain lower-case word through, so this list is what
                    // holds back ordinary words after a cue. It is asked last because lowering
                    // builds a string.
                    if (!common_words().contains(lowered(pass, a, e)))
                        propose(detector, out, a, e);
                }
            }
        }
    }

    // Returns the place after the name's last character, or a itself when there is no acceptable
    // name. With strict set, a name holding a capital also needs a digit, dot or underscore.
    std::uint64_t read_user_name(const decoded_text& decoded, std::uint64_t a, bool strict)
    {
        const std::vector<std::uint32_t>& cp = decoded.code_points;
        std::uint64_t e = a;
        bool letter = false;
        bool digit_or_sign = false;
        bool capital = false;
        // One code point beyond the limit is read, so that a run of 41 letters is refused for its
        // length instead of being cut to 40.
        while (e < cp.size() && e - a < max_user_name + 1) {
            const std::uint32_t c = cp[e];
            const bool wide_letter = c >= 0xC0 && is_letter(c);
            if (is_ascii_letter(c) || wide_letter) {
                letter = true;
                capital = capital || lower_code_point(c) != c;
            } else if (is_digit(c) || c == '.' || c == '_') {
                digit_or_sign = true;
            } else if (c != '-') {
                // A hyphen may stand in a name but does not count as a sign, so a strict reading
                // of "Jean-Pierre" followed by a space is refused.
                break;
            }
            ++e;
        }
        // A final dot or hyphen is taken as punctuation of the sentence; an underscore stays part
        // of the name.
        while (e > a && (cp[e - 1] == '-' || cp[e - 1] == '.'))
            --e;
        const std::uint64_t length = e - a;
        if (length < 2 || length > max_user_name || !letter || (strict && capital && !digit_or_sign))
            return a;
        // A letter or digit the loop does not accept means the name was cut inside a word, and an
        // at sign means it is the first part of an e-mail address.
        if (e < cp.size() && (is_letter_or_digit(cp[e]) || cp[e] == '@'))
            return a;
        return e;
    }

    void find_usernames(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        if (!detector.is_enabled(KIND_ID))
            return;
        // No scan reads what another has appended, so their order decides only the order of the
        // candidates in out.
        key_value_pairs(detector, pass, out);
        chat_lines(detector, pass, out);
        machine_names(detector, pass, out);
        cue_phrases(detector, pass, out);
    }
}
