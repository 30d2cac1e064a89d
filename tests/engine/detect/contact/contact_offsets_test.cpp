#include "engine/detect/contact/coordinates.h"
#include "engine/detect/contact/cue_prefilter.h"
#include "engine/detect/contact/email_handles.h"
#include "engine/detect/contact/mac_plates.h"
#include "engine/detect/contact/network_addresses.h"
#include "engine/detect/contact/phone_numbers.h"
#include "engine/detect/contact/urls.h"
#include "engine/detect/identifiers/identifier_cues.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace
{

// The recognizers jump to the marks their values need and test only the
// few positions before each: a value is found wherever it stands against
// the edges of the searched blocks, its start far from its mark.
TEST(contact_offsets, recognizers_find_values_at_every_offset)
{
    using recognizer = void (*)(const dlib::contact_scope&, const decoded_text&, std::vector<dlib::contact_candidate>&);
    const auto urls = [](const dlib::contact_scope& scope, const decoded_text& text,
                         std::vector<dlib::contact_candidate>& out) {
        std::string utf8;
        for (std::uint32_t c : text.code_points)
            append_utf8(utf8, c);
        std::vector<dlib::code_range> ranges;
        dlib::find_url_candidates(scope, utf8, text, {}, out, ranges);
    };
    const auto emails = [](const dlib::contact_scope&, const decoded_text& text,
                           std::vector<dlib::contact_candidate>& out) { dlib::find_email_candidates(text, out); };
    struct row
    {
        recognizer find;
        std::string text;
        std::string value;
    };
    const row rows[] = {
        {urls, "see instagram.com/jane_doe.", "instagram.com/jane_doe"},
        {urls, "see https://user@example.org/a", "https://user@example.org/a"},
        {dlib::find_ip_candidates, "host 192.168.10.1 up", "192.168.10.1"},
        {dlib::find_ip_candidates, "host fe80::1ff:fe23:4567:890a up", "fe80::1ff:fe23:4567:890a"},
        {dlib::find_ip_candidates, "host 2001:db8::7 up", "2001:db8::7"},
        {dlib::find_mac_candidates, "nic 00:1A:2B:3C:4D:5E up", "00:1A:2B:3C:4D:5E"},
        {dlib::find_mac_candidates, "nic 0011.2233.4455 up", "0011.2233.4455"},
        {dlib::find_coordinate_candidates, "at -48.8566, 2.3522 now", "-48.8566, 2.3522"},
        {dlib::find_coordinate_candidates, "GPS -045.85 N 123.45 E now", "-045.85 N 123.45 E"},
        {dlib::find_vehicle_plate_candidates, "Kennzeichen MÜ-AB 1234 weg", "MÜ-AB 1234"},
        {dlib::find_vehicle_plate_candidates, "plate AB12 CDE gone", "AB12 CDE"},
        {emails, "mail jane.doe@example.org now", "jane.doe@example.org"},
        {dlib::find_handle_candidates, "ping @jane_doe now", "@jane_doe"},
        {dlib::find_phone_candidates, "phone 612 345 6789 now", "612 345 6789"},
        {dlib::find_path_user_name_candidates, "in C:\\Users\\jdoe\\docs", "jdoe"},
    };
    for (const row& r : rows) {
        for (std::size_t filler = 0; filler <= 40; ++filler) {
            const std::string text = std::string(filler, 'q') + " " + r.text;
            const std::vector<contact_test::found> found = contact_test::run(r.find, text);
            ASSERT_EQ(found.size(), 1u) << text;
            EXPECT_EQ(found[0].value, r.value) << text;
        }
    }
}

// The prefilter may let a window through that holds no cue, never refuse
// one that holds it: word starts, capitals, blanks, the window edges and
// windows with accented letters that fold to a cue.
TEST(contact_offsets, cue_prefilter_never_refuses_a_cue)
{
    constexpr std::string_view cues[] = {"tel*", "phone", "appeler au", "standard :", "cell.", "aerien", "strase"};
    static_assert(dlib::contact_scan::cues_start_with_three_letters(cues));
    const std::string_view pieces[] = {"tel", "Tél", "TEL", "phone", "PHONES", "xtel", "appeler  au", "standard :",
                                       "cell.", "cel", "ph", "one", " ", "\t", "-", ":", "2", "a", "é", "\n",
                                       "TÉLÉ", "Æ", "æ", "rien", "ÆR", "stra", "ß", "e", "Ü", "×", "\xC2\xA0"};
    std::mt19937 random(11);
    int cued = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int k = random() % 8; k > 0; --k)
            text += pieces[random() % std::size(pieces)];
        const decoded_text decoded(text, true);
        for (std::size_t index = 0; index <= decoded.size(); ++index)
            for (std::size_t window : {3, 8, 24}) {
                const bool cue = has_cue_before(decoded, index, cues, window);
                cued += cue;
                if (cue) {
                    ASSERT_TRUE(dlib::contact_scan::may_hold_cue(decoded, index, cues, window))
                        << text << " " << index << " " << window;
                }
            }
    }
    EXPECT_GT(cued, 1000);
    // Plain windows without such a word are refused.
    const decoded_text plain("call me at 12, tele 3 or telephone", true);
    EXPECT_FALSE(dlib::contact_scan::may_hold_cue(plain, 10, cues, 24));
    EXPECT_TRUE(dlib::contact_scan::may_hold_cue(plain, plain.size(), cues, 24));
}

