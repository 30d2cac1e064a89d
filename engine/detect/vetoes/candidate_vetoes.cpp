#include "engine/detect/vetoes/candidate_vetoes.h"

#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/labels/field_label_table.h"
#include "engine/detect/labels/field_labels.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_bytes.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/lists/word_list_tests.h"
#include "engine/detect/names/name_text.h"
#include "engine/detect/names/recent_list_flags.h"
#include "engine/detect/names/spaced_word_fold.h"
#include "engine/detect/organisations/joined_organisations.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_checks.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dlib
{
    namespace
    {
        // The table's cost: a step a word to build, against a binary search
        // saved at each question, which costs as many steps as a few dozen
        // words.
        constexpr std::size_t finder_words_per_question = 32;
    }

    first_word_finder::first_word_finder(const std::vector<word_token>& words, std::uint64_t text_size,
                                         std::size_t questions)
        : first_word_finder(words, text_size, questions, own_room_)
    {
    }

    first_word_finder::first_word_finder(const std::vector<word_token>& words, std::uint64_t text_size,
                                         std::size_t questions, std::vector<std::uint32_t>& table_room)
        : words_(words), text_size_(text_size),
          tabled_(questions >= words.size() / finder_words_per_question &&
                  words.size() < std::numeric_limits<std::uint32_t>::max()),
          firsts_(table_room)
    {
    }

    std::size_t first_word_finder::first_question(std::uint64_t position)
    {
        if (!tabled_)
            return first_word_at_or_after(words_, position);
        build();
        return (*this)(position);
    }

    void first_word_finder::build()
    {
        // Block j holds the first word that begins at or after its start.
        // Up to the block of the last word's begin, that word ends the walk
        // over the words; every block after holds none.
        const std::size_t blocks = static_cast<std::size_t>(text_size_ >> block_shift) + 1;
        firsts_.resize(blocks);
        std::uint32_t* const firsts = firsts_.data();
        const word_token* const words = words_.data();
        const std::size_t count = words_.size();
        std::size_t j = 0;
        if (count != 0) {
            const std::size_t filled =
                std::min<std::uint64_t>(blocks, (words[count - 1].begin >> block_shift) + 1);
            std::size_t w = 0;
            std::uint64_t start = 0;
            for (; j < filled; ++j, start += std::uint64_t{1} << block_shift) {
                while (words[w].begin < start)
                    ++w;
                firsts[j] = static_cast<std::uint32_t>(w);
            }
        }
        std::fill(firsts + j, firsts + blocks, static_cast<std::uint32_t>(count));
        data_ = words;
        count_ = count;
        table_ = firsts;
    }

    void alnum_runs_over_words(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t from,
                               std::size_t a, std::size_t b, run_list& runs, std::vector<const word_token*>* run_words)
    {
        runs.clear();
        if (run_words != nullptr)
            run_words->clear();
        b = std::min(b, decoded.size());
        const std::uint32_t* const cp = decoded.code_points.data();
        const auto inner = [&](std::size_t i) { return i < b && is_letter_or_digit(cp[i]); };
        std::size_t w = from;
        const std::size_t word_count = words.size();
        std::size_t i = a;
        while (i < b) {
            if (!inner(i)) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (w < word_count && words[w].begin < i)
                ++w;
            // The word that begins where the run does, if any: the run is
            // that word when it ends where the word does.
            const word_token* const opening = w < word_count && words[w].begin == i ? &words[w] : nullptr;
            while (i < b) {
                while (w < word_count && words[w].begin < i)
                    ++w;
                // Every code point of a word is a letter: the run takes the
                // word whole, up to b.
                if (w < word_count && words[w].begin == i) {
                    i = std::min<std::size_t>(words[w].end, b);
                    ++w;
                    continue;
                }
                const std::uint32_t c = cp[i];
                if (is_letter_or_digit(c))
                    ++i;
                else if ((c == '\'' || c == 0x2019 || c == '-') && inner(i + 1))
                    ++i;  // the joiner; the letter or digit after it is taken next
                else
                    break;
            }
            runs.emplace_back(start, i);
            if (run_words != nullptr)
                run_words->push_back(opening != nullptr && opening->end == i ? opening : nullptr);
        }
    }

    namespace
    {
        const word_set& colour_words()
        {
            static const word_set set = make_word_set("black white grey gray red blue purple");
            return set;
        }

        const word_set& team_words()
        {
            static const word_set set = make_word_set("box team teams teaming hat hats");
            return set;
        }

        const word_set& address_unit_words()
        {
            static const word_set set = make_word_set(
                "og eg ug dg obergeschoss erdgeschoss stock etage piso planta bajo izq izda dcha drcha puerta flat "
                "floor apartment apt unit suite piano scala interno int appartement appt batiment bat escalier porte "
                "bis ter quater bp cs cedex");
            return set;
        }

        const word_set& ambiguous_cities()
        {
            static const word_set set = make_word_set(
                "bordeaux brest lille lyon marseille nantes nice paris rennes toulouse tours sens vienne orange");
            return set;
        }

        const word_set& link_particles()
        {
            static const word_set set = make_word_set(
                "de du des d l la le les of for the di del della dello dei degli delle dell da dal von vom der fur");
            return set;
        }

        const word_set& purpose_connectors()
        {
            static const word_set set = make_word_set("pour for per para");
            return set;
        }

        // The bytes before the first blank of the entries of the sets that
        // hold one.
        word_set phrase_openers(std::initializer_list<const word_set*> sets)
        {
            word_set openers;
            for (const word_set* set : sets)
                for (const std::string_view entry : *set)
                    if (const std::size_t blank = entry.find(' '); blank != std::string_view::npos)
                        openers.insert(entry.substr(0, blank));
            return openers;
        }

        // The lists that rejects asks of the heads of an ORG candidate,
        // taken once instead of through their accessors head after head.
        struct word_lists
        {
            const word_set& known_organisations = dlib::known_organisations();
            const word_set& public_body_names = dlib::public_body_names();
            // What an entry of either of two words or more begins with.
            const word_set listed_phrase_openers = phrase_openers({&known_organisations, &public_body_names});
        };

        const word_lists& lists_of_rejects()
        {
            static const word_lists lists;
            return lists;
        }

        // The lists that rejects asks of every word of an ORG candidate, as
        // bits of one set of all their entries: one lookup answers them all
        // (an entry's bits are those of the lists that hold it, a word
        // outside the set is in none).
        enum vocabulary_bit : std::uint32_t
        {
            in_company_forms = 1u << 0,
            in_partner_words = 1u << 1,
            in_trade_words = 1u << 2,
            in_public_body_words = 1u << 3,
            in_public_body_acronyms = 1u << 4,
            in_country_names = 1u << 5,
            in_region_names = 1u << 6,
            // Set on every answer, so that 0 means "not yet asked".
            vocabulary_known = 1u << 31,
        };

        struct organisation_vocabulary
        {
            word_set entries;
            std::vector<std::uint32_t> bits;  // by entry number
        };

        const organisation_vocabulary& vocabulary_of_rejects()
        {
            static const organisation_vocabulary vocabulary = [] {
                organisation_vocabulary v;
                const std::pair<const word_set*, vocabulary_bit> lists[] = {
                    {&company_forms(), in_company_forms},
                    {&partner_words(), in_partner_words},
                    {&trade_words(), in_trade_words},
                    {&public_body_words(), in_public_body_words},
                    {&public_body_acronyms(), in_public_body_acronyms},
                    {&country_names(), in_country_names},
                    {&region_names(), in_region_names},
                };
                for (const auto& [set, bit] : lists) {
                    for (const std::string_view entry : *set) {
                        v.entries.insert(entry);
                        const std::size_t k = v.entries.find(entry);
                        if (v.bits.size() <= k)
                            v.bits.resize(k + 1, 0);
                        v.bits[k] |= bit;
                    }
                }
                return v;
            }();
            return vocabulary;
        }

        // The vocabulary bits of a folded word, vocabulary_known included.
        std::uint32_t vocabulary_bits(std::string_view folded)
        {
            const organisation_vocabulary& v = vocabulary_of_rejects();
            const std::size_t k = v.entries.find(folded);
            return vocabulary_known | (k == word_set::npos ? 0 : v.bits[k]);
        }

        bool is_blank(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0; }
        bool is_apostrophe(std::uint32_t c) noexcept { return c == '\'' || c == 0x2019 || c == 0x2BC; }

        // Four or more ASCII digits, in groups joined by single hyphens: a
        // postcode, "75001" or "12207-6173".
        bool is_number_word(std::string_view w)
        {
            std::size_t digits = 0;
            for (std::size_t k = 0; k < w.size(); ++k) {
                if (w[k] >= '0' && w[k] <= '9')
                    ++digits;
                else if (w[k] != '-' || k == 0 || k + 1 == w.size() || w[k - 1] == '-')
                    return false;
            }
            return digits >= 4;
        }

        bool is_street_type(std::string_view w)
        {
            return street_types_fr().contains(w) || street_types_en().contains(w);
        }

        // The words of a candidate, with their folded forms. One object may
        // be loaded again and again: its storage is reused. When the runs
        // are words of the text's word list, whole and one after the other,
        // they are read from the words themselves.
        class candidate_words
        {
        public:
            // With the text's word list: the index of its first word that
            // begins at or after the candidate's begin (the list's size when
            // none does).
            std::size_t first_word = 0;

            // A run that is a word of the text's word list takes its fold
            // from there. first is the index of the list's first word that
            // begins at or after begin, or npos to look it up.
            static constexpr std::size_t npos = static_cast<std::size_t>(-1);
            [[gnu::always_inline]] void load(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                                             std::uint64_t end, const std::vector<word_token>* words,
                                             std::size_t first = npos)
            {
                vocabulary_.clear();
                software_ = -1;
                if (words != nullptr) {
                    first_word = first != npos ? first : first_word_at_or_after(*words, begin);
                    if (load_whole_words(decoded, *words, begin, end))
                        return;
                }
                load_runs(utf8, decoded, begin, end, words);
            }

            std::size_t size() const { return count_; }
            // Run i, its fold, and the word of the list it is (or null).
            std::pair<std::size_t, std::size_t> run(std::size_t i) const
            {
                return whole_ != nullptr ? std::pair<std::size_t, std::size_t>(whole_[i].begin, whole_[i].end)
                                         : runs_[i];
            }
            std::string_view fold(std::size_t i) const { return whole_ != nullptr ? whole_[i].folded : folded_[i]; }
            const word_token* token(std::size_t i) const { return whole_ != nullptr ? &whole_[i] : tokens_[i]; }

            // The word of the first run when every run is a word of the
            // text's list and they follow one another in it; else null.
            const word_token* run_words() const
            {
                if (whole_ != nullptr || count_ == 0)
                    return whole_;
                const word_token* const head = tokens_[0];
                for (std::size_t k = 1; head != nullptr && k < count_; ++k)
                    if (tokens_[k] == nullptr || tokens_[k] - head != static_cast<std::ptrdiff_t>(k))
                        return nullptr;
                return head;
            }

            // The vocabulary bits of word i.
            std::uint32_t vocabulary_of(std::size_t i) const
            {
                // Sized on the first question: most candidates ask none.
                if (vocabulary_.empty())
                    vocabulary_.assign(count_, 0);
                if (vocabulary_[i] == 0)
                    vocabulary_[i] = vocabulary_bits(fold(i));
                return vocabulary_[i];
            }

            // True when a word is a software name: worked out at the first
            // question, as most candidates ask none.
            bool holds_software_name() const
            {
                if (software_ < 0) {
                    bool any = false;
                    for (std::size_t i = 0; i < count_ && !any; ++i)
                        any = in_list(i, flag_software_name);
                    software_ = any ? 1 : 0;
                }
                return software_ != 0;
            }

            // True when the list of the flag holds word i. A word of the
            // list keeps its flags, once worked out, with itself.
            [[gnu::always_inline]] bool in_list(std::size_t i, word_list_flag flag) const
            {
                if (whole_ != nullptr)
                    return in_recent_list(whole_[i], flag);
                if (lists_[i] == 0) {
                    if (!word_list_may_hold(flag, folded_[i]))
                        return false;
                    lists_[i] = recent_word_list_flags(folded_[i]);
                }
                return (lists_[i] & flag) != 0;
            }

        private:
            // The runs of [begin, end) and their folds when they are not all
            // words of the list, whole: apart, so that load's common path
            // keeps a short frame.
            [[gnu::noinline]] void load_runs(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                                             std::uint64_t end, const std::vector<word_token>* words)
            {
                whole_ = nullptr;
                if (words != nullptr) {
                    alnum_runs_over_words(decoded, *words, first_word, begin, end, runs_, &tokens_);
                } else {
                    first_word = 0;
                    alnum_runs_into(decoded, begin, end, runs_);
                    tokens_.assign(runs_.size(), nullptr);
                }
                const std::size_t n = runs_.size();
                count_ = n;
                folded_.resize(n);
                lists_.resize(n);
                // Sized before any fold is taken, so that the views into
                // own stay valid.
                if (own_.size() < n)
                    own_.resize(n);
                std::size_t owned = 0;
                for (std::size_t k = 0; k < n; ++k) {
                    if (const word_token* const word = tokens_[k]) {
                        folded_[k] = word->folded;
                        lists_[k] = word->lists;
                        continue;
                    }
                    const auto [b, e] = runs_[k];
                    std::string& fold = own_[owned++];
                    fold_text_into(utf8.substr(decoded.offsets[b], decoded.offsets[e] - decoded.offsets[b]), fold);
                    folded_[k] = fold;
                    lists_[k] = 0;
                }
            }

            // When each run of [begin, end) is a word of the list, whole,
            // reads the runs from the words from first_word on and returns
            // true; else returns false. That holds when the code points
            // between the words (and before the first and after the last,
            // within the range) are neither letters nor digits, the last
            // word ends by end, and no single joiner joins two words into
            // one run. Every code point of a word is a letter, and a letter
            // outside the words lies only in a word that the range cuts.
            bool load_whole_words(const decoded_text& decoded, const std::vector<word_token>& words,
                                  std::uint64_t begin, std::uint64_t end)
            {
                const std::uint32_t* const cp = decoded.code_points.data();
                const std::size_t word_count = words.size();
                std::size_t w = first_word;
                // Most candidates are one word of the list, whole.
                if (w < word_count && words[w].begin == begin && words[w].end == end) {
                    count_ = 1;
                    whole_ = &words[w];
                    return true;
                }
                std::uint64_t p = begin;  // the end of the word before, or begin
                while (true) {
                    const bool word = w < word_count && words[w].begin < end;
                    const std::uint64_t next = word ? words[w].begin : end;
                    for (std::uint64_t q = p; q < next; ++q)
                        if (is_letter_or_digit(cp[q]))
                            return false;
                    if (!word)
                        break;
                    if (words[w].end > end)
                        return false;
                    // "Jean-Pierre" and "d'Arc" are one run each.
                    if (w > first_word && next == p + 1 && (cp[p] == '\'' || cp[p] == 0x2019 || cp[p] == '-'))
                        return false;
                    p = words[w].end;
                    ++w;
                }
                count_ = w - first_word;
                whole_ = count_ != 0 ? &words[first_word] : nullptr;
                return true;
            }

            // The first word of the runs when they are words of the list,
            // whole; else null, and the runs are in the vectors.
            const word_token* whole_ = nullptr;
            std::size_t count_ = 0;
            run_list runs_;
            std::vector<std::string_view> folded_;
            std::vector<std::string> own_;  // folds not taken from the word list
            std::vector<const word_token*> tokens_;  // the word of each run, or null
            // word_list_flags of each fold; 0 until asked for a fold not
            // taken from the word list.
            mutable std::vector<std::uint32_t> lists_;
            // vocabulary_bits of each fold; 0 until asked, empty until the
            // first question.
            mutable std::vector<std::uint32_t> vocabulary_;
            // holds_software_name's answer, -1 until asked.
            mutable int software_ = -1;
        };

        // a == b, in fixed-size loads rather than a call: the texts are
        // words and short candidates.
        [[gnu::always_inline]] inline bool same_bytes(std::string_view a, std::string_view b) noexcept
        {
            return a.size() == b.size() && word_bytes::same(a.data(), b.data(), a.size());
        }

        // fold_text of the code points [b, e) into out, whose storage is reused.
        std::string_view fold_range_into(std::string_view utf8, const decoded_text& decoded, std::uint64_t b,
                                         std::uint64_t e, std::string& out)
        {
            fold_text_into(utf8.substr(decoded.offsets[b], decoded.offsets[e] - decoded.offsets[b]), out);
            return out;
        }

        // The longest entry of the organisation and public-body lists, in
        // bytes. A prefix of a candidate whose source is far longer cannot
        // fold to one of them (a code point folds to one byte or more, the
        // few that vanish aside): it is not folded, so that a long
        // candidate does not cost the square of its words.
        std::size_t longest_listed_organisation()
        {
            static const std::size_t longest = [] {
                std::size_t n = 0;
                for (const std::string_view e : known_organisations())
                    n = std::max(n, e.size());
                for (const std::string_view e : public_body_names())
                    n = std::max(n, e.size());
                return n;
            }();
            return longest;
        }

        std::string folded_range(std::string_view utf8, const decoded_text& decoded, std::uint64_t b,
                                 std::uint64_t e)
        {
            return fold_text(utf8.substr(decoded.offsets[b], decoded.offsets[e] - decoded.offsets[b]));
        }

        // The first letter of a word, taken after an elision ("l'Europe",
        // "dell'Arte": an apostrophe at its second or third code point).
        std::uint32_t first_letter(const decoded_text& decoded, std::size_t b, std::size_t e)
        {
            const std::vector<std::uint32_t>& cp = decoded.code_points;
            if (b + 2 < e && is_apostrophe(cp[b + 1]))
                return cp[b + 2];
            if (b + 3 < e && is_apostrophe(cp[b + 2]))
                return cp[b + 3];
            return cp[b];
        }

        // True when the word splits at its case changes into two or more
        // parts that are all common words ("SharePoint", "HTMLParser").
        bool splits_into_common_words(const decoded_text& decoded, std::size_t b, std::size_t e)
        {
            const std::vector<std::uint32_t>& cp = decoded.code_points;
            auto splits_at = [&](std::size_t k) {
                return is_capital(cp[k]) && (is_lower_letter(cp[k - 1]) ||
                                             (k + 1 < e && is_lower_letter(cp[k + 1]) && is_capital(cp[k - 1])));
            };
            bool any = false;
            for (std::size_t k = b + 1; k < e && !any; ++k)
                any = splits_at(k);
            if (!any)
                return false;
            std::vector<std::string> parts(1);
            for (std::size_t k = b; k < e; ++k) {
                const std::uint32_t c = cp[k];
                if (k > b && splits_at(k) && !parts.back().empty())
                    parts.emplace_back();
                append_utf8(parts.back(), c);
            }
            if (parts.size() < 2)
                return false;
            for (const std::string& part : parts)
                if (!is_common_word(fold_text(part), true))
                    return false;
            return true;
        }

        // False when the word of a run cannot split at a case change: a
        // word of the list whose only capital is its first letter (a split
        // needs a capital after the first code point). True says nothing.
        bool may_split_at_case(const word_token* word) noexcept
        {
            return word == nullptr || word->casing != casing_capitalised;
        }

        // The fold of the letter run after the candidate's end and blanks;
        // taken from the word list when there is one, else folded into
        // scratch. from is candidate_words::first_word: every word before it
        // begins before end. token is set to the word of the list taken, or
        // null.
        std::string_view following_word(std::string_view utf8, const decoded_text& decoded, std::uint64_t end,
                                        const std::vector<word_token>* words, std::size_t from, std::string& scratch,
                                        const word_token*& token)
        {
            token = nullptr;
            std::uint64_t p = end;
            while (p < decoded.size() && is_blank(decoded.code_points[p]))
                ++p;
            if (words != nullptr && !words->empty()) {
                // The first word that begins at or after p: the words are in
                // text order, and the few inside the candidate are stepped over.
                std::size_t k = from;
                while (k < words->size() && (*words)[k].begin < p)
                    ++k;
                if (k < words->size() && (*words)[k].begin == p) {
                    token = &(*words)[k];
                    return token->folded;
                }
                return std::string_view();
            }
            std::uint64_t q = p;
            while (q < decoded.size() && is_letter(decoded.code_points[q]))
                ++q;
            return p < q ? fold_range_into(utf8, decoded, p, q, scratch) : std::string_view();
        }

        // The person pre-check on what stands before the candidate: a civil
        // title, a first name, a role cue, or a PERSON field label and colon.
        // from is candidate_words::first_word.
        bool person_announced_before(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                                     const std::vector<word_token>* words, std::size_t from)
        {
            const std::vector<std::uint32_t>& cp = decoded.code_points;
            std::uint64_t p = begin;
            bool colon = false;
            while (p > 0 && (is_blank(cp[p - 1]) || cp[p - 1] == '.' || cp[p - 1] == ':')) {
                colon = colon || cp[p - 1] == ':';
                --p;
            }
            if (p == 0 || !is_letter(cp[p - 1]))
                return false;
            thread_local std::string scratch;
            std::string_view w;
            // The first word that ends at or after p. Words are in text order
            // and do not overlap, so their ends rise too; the word at from
            // begins at or after begin >= p, so the answer is at from or
            // before it, and no word lies between p and begin (only blanks,
            // '.' and ':' do): the walk back is a step or two.
            const word_token* token = nullptr;
            if (words != nullptr) {
                std::size_t k = from;
                while (k > 0 && (*words)[k - 1].end >= p)
                    --k;
                if (k < words->size() && (*words)[k].end == p)
                    token = &(*words)[k];
            }
            if (token != nullptr) {
                w = token->folded;
            } else {
                std::uint64_t s = p;
                while (s > 0 && is_letter(cp[s - 1]))
                    --s;
                w = fold_range_into(utf8, decoded, s, p, scratch);
            }
            if (colon) {
                const auto label = field_labels().find(w);
                if (label != field_labels().end() && label->second == KIND_PERSON)
                    return true;
            }
            if (salutation_titles().contains(w))
                return true;
            // A word of the text answers from its list flags, which hold
            // exactly these lists' answers for its fold.
            if (token != nullptr)
                return in_recent_list(*token, flag_civil_title) || in_recent_list(*token, flag_first_name) ||
                       in_recent_list(*token, flag_person_role_cue);
            return civil_titles().contains(w) || first_names().contains(w) || person_role_cues().contains(w);
        }

        enum class outcome
        {
            accept,
            reject,
            go_on
        };

        outcome address_checks(const candidate_words& words, bool& street_type)
        {
            if (words.size() == 1 && is_all_digits(words.fold(0)))
                return outcome::accept;
            bool technical = false;
            for (std::size_t k = 0; k < words.size(); ++k) {
                const std::string_view w = words.fold(k);
                if (is_street_type(w))
                    street_type = true;
                if (address_unit_words().contains(w))
                    return outcome::accept;
                if (common_acronyms().contains(w) || procurement_terms().contains(w) || office_titles().contains(w) ||
                    software_names().contains(w))
                    technical = true;
            }
            if (street_type)
                return technical ? outcome::go_on : outcome::accept;
            // "article 12 ... article 14": one label numbered twice.
            std::unordered_set<std::string_view> labels;
            for (std::size_t k = 0; k + 1 < words.size(); ++k) {
                const std::string_view a = words.fold(k);
                if (a.size() >= 3 && !is_all_digits(a) && is_all_digits(words.fold(k + 1)) &&
                    !function_words().contains(a) && !labels.insert(a).second)
                    return outcome::reject;
            }
            return outcome::go_on;
        }
    }

    namespace
    {
        bool common_word_uncached(std::string_view folded, bool full);

        // Each thread's recent answers of a test that depends on a text
        // alone, one per slot of a table indexed by text_hash of the text,
        // which reads a short text in a few fixed-size loads (a text whose
        // slot another took is worked out again). A slot keeps the text's
        // hash with it: a kept answer is found by the hashes and then the
        // bytes in fixed-size loads, without a call. Extra is what a caller
        // keeps beside the answers of the text, forgotten when another text
        // takes the slot.
        struct no_extra
        {
            void forget() noexcept {}
        };

        template <class Extra = no_extra>
        class recent_answers
        {
        public:
            struct entry
            {
                std::string text;
                std::uint64_t hash = 0;
                bool known = false;
                bool value = false;
                // More answers of the same text that callers keep beside
                // the first, -1 until set, and a key of what else the
                // second one reads, which its caller checks.
                std::int8_t more[2] = {-1, -1};
                std::uint64_t more_key = 0;
                [[no_unique_address]] Extra extra;
            };

            recent_answers() : slots_(slot_count) {}

            template <typename Work>
            bool answer(std::string_view text, const Work& work)
            {
                return slot_of(text, work).value;
            }

            // The slot that holds the answer for text, worked out if not
            // kept. It stays the text's until the next question to the
            // table.
            template <typename Work>
            entry& slot_of(std::string_view text, const Work& work)
            {
                const std::uint64_t hash = text_hash{}(text);
                const std::size_t slot = hash & (slot_count - 1);
                {
                    entry& kept = slots_[slot];
                    if (kept.known && kept.hash == hash && same_bytes(kept.text, text))
                        return kept;
                }
                const bool value = work();
                // Taken again: the work may have asked the same table (the
                // recursion for an elided word).
                entry& stored = slots_[slot];
                stored.text.assign(text);
                stored.hash = hash;
                stored.known = true;
                stored.value = value;
                stored.more[0] = -1;
                stored.more[1] = -1;
                stored.extra.forget();
                return stored;
            }

        private:
            static constexpr std::size_t slot_count = 4096;
            std::vector<entry> slots_;
        };

        // What the vetoes keep beside the field-label answer of a
        // candidate's bytes: their fold_text and its person-value key, when
        // known.
        struct bytes_fold
        {
            bool known = false;
            std::uint64_t key = 0;
            std::string fold;
            void forget() noexcept { known = false; }
        };
        using label_answers = recent_answers<bytes_fold>;
    }

    bool is_common_word(std::string_view folded, bool full)
    {
        // Most words begin with a letter: the digits test is asked of the others.
        if (folded.size() <= 1 || (folded[0] >= '0' && folded[0] <= '9' && is_all_digits(folded)))
            return true;
        // The answer depends on the word alone and the vetoes ask about the
        // same words again and again.
        thread_local recent_answers<> answers[2];
        return answers[full ? 1 : 0].answer(folded, [&] { return common_word_uncached(folded, full); });
    }

    namespace
    {
        bool common_word_uncached(std::string_view folded, bool full)
        {
            if (is_listed_common_word(full, folded))
                return true;
            const std::size_t apostrophe = folded.find('\'');
            if (apostrophe != std::string_view::npos)
                return function_words().contains(folded.substr(0, apostrophe)) && apostrophe + 1 < folded.size() &&
                       is_common_word(folded.substr(apostrophe + 1), full);
            if (folded.find('-') == std::string_view::npos)
                return false;
            std::size_t start = 0;
            while (true) {
                const std::size_t stop = folded.find('-', start);
                const std::string_view part =
                    folded.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
                if (part.size() > 1 && !is_all_digits(part) && !is_listed_common_word(full, part))
                    return false;
                if (stop == std::string_view::npos)
                    return true;
                start = stop + 1;
            }
        }
    }

    namespace
    {
        // True when the memory holds the fold of the PERSON candidate as a
        // learned person value. While learning, the questions are noted.
        // slot, when not null, is the field-label test's slot of the
        // candidate's bytes (slot_bytes), which keeps their fold and its
        // person-value key: the fold is fold_text of the bytes alone.
        bool is_learned_person(const pii_detector& detector, std::string_view utf8, const decoded_text& decoded,
                               std::uint64_t begin, std::uint64_t end, const candidate_words& words,
                               std::string& fold_scratch, label_answers::entry* slot, std::string_view slot_bytes)
        {
            if (detector.learned_person_values.empty()) {
                if (detector.questions != nullptr)
                    detector.questions->person_values_empty = true;
                return false;
            }
            const std::size_t n = words.size();
            const std::string_view bytes =
                utf8.substr(decoded.offsets[begin], decoded.offsets[end] - decoded.offsets[begin]);
            bytes_fold* const kept =
                slot != nullptr && slot_bytes.data() == bytes.data() && slot_bytes.size() == bytes.size()
                    ? &slot->extra
                    : nullptr;
            // The keys that add_person_value keeps beside the set, when they
            // cover every value, turn away most folds without the set's
            // look-up (a value of the set has its key there).
            const bool keyed = detector.person_value_keys.size() == detector.learned_person_values.size();
            std::string_view folded;
            std::uint64_t key = 0;
            if (kept != nullptr && kept->known) {
                folded = kept->fold;
                key = kept->key;
            } else {
                // A candidate that is one word, byte for byte, has the word's
                // fold (folded is fold_text of text).
                const word_token* const only =
                    n == 1 && words.run(0).first == begin && words.run(0).second == end ? words.token(0) : nullptr;
                if (only != nullptr && same_bytes(bytes, only->text)) {
                    folded = only->folded;
                } else {
                    // Words of the list that single blanks join fold to their
                    // folds so joined; the runs are then those words, one
                    // after the other in the list.
                    const word_token* const head = words.run_words();
                    const bool spaced = head != nullptr && head->begin == begin && words.run(n - 1).second == end;
                    if (!spaced ||
                        !fold_spaced_words(utf8, decoded, std::span<const word_token>(head, n), fold_scratch))
                        fold_text_into(bytes, fold_scratch);
                    folded = fold_scratch;
                }
                if (detector.questions == nullptr && kept == nullptr)
                    return detector.learned_person_values.contains(folded);
                key = pii_detector::person_value_key(folded);
                if (kept != nullptr) {
                    kept->fold.assign(folded);
                    kept->key = key;
                    kept->known = true;
                }
            }
            if ((!keyed || pii_detector::holds_short_key(detector.person_value_keys, key)) &&
                detector.learned_person_values.contains(folded))
                return true;
            if (detector.questions != nullptr)
                detector.questions->ask(key);
            return false;
        }

        // True when word i of a PERSON candidate is a first name that is not
        // ambiguous: the test of the words then keeps the candidate at it.
        [[gnu::always_inline]] inline bool keeps_person(const candidate_words& words, std::size_t i)
        {
            return words.in_list(i, flag_first_name) && !words.in_list(i, flag_ambiguous_first_name);
        }

        // The test of the words of a candidate of the kind that the tests
        // before left undecided: true when they drop it. following is the
        // fold of the word after the candidate, and street_type whether an
        // ADDRESS candidate holds a street type.
        bool words_reject(const candidate_words& words, const decoded_text& decoded, std::int32_t kind,
                          std::string_view following, bool street_type)
        {
            const std::size_t n = words.size();
            const std::vector<std::uint32_t>& cp = decoded.code_points;
            const bool full = kind == KIND_ORG || (kind == KIND_PERSON && n >= 2);
            const bool place = kind == KIND_LOCATION || kind == KIND_ADDRESS;
            bool meaningful = false;
            bool head_noun = false;
            // Whether a word before word i is a procurement term: asked of
            // the few country links only, so worked out then.
            const auto earlier_procurement = [&](std::size_t i) {
                for (std::size_t k = 0; k < i; ++k)
                    if (procurement_terms().contains(words.fold(k)))
                        return true;
                return false;
            };
            for (std::size_t i = 0; i < n; ++i) {
                const std::string_view w = words.fold(i);
                const auto [wb, we] = words.run(i);
                const bool capitalised = is_capital(cp[wb]);
                if (kind == KIND_PERSON && keeps_person(words, i))
                    return false;
                if (kind == KIND_ORG) {
                    // The lists' answers from one lookup; the word's list
                    // flags hold organisation_words' answer for its fold.
                    const std::uint32_t v = words.vocabulary_of(i);
                    if (capitalised && (v & in_public_body_acronyms) != 0 && we - wb >= 2 && is_capital(cp[we - 1]))
                        return false;
                    if ((v & (in_company_forms | in_partner_words | in_trade_words)) != 0)
                        return false;
                    if (words.in_list(i, flag_organisation_word) || (v & in_public_body_words) != 0) {
                        head_noun = true;
                        continue;
                    }
                }
                if (kind == KIND_ADDRESS && is_street_type(w))
                    continue;
                if (colour_words().contains(w) && team_words().contains(i + 1 < n ? words.fold(i + 1) : following))
                    continue;

                bool common = is_common_word(w, full);
                if (!common && place && is_lower_letter(first_letter(decoded, wb, we)) && is_common_word(w, true) &&
                    !ambiguous_cities().contains(w))
                    common = true;

                bool name_candidate = !common;
                if (common) {
                    if (kind == KIND_LOCATION && is_number_word(w)) {
                        bool others_acronyms = n >= 2;
                        for (std::size_t k = 0; k < n && others_acronyms; ++k)
                            if (k != i && !common_acronyms().contains(words.fold(k)))
                                others_acronyms = false;
                        name_candidate = !others_acronyms;
                    } else if (kind == KIND_ADDRESS && street_type && !is_all_digits(w) && !function_words().contains(w) &&
                               !common_acronyms().contains(w) && !procurement_terms().contains(w) &&
                               !office_titles().contains(w) && !software_names().contains(w) &&
                               !medical_terms().contains(w)) {
                        name_candidate = true;
                    }
                }
                bool name_word = false;
                if (name_candidate) {
                    name_word = true;
                    if (!common && kind == KIND_ORG &&
                        (words.vocabulary_of(i) & (in_country_names | in_region_names)) != 0)
                        name_word = false;
                    else if (words.in_list(i, flag_known_organisation) && words.holds_software_name())
                        name_word = false;
                    else if (may_split_at_case(words.token(i)) && splits_into_common_words(decoded, wb, we))
                        name_word = false;
                }
                if (name_word) {
                    if (kind == KIND_PERSON || kind == KIND_LOCATION)
                        return false;
                    meaningful = true;
                    continue;
                }

                // A weak word.
                const std::size_t apostrophe = w.find('\'');
                const bool after_particle =
                    (apostrophe != std::string::npos && apostrophe >= 1 &&
                     function_words().contains(std::string_view(w).substr(0, apostrophe))) ||
                    (i > 0 && link_particles().contains(words.fold(i - 1)));
                const auto [first_begin, first_end] = words.run(0);
                const bool country_link = kind == KIND_ORG && i >= 2 &&
                                          is_capital(first_letter(decoded, first_begin, first_end)) &&
                                          ((words.vocabulary_of(i) & (in_country_names | in_region_names)) != 0 ||
                                           ambiguous_cities().contains(w)) &&
                                          !earlier_procurement(i);
                if ((head_noun || country_link) && is_capital(first_letter(decoded, wb, we)) &&
                    !link_particles().contains(w) && after_particle)
                    meaningful = true;
            }
            if (kind == KIND_PERSON || kind == KIND_LOCATION)
                return true;
            return !meaningful;
        }

        // Where the words of the candidate at begin lie in its bytes, the
        // begin and end of each a byte of the number, when its runs are at
        // most four words of the text, one after the other, each byte for
        // byte, and the last no colour; else 0 (a word ends after its
        // begin).
        std::uint64_t word_places(const decoded_text& decoded, std::uint64_t begin, std::string_view bytes,
                                  const candidate_words& words)
        {
            const std::size_t n = words.size();
            const word_token* const head = words.run_words();
            if (head == nullptr || n > 4 || bytes.size() > 0xFF || colour_words().contains(head[n - 1].folded))
                return 0;
            const std::uint64_t b = decoded.offsets[begin];
            std::uint64_t places = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const word_token& w = head[k];
                const std::uint64_t from = decoded.offsets[w.begin] - b;
                const std::uint64_t to = decoded.offsets[w.end] - b;
                if (to - from != w.text.size() || to > bytes.size() ||
                    !same_bytes(bytes.substr(from, to - from), w.text))
                    return 0;
                places |= (from | to << 8) << (16 * k);
            }
            return places;
        }

        // What rejects keeps on each thread from call to call, taken in one
        // access: nothing that rejects calls comes back to it, so one of
        // each serves every call.
        struct rejects_storage
        {
            // The words of the candidate, one load for each form. The load
            // of the form with the text's words serves trim_start after it,
            // whose own questions to rejects go to the plain form and leave
            // it as it is.
            candidate_words plain;
            candidate_words with_text_words;
            std::string fold;
            std::string following;
            // The field-label test's answers: the same candidates come back
            // through a document, and the answer depends on the bytes alone.
            label_answers labels;
        };

        [[gnu::always_inline]] inline rejects_storage& rejects_storage_of_thread()
        {
            thread_local rejects_storage storage;
            return storage;
        }

        // kind is one of has_candidate_vetoes; the callers answer the others.
        // settled, when not null, receives what the text alone settles of
        // the answer for a pass without the memory's questions (see
        // text_veto); the answer itself is the same either way.
        bool rejects(const pii_detector& detector, std::string_view utf8, const decoded_text& decoded,
                     std::uint64_t begin, std::uint64_t end, std::int32_t kind, const std::vector<word_token>* text_words,
                     std::size_t first_word = candidate_words::npos, text_veto* settled = nullptr)
        {
            text_veto ignored = text_veto::unsettled;
            text_veto& answer = settled != nullptr ? *settled : ignored;
            // Everything up to the PERSON tests reads the text alone.
            const auto settle = [&](bool rejected) {
                answer = rejected ? text_veto::rejected : text_veto::kept;
                return rejected;
            };
            // The answers that cost next to nothing are left unsettled.
            answer = text_veto::unsettled;
            if (begin >= end || end > decoded.size())
                return false;
            rejects_storage& storage = rejects_storage_of_thread();
            candidate_words& scratch_words = text_words != nullptr ? storage.with_text_words : storage.plain;
            scratch_words.load(utf8, decoded, begin, end, text_words, first_word);
            const candidate_words& words = scratch_words;
            const std::size_t n = words.size();
            if (n == 0)
                return false;
            std::string& fold_scratch = storage.fold;
            std::string& following_scratch = storage.following;

            const word_token* following_token = nullptr;
            // The walk to the word after the candidate starts after the
            // word of its last run when there is one: every word up to that
            // one begins before end.
            const std::size_t after_candidate =
                words.token(n - 1) != nullptr
                    ? static_cast<std::size_t>(words.token(n - 1) - text_words->data()) + 1
                    : words.first_word;
            const std::string_view following =
                following_word(utf8, decoded, end, text_words, after_candidate, following_scratch, following_token);

            // A field label standing whole ("P.IVA", "Partita IVA") names
            // no one, though its words may ("Iva" is a first name). The
            // slot of the candidate's bytes, when asked, is kept for the
            // test of the words below.
            label_answers::entry* label_slot = nullptr;
            std::string_view bytes;
            if (kind != KIND_ADDRESS && n <= 4) {
                const std::uint64_t b = decoded.offsets[begin];
                const std::uint64_t e = end < decoded.size() ? decoded.offsets[end] : utf8.size();
                bytes = utf8.substr(b, e - b);
                if (e - b <= longest_field_label_key) {
                    label_answers::entry& slot =
                        storage.labels.slot_of(bytes, [&] { return is_field_label(normalize_field_label(bytes)); });
                    if (slot.value)
                        return settle(true);
                    label_slot = &slot;
                }
            }

            // "Microsoft Teams": a product after a company name. A word of
            // the text answers from its list flags, which hold exactly the
            // list's answer for its fold.
            if ((following_token != nullptr ? in_recent_list(*following_token, flag_software_name)
                                            : software_names().contains(following)) &&
                !words.holds_software_name() &&
                known_organisations().contains(fold_range_into(utf8, decoded, begin, end, fold_scratch)))
                return settle(true);

            if (kind == KIND_ORG) {
                // An ORG candidate whose head is a listed organisation or public
                // body is kept; else the test of the words answers.
                const auto organisation_rejected = [&] {
                    if (words.holds_software_name())
                        return words_reject(words, decoded, kind, following, false);
                    const word_lists& lists = lists_of_rejects();
                    const std::uint64_t reach = 8 * static_cast<std::uint64_t>(longest_listed_organisation()) + 64;
                    // Runs that are words of the list that single blanks join:
                    // the fold of the first k is the first k folds so joined, a
                    // prefix of the fold of them all.
                    const word_token* const head_word = n >= 2 ? words.run_words() : nullptr;
                    const bool joined = head_word != nullptr &&
                                        fold_spaced_words(utf8, decoded, std::span<const word_token>(head_word, n),
                                                          fold_scratch);
                    std::size_t prefix = joined ? fold_scratch.size() : 0;
                    // The joined fold of two words or more begins with the first
                    // fold and a blank (a word's fold holds no blank): when no
                    // entry begins so, no such head is listed.
                    const bool listed_opener = joined && lists.listed_phrase_openers.contains(words.fold(0));
                    for (std::size_t k = n; k >= 1; --k) {
                        if (joined && k < n)
                            prefix -= words.fold(k).size() + 1;
                        if (joined && k >= 2 && !listed_opener)
                            continue;
                        if (decoded.offsets[words.run(k - 1).second] - decoded.offsets[words.run(0).first] > reach)
                            continue;
                        // The head of one word is the first run, whose fold the
                        // load took already.
                        const std::string_view head =
                            k == 1   ? words.fold(0)
                            : joined ? std::string_view(fold_scratch).substr(0, prefix)
                                     : fold_range_into(utf8, decoded, words.run(0).first, words.run(k - 1).second,
                                                       fold_scratch);
                        // The first run's word answers from its list flags,
                        // which hold exactly the list's answer for its fold.
                        const word_token* const first = k == 1 ? words.token(0) : nullptr;
                        const bool known = first != nullptr ? in_recent_list(*first, flag_known_organisation)
                                                            : lists.known_organisations.contains(head);
                        if (known || lists.public_body_names.contains(head))
                            return false;
                    }
                    return words_reject(words, decoded, kind, following, false);
                };
                // When the runs are words of the text, each byte for byte,
                // the answer reads the candidate's bytes and where its words
                // lie in them alone (their folds, list flags, case and code
                // points, and the bytes between them), unless the last word
                // is a colour, whose answer reads the word after: it is kept
                // in the label test's slot of the bytes with where the words
                // lie, which nothing asks in between.
                const std::uint64_t places = label_slot != nullptr ? word_places(decoded, begin, bytes, words) : 0;
                if (places == 0)
                    return settle(organisation_rejected());
                std::int8_t& kept = label_slot->more[1];
                if (kept < 0 || label_slot->more_key != places) {
                    kept = organisation_rejected() ? 1 : 0;
                    label_slot->more_key = places;
                }
                return settle(kept != 0);
            }
            if (kind == KIND_PERSON) {
                // The test of the words settles most candidates, and it and
                // the test of what stands before read the text alone: only
                // the memory's questions, noted while learning, depend on
                // the order of the tests. The form with the text's words
                // takes the test of the words as early as the questions
                // allow; the plain form keeps the first order.
                // Words that keep the candidate keep it whatever the memory
                // holds in the form with the text's words, when no questions
                // are noted; the other answers read the memory.
                const bool early = text_words != nullptr;
                // The test of the words of a candidate that is one word of
                // the text, byte for byte, reads those bytes alone (the
                // word's fold, list flags, case and code points) unless the
                // word is a colour, whose answer reads the word after: its
                // answer is kept in the label test's slot of the bytes,
                // which nothing asks in between.
                const auto words_keep = [&]() __attribute__((always_inline)) {
                    const word_token* const only = n == 1 ? words.token(0) : nullptr;
                    if (label_slot == nullptr || only == nullptr || only->begin != begin || only->end != end ||
                        !same_bytes(bytes, only->text))
                        return !words_reject(words, decoded, kind, following, false);
                    // The answer is kept for bytes whose word is no colour
                    // alone: kept bytes are asked no colour test again.
                    std::int8_t& kept = label_slot->more[0];
                    if (kept < 0) {
                        if (colour_words().contains(only->folded))
                            return !words_reject(words, decoded, kind, following, false);
                        kept = words_reject(words, decoded, kind, following, false) ? 0 : 1;
                    }
                    return kept != 0;
                };
                if (early && detector.questions == nullptr && words_keep())
                    return settle(false);
                if (is_learned_person(detector, utf8, decoded, begin, end, words, fold_scratch, label_slot, bytes)) {
                    // While learning, a learned person whose first word keeps
                    // it (the first test of the words) has its answer
                    // settled all the same: the pass without questions over
                    // the same text then reads it instead of loading the
                    // candidate again.
                    if (early && detector.questions != nullptr && keeps_person(words, 0))
                        return settle(false);
                    return false;
                }
                if (early && detector.questions != nullptr && words_keep())
                    return settle(false);
                if (person_announced_before(utf8, decoded, begin, text_words, words.first_word))
                    return false;
                if (early)
                    return true;
            }

            bool street_type = false;
            if (kind == KIND_ADDRESS) {
                const outcome o = address_checks(words, street_type);
                if (o != outcome::go_on)
                    return settle(o == outcome::reject);
            }

            const bool rejected = words_reject(words, decoded, kind, following, street_type);
            // The plain form keeps the first order of the PERSON tests.
            return kind == KIND_PERSON ? rejected : settle(rejected);
        }
    }

    bool rejects_candidate(const pii_detector& detector, std::string_view utf8, const decoded_text& decoded,
                           std::uint64_t begin, std::uint64_t end, std::int32_t kind)
    {
        return has_candidate_vetoes(kind) && rejects(detector, utf8, decoded, begin, end, kind, nullptr);
    }

    namespace
    {
        // trim_organisation_start with the words of the text's word list,
        // when there is one, lending their folds: a run that is a word is
        // folded as that word was. The vetoes it asks keep the plain form.
        // loaded, when not null, holds the candidate's words already, as
        // rejects loaded them for it with the text's words.
        std::uint64_t trim_start(const pii_detector& detector, std::string_view utf8, const decoded_text& decoded,
                                 std::uint64_t begin, std::uint64_t end, const std::vector<word_token>* text_words,
                                 std::size_t first_word = candidate_words::npos,
                                 const candidate_words* loaded = nullptr)
        {
            if (begin >= end || end > decoded.size())
                return begin;
            // rejects has a scratch of its own, and nothing here comes back
            // to trim_start: one load per thread serves every call.
            thread_local candidate_words scratch_words;
            if (loaded == nullptr)
                scratch_words.load(utf8, decoded, begin, end, text_words, first_word);
            const candidate_words& words = loaded != nullptr ? *loaded : scratch_words;
            const std::size_t n = words.size();
            // "Cabinet conseil pour Société Générale".
            if (n >= 4) {
                for (std::size_t j = 2; j + 1 < n; ++j) {
                    if (!purpose_connectors().contains(words.fold(j)))
                        continue;
                    const auto [nb, ne] = words.run(j + 1);
                    const std::string whole = folded_range(utf8, decoded, begin, end);
                    if (is_capital(decoded.code_points[nb]) &&
                        (j + 2 < n || known_organisations().contains(words.fold(j + 1))) &&
                        !known_organisations().contains(whole) && !public_body_names().contains(whole) &&
                        rejects_candidate(detector, utf8, decoded, begin, words.run(j - 1).second, KIND_ORG) &&
                        !rejects_candidate(detector, utf8, decoded, nb, end, KIND_ORG))
                        return nb;
                    break;
                }
            }
            // "selon la mairie de Lyon".
            for (std::size_t i = 0; i < n; ++i) {
                const std::string_view w = words.fold(i);
                // The word's list flags and vocabulary bits hold the lists'
                // answers for its fold; rejects may have asked them already.
                if (words.in_list(i, flag_organisation_word) || (words.vocabulary_of(i) & in_public_body_words) != 0) {
                    if (i > 0 && !rejects_candidate(detector, utf8, decoded, words.run(i).first, end, KIND_ORG))
                        return words.run(i).first;
                    return begin;
                }
                if (!is_common_word(w, true))
                    return begin;
            }
            return begin;
        }
    }

    std::uint64_t trim_organisation_start(const pii_detector& detector, std::string_view utf8,
                                          const decoded_text& decoded, std::uint64_t begin, std::uint64_t end)
    {
        return trim_start(detector, utf8, decoded, begin, end, nullptr);
    }

    bool rejects_candidate(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                           std::uint64_t end, std::int32_t kind)
    {
        return has_candidate_vetoes(kind) &&
               rejects(detector, pass.utf8, pass.decoded, begin, end, kind, &pass.words);
    }

    std::uint64_t trim_organisation_start(const pii_detector& detector, const rule_pass_text& pass,
                                          std::uint64_t begin, std::uint64_t end)
    {
        return trim_start(detector, pass.utf8, pass.decoded, begin, end, &pass.words);
    }

    bool rejects_candidate(const pii_detector& detector, const rule_pass_text& pass, std::size_t first_word,
                           std::uint64_t begin, std::uint64_t end, std::int32_t kind)
    {
        return has_candidate_vetoes(kind) &&
               rejects(detector, pass.utf8, pass.decoded, begin, end, kind, &pass.words, first_word);
    }

    std::uint64_t trim_organisation_start(const pii_detector& detector, const rule_pass_text& pass,
                                          std::size_t first_word, std::uint64_t begin, std::uint64_t end)
    {
        return trim_start(detector, pass.utf8, pass.decoded, begin, end, &pass.words, first_word);
    }

    bool rejects_vetoed_candidate(const pii_detector& detector, const rule_pass_text& pass, std::size_t first_word,
                                  std::uint64_t begin, std::uint64_t end, std::int32_t kind, text_veto& settled)
    {
        return rejects(detector, pass.utf8, pass.decoded, begin, end, kind, &pass.words, first_word, &settled);
    }

    std::uint64_t trim_vetoed_organisation_start(const pii_detector& detector, const rule_pass_text& pass,
                                                 std::size_t first_word, std::uint64_t begin, std::uint64_t end)
    {
        return trim_start(detector, pass.utf8, pass.decoded, begin, end, &pass.words, first_word,
                          &rejects_storage_of_thread().with_text_words);
    }
}
