// The last test a PERSON, ORG, LOCATION or ADDRESS candidate of the rule pass
// passes before it is accepted: whether its words are vocabulary that never
// names one (common words, product names, acronyms, colours and teams, floor
// words, bare head nouns), and where an accepted ORG candidate is to start.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/entity_kind.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace dlib
{
    // A folded word that is never a name: one byte or digits only, a listed
    // common word (full: the whole common-word set, else the procurement
    // terms only), an elided function word before a common word, or
    // hyphenated parts that are all short, digits or listed.
    bool is_common_word(std::string_view folded, bool full);

    // True when the candidate [begin, end) of the kind is to be dropped.
    // Kinds other than PERSON, ORG, LOCATION and ADDRESS, and ranges without
    // a word, are never dropped.
    bool rejects_candidate(const pii_detector& detector, std::string_view utf8, const decoded_text& decoded,
                           std::uint64_t begin, std::uint64_t end, std::int32_t kind);

    // The index of the first word of a text's words that begins at or after
    // a position, for the rule pass's candidate loop, which asks at
    // positions in no order. When the questions may be many for the words,
    // a table of the first word at or after the start of each block of code
    // points, built at the first question, leaves a few words to step over;
    // else each question is a binary search. The words must outlive it.
    class first_word_finder
    {
    public:
        // questions is how many may be asked; text_size is the decoded
        // text's length.
        first_word_finder(const std::vector<word_token>& words, std::uint64_t text_size, std::size_t questions);
        // The same with the table in table_room, which a caller may keep
        // from pass to pass; it must outlive the finder.
        first_word_finder(const std::vector<word_token>& words, std::uint64_t text_size, std::size_t questions,
                          std::vector<std::uint32_t>& table_room);
        first_word_finder(const first_word_finder&) = delete;
        first_word_finder& operator=(const first_word_finder&) = delete;

        // The same as first_word_at_or_after(words, position), for a
        // position of at most text_size. Inline, as the name recognizers
        // and the candidate loop ask it again and again: a question to a
        // built table is a load and a step or two.
        std::size_t operator()(std::uint64_t position)
        {
            if (table_ == nullptr)
                return first_question(position);
            std::size_t k = table_[static_cast<std::size_t>(position >> block_shift)];
            while (k < count_ && data_[k].begin < position)
                ++k;
            return k;
        }

        // True when the questions go to the table (built or to be built),
        // false when each is a binary search.
        bool tabled() const noexcept { return tabled_; }

    private:
        // The table's blocks of code points: at most a word or two begins
        // in one.
        static constexpr unsigned block_shift = 5;

        // A question before the table is built, or without one.
        std::size_t first_question(std::uint64_t position);
        void build();

        const std::vector<word_token>& words_;
        std::uint64_t text_size_;
        bool tabled_;
        std::vector<std::uint32_t> own_room_;
        std::vector<std::uint32_t>& firsts_;
        // The built table's data, null before, and the words' data and
        // count as the table was built, read at each question without the
        // vector.
        const std::uint32_t* table_ = nullptr;
        const word_token* data_ = nullptr;
        std::size_t count_ = 0;
    };

    // rejects_candidate and trim_organisation_start of the rule pass's
    // detector_seams form, given first_word: the index of the first word of
    // pass.words that begins at or after begin (pass.words.size() when none
    // does), which the pass looks up once for all the vetoes of a candidate.
    bool rejects_candidate(const pii_detector& detector, const rule_pass_text& pass, std::size_t first_word,
                           std::uint64_t begin, std::uint64_t end, std::int32_t kind);
    std::uint64_t trim_organisation_start(const pii_detector& detector, const rule_pass_text& pass,
                                          std::size_t first_word, std::uint64_t begin, std::uint64_t end);

    // What the text alone settles of rejects_candidate's answer for a pass
    // that asks the memory no questions. The answer of an ORG, LOCATION or
    // ADDRESS candidate, or of a range without a word, reads the text
    // alone; a PERSON candidate's reads the memory's person values unless
    // the text drops it or its words keep it.
    enum class text_veto : std::uint8_t
    {
        unsettled,
        rejected,
        kept,
    };

    // The kinds whose candidates the vetoes may drop.
    inline bool has_candidate_vetoes(std::int32_t kind) noexcept
    {
        return kind == KIND_PERSON || kind == KIND_ORG || kind == KIND_LOCATION || kind == KIND_ADDRESS;
    }

    // The form below for a kind of has_candidate_vetoes.
    bool rejects_vetoed_candidate(const pii_detector& detector, const rule_pass_text& pass, std::size_t first_word,
                                  std::uint64_t begin, std::uint64_t end, std::int32_t kind, text_veto& settled);

    // The same as the form above, with what the text settles of the answer
    // in settled. Inline: the candidates of the other kinds, many in a text
    // of values, are answered without a call.
    inline bool rejects_candidate(const pii_detector& detector, const rule_pass_text& pass, std::size_t first_word,
                                  std::uint64_t begin, std::uint64_t end, std::int32_t kind, text_veto& settled)
    {
        settled = text_veto::unsettled;
        return has_candidate_vetoes(kind) && rejects_vetoed_candidate(detector, pass, first_word, begin, end, kind,
                                                                      settled);
    }

    // trim_organisation_start of the form above, right after
    // rejects_candidate of the form above kept the same ORG candidate: the
    // trim reads the words that the vetoes loaded instead of loading them
    // again.
    std::uint64_t trim_vetoed_organisation_start(const pii_detector& detector, const rule_pass_text& pass,
                                                 std::size_t first_word, std::uint64_t begin, std::uint64_t end);

    using run_list = std::vector<std::pair<std::size_t, std::size_t>>;

    // alnum_runs_into of [a, b) (the runs of letters and ASCII digits that
    // the vetoes read as words), found with the text's word list: every code
    // point of a word is a letter, so a run takes a word whole instead of
    // testing its code points one by one. words are those of decoded, in
    // text order; from is the index of the first that begins at or after a.
    // With run_words, it is given the word that each run is (one that
    // begins and ends where the run does), or null.
    void alnum_runs_over_words(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t from,
                               std::size_t a, std::size_t b, run_list& runs,
                               std::vector<const word_token*>* run_words = nullptr);

    // The begin of an accepted ORG candidate after a leading clause before
    // "pour", "for", "per" or "para" and leading common words before a head
    // noun are cut; between begin and end.
    std::uint64_t trim_organisation_start(const pii_detector& detector, std::string_view utf8,
                                          const decoded_text& decoded, std::uint64_t begin, std::uint64_t end);
}