// Each letter of Latin-1 folds to the small letters the prefilter reads for
// it, and no other code point up to Latin Extended-A is read as one.
TEST(contact_offsets, latin1_letter_folds_agree_with_fold_text)
{
    for (std::uint32_t c = 0; c < 0x180; ++c) {
        const latin_fold* f = dlib::contact_scan::latin1_letter_fold(c);
        const bool letter = c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
        ASSERT_EQ(f != nullptr, letter) << c;
        ASSERT_EQ(dlib::contact_scan::is_folding_letter(c), letter || (c | 0x20) - 'a' < 26u) << c;
        if (!letter)
            continue;
        std::string one;
        append_utf8(one, c);
        EXPECT_EQ(fold_text(one), std::string(f->bytes, f->length)) << c;
    }
}

// The prefilter in two walks: a code point beyond ASCII other than a letter
// of Latin-1 anywhere, then the word starts, each code point folded by
// fold_text.
bool two_walk_prefilter(const decoded_text& text, std::size_t index, std::span<const std::string_view> cues,
                        std::size_t window)
{
    if (index > text.size())
        index = text.size();
    const std::size_t from = window < index ? index - window : 0;
    const std::uint32_t* cp = text.code_points.data();
    const auto latin1_letter = [](std::uint32_t c) { return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7; };
    for (std::size_t k = from; k < index; ++k)
        if (cp[k] >= 0x80 && !latin1_letter(cp[k]))
            return true;
    const auto letter = [&](std::uint32_t c) { return (c | 0x20) - 'a' < 26u || latin1_letter(c); };
    for (std::size_t k = from; k < index; ++k) {
        if (!letter(cp[k]) || (k > from && letter(cp[k - 1])))
            continue;
        std::string head;
        for (std::size_t j = k; j < index && letter(cp[j]) && head.size() < 3; ++j) {
            std::string one;
            append_utf8(one, cp[j]);
            head += fold_text(one);
        }
        if (head.size() < 3)
            continue;
        for (std::string_view cue : cues)
            if (cue.substr(0, 3) == head.substr(0, 3))
                return true;
    }
    return false;
}

// The walk over a window one code point at a time, as it was before it
// read sixteen a step: the reference of the walk below.
template <typename LetterBeyondAscii, typename OtherBeyondAscii, typename AtStart>
bool walk_one_at_a_time(const decoded_text& text, std::size_t index, std::size_t window,
                        LetterBeyondAscii letter_beyond_ascii, OtherBeyondAscii other_beyond_ascii, AtStart at_start)
{
    if (index > text.size())
        index = text.size();
    const std::size_t from = window < index ? index - window : 0;
    const std::uint32_t* cp = text.code_points.data();
    bool after_letter = false;
    for (std::size_t k = from; k < index; ++k) {
        const std::uint32_t c = cp[k];
        if (c >= 0x80 && !letter_beyond_ascii(c))
            return other_beyond_ascii(from, index);
        const bool letter = c >= 0x80 || dlib::contact_scan::is_ascii_letter(c);
        if (!after_letter && at_start(cp, k, index, letter))
            return true;
        after_letter = letter;
        if (letter)
            while (k + 1 < index && dlib::contact_scan::is_ascii_letter(cp[k + 1]))
                ++k;
    }
    return false;
}

