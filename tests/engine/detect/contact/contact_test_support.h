// Helpers of the contact recognizer tests: run a recognizer over a text and
// read its candidates back as texts.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/detect/contact/contact_candidates.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/interface/utf8_text.h"

namespace contact_test
{

struct found
{
    std::string value;
    entity_kind kind;
    double score;
    int bonus;
    int priority;
};

inline dlib::contact_scope all_kinds()
{
    dlib::contact_scope scope;
    scope.enabled_kinds = dlib::contact_scope::all_kinds;
    return scope;
}

inline dlib::contact_scope without(entity_kind kind)
{
    dlib::contact_scope scope = all_kinds();
    scope.enabled_kinds &= ~(1u << kind);
    return scope;
}

inline std::vector<found> as_found(std::string_view utf8, const decoded_text& text,
                                   const std::vector<dlib::contact_candidate>& candidates)
{
    std::vector<found> out;
    for (const auto& c : candidates)
        out.push_back({utf8_range(text, utf8, c.begin, c.end), c.kind, c.score, c.bonus, c.priority});
    return out;
}

// Runs one recognizer of the form f(scope, text, out).
template <typename Recognizer>
std::vector<found> run(Recognizer recognizer, std::string_view utf8, const dlib::contact_scope& scope = all_kinds())
{
    const decoded_text text(utf8, true);
    std::vector<dlib::contact_candidate> out;
    recognizer(scope, text, out);
    return as_found(utf8, text, out);
}

// The values of one kind.
inline std::vector<std::string> values_of(const std::vector<found>& all, entity_kind kind)
{
    std::vector<std::string> out;
    for (const found& f : all)
        if (f.kind == kind)
            out.push_back(f.value);
    return out;
}

// A text of random pieces: the given ones, which make the values the
// recognizer under test looks for, among letters, blanks, non-ASCII
// letters, invisible code points, tags and malformed bytes.
inline std::string random_text(std::mt19937& random, std::initializer_list<std::string_view> own, std::size_t pieces)
{
    static constexpr std::string_view common[] = {
        "a", "Zo", " ", "  ", "\t", "\n", "\r\n", ".", ",", ";", ":", "-", "(", ")", "\"", "'",
        "\xC3\xA9", "\xC3\x89", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\xA8", "\xE2\x80\x8B", "\xC2\xAD",
        "\xEF\xBB\xBF", "\xE2\x80\x93", "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\xE2\x82", "\x80", "<b>", "</b>",
        "<PERSON_1>", "[", "]"};
    const std::vector<std::string_view> mine(own);
    std::string text;
    for (std::size_t k = 0; k < pieces; ++k) {
        if (!mine.empty() && random() % 3 == 0)
            text += mine[random() % mine.size()];
        else
            text += common[random() % std::size(common)];
    }
    return text;
}

// The candidates written out whole, to compare two lists of them.
inline std::string describe(const std::vector<dlib::contact_candidate>& candidates)
{
    std::string out;
    for (const dlib::contact_candidate& c : candidates)
        out += "[" + std::to_string(c.begin) + "," + std::to_string(c.end) + ") kind " + std::to_string(c.kind) +
               " score " + std::to_string(c.score) + " bonus " + std::to_string(c.bonus) + " priority " +
               std::to_string(c.priority) + "\n";
    return out;
}

// Over rounds texts of prefix and random pieces (random_text with fewer than
// max_pieces pieces), those of at most max_size code points, asserts that the
// recognizer finds what the reference walk finds, candidate by candidate;
// found grows by the candidates found.
template <typename Recognizer, typename Reference>
void expect_walks_agree(std::mt19937& random, std::initializer_list<std::string_view> pieces, std::size_t max_pieces,
                        int rounds, Recognizer recognizer, Reference reference, std::size_t& found,
                        std::string_view prefix = {}, std::size_t max_size = static_cast<std::size_t>(-1))
{
    for (int round = 0; round < rounds; ++round) {
        const std::string utf8 =
            std::string(prefix) + random_text(random, pieces, static_cast<std::size_t>(random() % max_pieces));
        const decoded_text text(utf8, true);
        if (text.size() > max_size)
            continue;
        std::vector<dlib::contact_candidate> expected;
        reference(text, expected);
        std::vector<dlib::contact_candidate> actual;
        recognizer(all_kinds(), text, actual);
        ASSERT_EQ(describe(actual), describe(expected)) << utf8;
        found += expected.size();
    }
}

}  // namespace contact_test