// The walk reading sixteen code points a step asks at_start at the same
// starts in the same order, and ends where the one at a time walk ends:
// windows of every length up to past sixty over texts of words, digit
// runs, signs and blanks, with code points beyond ASCII (letters of
// Latin-1 or not, no-break and invisible spaces, a soft hyphen, a
// replacement for a malformed byte) at every place against the steps, tags
// and the text's edges; at_start answering true at some starts, and only
// at letters when the walk asks at letters alone.
TEST(contact_offsets, sixteen_a_step_walk_asks_as_the_walk_one_at_a_time)
{
    const std::string_view pieces[] = {"tel", "Phone", "x", "ab", "zz", "  ", " ", "\t", "\n", "-", ".", "/", "(",
                                       "@", "[", "`", "{", "07", "1", "2345", "\xC3\xA9", "\xC3\x89", "\xC3\x86",
                                       "\xC3\x97", "\xC3\xBF", "\xC2\xA0", "\xC2\xAD", "\xE2\x80\x8B", "\xEF\xBB\xBF",
                                       "\xC5\x93", "\xFF", "\xE2\x82", "<b>", "</i>", "\x01", "\x7F"};
    std::mt19937 random(29);
    struct ask
    {
        std::size_t k;
        bool letter;
        bool operator==(const ask&) const = default;
    };
    int beyond_ends = 0;
    int start_ends = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Mostly ASCII, so that many windows are walked sixteen a step.
        for (int k = random() % 40; k > 0; --k)
            text += random() % 4 == 0 ? pieces[random() % std::size(pieces)] : pieces[random() % 17];
        const decoded_text decoded(text, true);
        const unsigned seed = random();
        for (std::size_t index = 0; index <= decoded.size() + 1; ++index)
            for (std::size_t window : {std::size_t{3}, std::size_t{16}, std::size_t{17}, std::size_t{24},
                                       std::size_t{31}, std::size_t{40}, std::size_t{63}}) {
                const bool latin1 = (seed & 1) != 0;
                const auto letter_beyond = [latin1](std::uint32_t c) {
                    return latin1 ? dlib::contact_scan::latin1_letter_fold(c) != nullptr : false;
                };
                std::size_t other_from = 0;
                std::size_t other_index = 0;
                const auto other = [&](std::size_t f, std::size_t i) {
                    other_from = f;
                    other_index = i;
                    return (seed & 2) != 0;
                };
                // True at about one start in seven, the same starts in both
                // walks; at letters alone for the walk at letters.
                const auto answer = [seed](std::size_t k, bool letter, bool letters_only) {
                    return (!letters_only || letter) && ((k * 2654435761u + seed) >> 7) % 7 == 0;
                };
                for (const bool letters_only : {false, true}) {
                    std::vector<ask> expected_asks;
                    std::vector<ask> asks;
                    const auto at_start = [&](std::vector<ask>& into) {
                        return [&into, &answer, letters_only](const std::uint32_t*, std::size_t k, std::size_t,
                                                             bool letter) {
                            into.push_back({k, letter});
                            return answer(k, letter, letters_only);
                        };
                    };
                    other_from = other_index = 0;
                    const bool expected =
                        walk_one_at_a_time(decoded, index, window, letter_beyond, other, at_start(expected_asks));
                    const std::size_t expected_from = other_from;
                    const std::size_t expected_index = other_index;
                    other_from = other_index = 0;
                    const bool got =
                        letters_only
                            ? dlib::contact_scan::walk_window_starts<true>(decoded, index, window, letter_beyond,
                                                                            other, at_start(asks))
                            : dlib::contact_scan::walk_window_starts(decoded, index, window, letter_beyond, other,
                                                                     at_start(asks));
                    if (letters_only)
                        std::erase_if(expected_asks, [](const ask& a) { return !a.letter; });
                    ASSERT_EQ(got, expected) << text << " " << index << " " << window;
                    ASSERT_EQ(asks, expected_asks) << text << " " << index << " " << window;
                    ASSERT_EQ(other_from, expected_from) << text << " " << index << " " << window;
                    ASSERT_EQ(other_index, expected_index) << text << " " << index << " " << window;
                    beyond_ends += expected_index != 0;
                    start_ends += expected && expected_index == 0;
                }
            }
    }
    EXPECT_GT(beyond_ends, 10000);
    EXPECT_GT(start_ends, 10000);
}

// The one walk with the bit table of the cues' first three letters answers
// what the two walks over the list answer, window by window: capitals,
// letters next to the ASCII code points that | 0x20 turns into no letter
// ('@', '[', '`', '{'), digits and blanks, letters of Latin-1 (one folding
// to two letters), the signs beside them and code points beyond Latin-1.
TEST(contact_offsets, cue_heads_answer_as_the_list)
{
    constexpr std::string_view cues[] = {"tel*", "phone", "mobile", "gsm", "fax", "cell.", "appeler au",
                                         "unter", "handy", "zzz", "aaa", "aer", "sse", "oel"};
    static constexpr dlib::contact_scan::cue_heads heads{cues};
    const std::string_view pieces[] = {"tel", "TeL", "pho", "PHONE", "mob", "gs", "m", "fa", "x", "cel", "zz",
                                       "z", "aa", "AAA", "@", "[", "`", "{", " ", "-", "2", "é", "unt", "han",
                                       "Tél", "ÉL", "æ", "Æ", "r", "ß", "ü", "Ü", "×", "÷", "œ", "\xC2\xA0", "s"};
    std::mt19937 random(5);
    int held = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int k = random() % 9; k > 0; --k)
            text += pieces[random() % std::size(pieces)];
        const decoded_text decoded(text, true);
        for (std::size_t index = 0; index <= decoded.size(); ++index)
            for (std::size_t window : {3, 8, 24}) {
                const bool plain = two_walk_prefilter(decoded, index, cues, window);
                held += plain;
                ASSERT_EQ(dlib::contact_scan::may_hold_cue(decoded, index, cues, window), plain)
                    << text << " " << index << " " << window;
                ASSERT_EQ(dlib::contact_scan::may_hold_cue(decoded, index, heads, window), plain)
                    << text << " " << index << " " << window;
            }
    }
    EXPECT_GT(held, 1000);
    for (int code = 0; code < 0x80; ++code)
        for (const char a = static_cast<char>(code); char b : {'a', 'e', 'l', 'z', '{', '`'})
            for (char c : {'a', 'l', 'm', 'z', '@', '{'}) {
                bool listed = false;
                for (std::string_view cue : cues)
                    listed = listed || (cue[0] == a && cue[1] == b && cue[2] == c);
                ASSERT_EQ(heads.starts_cue(a, b, c), listed) << code << b << c;
            }
}

// The prefilter asked along a text answers at each index what the window
// walked alone answers (the two walks over the list): indexes that stay,
// move by one, by a few, past the window and now and then back, over texts
// long enough for windows of sixteen a step, with cue heads glued to
// letters or after blanks, digits and signs, letters of Latin-1 (one
// folding to two letters), code points beyond Latin-1 and the text's edges.
template <std::size_t window>
void expect_along_answers_as_alone(std::mt19937& random, int& held)
{
    constexpr std::string_view cues[] = {"tel*", "phone", "mobile", "gsm", "fax", "cell.", "appeler au", "unter",
                                         "handy", "aer", "sse"};
    static constexpr dlib::contact_scan::cue_heads heads{cues};
    const std::string_view pieces[] = {"tel", "TeL", "pho", "PHONE", "mob", "gs", "m", "fa", "x", "cel", "zz", "aa",
                                       "@", "[", "`", "{", " ", "  ", "-", "2", "0612", "é", "unt", "han", "Tél",
                                       "ÉL", "æ", "Æ", "r", "ß", "ü", "×", "÷", "œ", "\xC2\xA0", "s", "abcdefgh"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int k = random() % 30; k > 0; --k)
            text += pieces[random() % std::size(pieces)];
        const decoded_text decoded(text, true);
        dlib::contact_scan::cue_heads_along<window> along(decoded, heads);
        std::size_t index = 0;
        for (int ask = 0; ask < 60 && index <= decoded.size() + 1; ++ask) {
            const bool alone = two_walk_prefilter(decoded, index, cues, window);
            held += alone;
            ASSERT_EQ(along.may_hold_cue(index), alone) << text << " " << index << " " << window;
            const unsigned step = random() % 16;
            if (step == 0 && index > 0)
                index -= 1 + random() % index;
            else if (step < 12)
                index += step % 4;
            else
                index += random() % (2 * window + 2);
        }
    }
}

TEST(contact_offsets, cue_heads_along_answer_as_each_window_alone)
{
    std::mt19937 random(11);
    int held = 0;
    expect_along_answers_as_alone<3>(random, held);
    expect_along_answers_as_alone<8>(random, held);
    expect_along_answers_as_alone<24>(random, held);
    EXPECT_GT(held, 10000);
}

// The prefilter of any cue list never refuses a window that holds a cue:
// the identifier and tax-code lists (prefix cues, blanks, dots and
// slashes inside cues), texts made of pieces of their cues in capitals and
// small letters or with an accented first or second letter, glued to
// letters or not, with tabs, line feeds, digits, Latin-1 letters and signs
// and other code points beyond ASCII, at every position and for the
// windows of the recognizers.
TEST(contact_offsets, any_cue_prefilter_never_refuses_a_cue)
{
    const std::vector<std::span<const std::string_view>> lists = {
        be_national_number_cues, tr_tckn_cues, es_nuss_cues, it_tax_number_cues, es_tax_number_cues,
        national_id_card_cues, nin_cues, at_svnr_cues, za_id_cues, fi_hetu_cues, no_fodselsnummer_cues};
    std::vector<std::string> pieces = {" ", "  ", "\t", "\n", "-", ".", ":", "/", "1", "x", "X", "\xC3\xA9",
                                       "Æ", "æ", "ß", "×", "ÿ", "\xC2\xA0", "œ"};
    // The letters of Latin-1 that fold to a small letter, for the cues
    // spelled with accents.
    const auto accented = [](char c) -> std::string {
        switch (c) {
        case 'a': return "à";
        case 'c': return "Ç";
        case 'e': return "é";
        case 'i': return "Î";
        case 'n': return "ñ";
        case 'o': return "Ö";
        case 'u': return "ü";
        case 'y': return "ý";
        case 's': return "ß";
        default: return std::string(1, c);
        }
    };
    for (const auto list : lists)
        for (std::string_view cue : list) {
            std::string piece(cue.substr(0, cue.size() - (cue.back() == '*' ? 1 : 0)));
            pieces.push_back(piece);
            if (piece.size() >= 2) {
                pieces.push_back(accented(piece[0]) + piece.substr(1));
                pieces.push_back(piece.substr(0, 1) + accented(piece[1]) + piece.substr(2));
                if (piece.substr(0, 2) == "ae")
                    pieces.push_back("æ" + piece.substr(2));
            }
            for (char& c : piece)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            pieces.push_back(piece);
            pieces.push_back(piece.substr(0, 2));
        }
    std::mt19937 random(17);
    int cued = 0;
    int refused = 0;
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        for (int k = random() % 7; k > 0; --k)
            text += pieces[random() % pieces.size()];
        const decoded_text decoded(text, true);
        const auto list = lists[random() % lists.size()];
        for (std::size_t index = 0; index <= decoded.size() + 1; ++index)
            for (std::size_t window : {3, 24, 40}) {
                const bool may = dlib::contact_scan::may_hold_any_cue(decoded, index, list, window);
                refused += !may;
                if (has_cue_before(decoded, index, list, window)) {
                    ++cued;
                    ASSERT_TRUE(may) << text << " " << index << " " << window;
                }
            }
    }
    EXPECT_GT(cued, 1000);
    EXPECT_GT(refused, 1000);
}

}  // namespace
