/*
 * Checks the word set and its builders by setting their answers beside simpler models: a
 * hand-written split, a set filled entry by entry, and a std::unordered_map with a vector that
 * keeps the first order. Small cases with fixed words pin the rules for splitting, repeats, the
 * empty key and folding. Larger cases draw words from seeded generators, so a failure comes back
 * on the next run with the same words. What is compared is mostly an entry's number, meaning its
 * place in the order of first insertion, along with the iteration order and the lookups. The last
 * tests cover the shared name lists: their sizes, their folded form and their first use from
 * several threads.
 */
#include "engine/detect/lists/word_set.h"

#include "engine/detect/lists/name_word_sets.h"
#include "engine/interface/text_utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
    TEST(word_set, words_are_split_at_white_space_and_stored_once)
    {
        // All six white space bytes occur here, some in runs and some at the ends, so an empty
        // piece would show as a fifth entry. The second "beta" adds nothing, which leaves 4.
        const dlib::word_set set = dlib::make_word_set("  alpha beta\tgamma\nbeta\r\fdelta\v ");
        EXPECT_EQ(set.size(), 4u);
        for (const char* word : {"alpha", "beta", "gamma", "delta"}) EXPECT_TRUE(set.contains(word)) << word;
        EXPECT_FALSE(set.contains(""));
        EXPECT_FALSE(set.contains("alph"));
        EXPECT_FALSE(set.contains("alpha beta"));
        EXPECT_EQ(dlib::make_word_set("").size(), 0u);
    }

    // The split of a literal as it was written first, kept as the reference:
    // over generated literals of every byte value from 1 to 255 (white space,
    // other control bytes, bytes beyond ASCII), make_word_set keeps the same
    // entries in the same order.
    std::vector<std::string> reference_words(const char* literal)
    {
        // The six bytes are spelled out instead of calling std::isspace, whose answer depends on
        // the locale and which must not be given a negative char, as bytes beyond ASCII are where
        // char is signed.
        const auto white = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        };
        std::vector<std::string> words;
        for (const char* p = literal; *p != '\0';) {
            while (*p != '\0' && white(*p)) ++p;
            const char* start = p;
            while (*p != '\0' && !white(*p)) ++p;
            // White space at the end of the literal leaves start at the terminating zero with
            // nothing read, so the empty word has to be dropped here.
            if (p != start) {
                const std::string word(start, static_cast<std::size_t>(p - start));
                // A repeat is dropped and the first occurrence keeps its place, so "b a b" gives
                // b, a. The linear search is affordable because the literals stay under 40 bytes.
                if (std::find(words.begin(), words.end(), word) == words.end())
                    words.push_back(word);
            }
        }
        return words;
    }

    TEST(word_set, words_split_as_the_former_split_over_generated_literals)
    {
        // Any seed but zero will do: the shifts and exclusive ors below turn a zero state into
        // zero again, and every draw would then be the same.
        std::uint64_t state = 0x2545F4914F6CDD1DULL;
        const auto next = [&] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        for (int t = 0; t < 2000; ++t) {
            std::string literal;
            // Lengths run from 0 to 39, so the empty literal is drawn too.
            const std::size_t length = next() % 40;
            for (std::size_t k = 0; k < length; ++k) {
                // White space and the bytes next to the blank half the time.
                const std::uint64_t r = next();
                // The lowest bit of r picks the branch, so r / 2 is used for the byte to keep the
                // two choices apart. The string holds 12 bytes, six of them white space; its
                // length and the 12 must change together. The other branch gives 1 to 255 and
                // never 0, since a zero byte would end the literal early at c_str().
                const char c = r % 2 == 0 ? "\t\n\v\f\r \x01\x08\x0E\x1F!\x7F"[r / 2 % 12]
                                          : static_cast<char>(1 + r / 2 % 255);
                literal.push_back(c);
            }
            const dlib::word_set set = dlib::make_word_set(literal.c_str());
            const std::vector<std::string> before = reference_words(literal.c_str());
            // This has to stop the test on a mismatch, because the loop below indexes before by
            // the position in set.
            ASSERT_EQ(set.size(), before.size()) << literal;
            std::size_t k = 0;
            for (const std::string_view entry : set)
                ASSERT_EQ(entry, before[k++]) << literal;
        }
    }

    TEST(word_set, phrases_are_split_at_bars_with_their_blanks)
    {
        // The empty pieces, between the two bars and after the last one, are dropped, which leaves
        // a, b and c.
        const dlib::word_set set = dlib::make_phrase_set("a|b||c|");
        EXPECT_EQ(set.size(), 3u);
        const dlib::word_set spaced = dlib::make_phrase_set(" new york|los angeles");
        EXPECT_TRUE(spaced.contains(" new york"));
        EXPECT_FALSE(spaced.contains("new york"));
        EXPECT_TRUE(spaced.contains("los angeles"));
        EXPECT_EQ(dlib::make_phrase_set("|").size(), 0u);
    }

    TEST(word_set, lookup_is_by_the_folded_form)
    {
        const dlib::word_set set = dlib::make_word_set("facture siecle");
        // The set compares bytes and folds nothing itself, so a caller must pass its key through
        // fold_text first, or "Facture" misses the entry "facture".
        EXPECT_FALSE(set.contains("Facture"));
        EXPECT_FALSE(set.contains("siècle"));
        EXPECT_TRUE(set.contains(fold_text("Facture")));
        EXPECT_TRUE(set.contains(fold_text("siècle")));
    }

    TEST(word_set, many_entries_with_their_near_misses_and_their_first_order)
    {
        // Enough entries to grow the table several times, with keys that
        // differ in one byte or are prefixes of each other.
        std::string literal;
        std::vector<std::string> words;
        for (int i = 0; i < 5000; ++i) {
            // Multiples of 7 give w0, w7, w14 and so on up to w34993. "w7" is a prefix of "w70",
            // while "w1" is a prefix of "w14" but no entry, which is why it is asked for below.
            words.push_back("w" + std::to_string(i * 7));
            literal += words.back() + ' ';
        }
        // Each word was followed by a blank, so this stands as a word of its own and the set must
        // still count 5000 entries.
        literal += words.front();  // repeated
        const dlib::word_set set = dlib::make_word_set(literal.c_str());
        ASSERT_EQ(set.size(), words.size());
        std::size_t i = 0;
        for (const std::string_view entry : set) {
            ASSERT_LT(i, words.size());
            EXPECT_EQ(entry, words[i++]);
        }
        for (const std::string& word : words) {
            EXPECT_TRUE(set.contains(word)) << word;
            EXPECT_FALSE(set.contains(word + "x")) << word;
        }
        EXPECT_FALSE(set.contains("w1"));
        EXPECT_FALSE(set.contains("w"));
        EXPECT_FALSE(set.contains(""));
        // A set without a single insertion must already answer lookups and give an empty range.
        const dlib::word_set empty;
        EXPECT_FALSE(empty.contains(""));
        EXPECT_TRUE(empty.begin() == empty.end());
    }

    TEST(word_set, quick_length_and_first_byte_test_never_turns_an_entry_away)
    {
        // Entries of 63 bytes and more share one length bit, so keys of
        // those lengths go on to the table and must still be told apart.
        const std::string long_a(63, 'a');
        const std::string longer_a(80, 'a');
        dlib::word_set set;
        for (const std::string& entry : {std::string("x"), std::string("\xC3\xA9t\xC3\xA9"), long_a, longer_a,
                                         std::string("zz")})
            set.insert(entry);
        // The builders drop empty pieces, but insert takes the empty string as an entry like any
        // other, and contains("") is then true.
        set.insert("");
        struct row
        {
            std::string key;
            bool held;
        };
        // The absent keys borrow traits of the entries: "xx" has the first byte of "x" and the
        // length of "zz", 64 times 'a' lies between the two long entries, and 63 times 'b' has the
        // length of one of them.
        const row rows[] = {
            {"x", true},           {"\xC3\xA9t\xC3\xA9", true}, {long_a, true},     {longer_a, true},
            {"zz", true},          {"", true},                   {"y", false},       {"xx", false},
            {"\xC3\xA9t\xC3", false}, {std::string(64, 'a'), false}, {std::string(100, 'a'), false},
            {std::string(63, 'b'), false}, {"z", false},            {"zzz", false},
        };
        for (const row& r : rows) {
            EXPECT_EQ(set.contains(r.key), r.held) << r.key.size() << " bytes";
            EXPECT_EQ(set.find(r.key) != dlib::word_set::npos, r.held) << r.key.size() << " bytes";
        }
        // A copy answers the same; a set moved from holds nothing.
        const dlib::word_set copy = set;
        dlib::word_set moved_from = set;
        const dlib::word_set moved = std::move(moved_from);
        for (const row& r : rows) {
            EXPECT_EQ(copy.contains(r.key), r.held);
            EXPECT_EQ(moved.contains(r.key), r.held);
        }
    }

    // Generated entries of every kind of byte: ASCII, UTF-8 letters,
    // invisible characters, malformed bytes, blanks and bars.
    std::vector<std::string> generated_entries(unsigned seed, std::size_t count)
    {
        static const char* const pieces[] = {"a", "b", "z", "\xC3\xA9", "\xE2\x80\x8B", "\xEF\xBB\xBF", "\xFF",
                                             "\xC3", "\x80", "0", " ", "|", "[[", "\xF0\x9F\x98\x80", "-"};
        std::vector<std::string> entries;
        // The 1 added keeps the state from being zero for a seed of 0, a state the generator could
        // not leave.
        std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
        const auto next = [&] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        for (std::size_t i = 0; i < count; ++i) {
            std::string entry;
            const std::size_t parts = next() % 9;  // empty entries too
            for (std::size_t k = 0; k < parts; ++k)
                entry += pieces[next() % std::size(pieces)];
            // The tail of 60 to 69 bytes comes after up to eight pieces, so lengths fall on both
            // sides of 63: a tail of 60 alone stays below it.
            if (next() % 7 == 0)
                entry += std::string(60 + next() % 10, 'q');  // past the shared length bit
            entries.push_back(entry);
            // The result can hold more than count entries because of these repeats. push_back may
            // be given an element of its own vector, even when it has to grow.
            if (next() % 5 == 0 && !entries.empty())
                entries.push_back(entries[next() % entries.size()]);  // a repeat
        }
        return entries;
    }

    TEST(word_set, reserved_room_changes_no_answer)
    {
        // A set given room first, in full, in part, too little or after
        // some entries, against the same entries inserted into a plain set.
        for (unsigned seed = 1; seed <= 40; ++seed) {
            const std::vector<std::string> entries = generated_entries(seed, 50 + seed * 37);
            // The split falls at none, a quarter, a half or three quarters of the entries: with
            // 100 entries and seed 3 it is 75.
            const std::size_t split = entries.size() * (seed % 4) / 4;
            dlib::word_set plain;
            std::vector<std::size_t> plain_numbers;
            // insert returns the entry's number, and for a repeat the number it got the first
            // time, so this list has one element per insertion and not per distinct entry.
            for (const std::string& entry : entries)
                plain_numbers.push_back(plain.insert(entry));
            struct room
            {
                std::size_t entries;
                std::size_t bytes;
                std::size_t after;  // entries inserted before the room is made
            };
            // The byte counts are as varied as the entry counts: ample, far too small or zero.
            // Each value of after must stay below entries.size(), or the loop would end without
            // calling reserve.
            const room rooms[] = {{entries.size(), 100000, 0}, {entries.size() / 3, 10, 0}, {0, 0, 0},
                                  {entries.size() - split, 5000, split}, {1, 1, split}};
            for (const room& r : rooms) {
                dlib::word_set set;
                std::vector<std::size_t> numbers;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    // With after above zero the set already holds entries, whose numbers and order
                    // must outlast the reserve.
                    if (i == r.after)
                        set.reserve(r.entries, r.bytes);
                    numbers.push_back(set.insert(entries[i]));
                }
                ASSERT_EQ(numbers, plain_numbers) << seed;
                ASSERT_EQ(set.size(), plain.size()) << seed;
                // The form of std::equal with four iterators also compares the lengths, so a
                // missing or surplus entry at the end counts as a difference.
                EXPECT_TRUE(std::equal(set.begin(), set.end(), plain.begin(), plain.end())) << seed;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    EXPECT_EQ(set.find(entries[i]), plain_numbers[i]) << seed;
                    // The generator has "\xC3" among its pieces, so this key can be an entry
                    // itself. It is therefore compared with the plain set's answer and not
                    // expected to be absent.
                    const std::string near = entries[i] + "\xC3";
                    EXPECT_EQ(set.find(near), plain.find(near)) << seed;
                    if (!entries[i].empty()) {
                        const std::string shorter = entries[i].substr(0, entries[i].size() - 1);
                        EXPECT_EQ(set.contains(shorter), plain.contains(shorter)) << seed;
                    }
                }
            }
            // The builders count their entries first: the same set as one
            // built entry by entry.
            std::string words;
            std::string phrases;
            dlib::word_set by_word;
            dlib::word_set by_phrase;
            for (const std::string& entry : entries) {
                // Entries may contain blanks and then give several words: "a b" adds a and b. Odd
                // seeds put two white space bytes between entries, so that empty pieces occur as
                // well.
                words += entry + (seed % 2 == 0 ? " " : "\t\n");
                phrases += entry + "|";
                std::size_t p = 0;
                while (p < entry.size()) {
                    // std::min turns npos into the end of the entry, and p = q + 1 then steps past
                    // it and ends the loop. For "a b", p goes 0, 2, 4 and the pieces are a and b.
                    const std::size_t q = std::min(entry.find_first_of(" \t\n\v\f\r", p), entry.size());
                    if (q > p)
                        by_word.insert(std::string_view(entry).substr(p, q - p));
                    p = q + 1;
                }
                p = 0;
                while (p <= entry.size()) {
                    const std::size_t q = std::min(entry.find('|', p), entry.size());
                    // Two bars in a row give q == p, and the empty phrase is left out as
                    // make_phrase_set does. Blanks stay part of the phrase.
                    if (q > p)
                        by_phrase.insert(std::string_view(entry).substr(p, q - p));
                    p = q + 1;
                }
            }
            const dlib::word_set made_words = dlib::make_word_set(words.c_str());
            const dlib::word_set made_phrases = dlib::make_phrase_set(phrases.c_str());
            EXPECT_TRUE(std::equal(made_words.begin(), made_words.end(), by_word.begin(), by_word.end())) << seed;
            EXPECT_TRUE(std::equal(made_phrases.begin(), made_phrases.end(), by_phrase.begin(), by_phrase.end()))
                << seed;
            for (const std::string_view entry : by_word)
                EXPECT_TRUE(made_words.contains(entry)) << seed;
            // Several literals into a set that holds entries already: as
            // the sets of the literals inserted one after the other.
            const std::string half = words.substr(0, words.size() / 2);
            dlib::word_set joined = dlib::make_phrase_set(phrases.c_str());
            dlib::word_set one_by_one = joined;
            // The set holds phrases beforehand, so new words must be numbered after them and words
            // equal to a phrase must not be added again. The empty and the blank literal add
            // nothing.
            dlib::insert_words(joined, {half.c_str(), "", words.c_str(), " \t "});
            for (const char* literal : {half.c_str(), "", words.c_str(), " \t "})
                for (const std::string_view entry : dlib::make_word_set(literal))
                    one_by_one.insert(entry);
            EXPECT_TRUE(std::equal(joined.begin(), joined.end(), one_by_one.begin(), one_by_one.end())) << seed;
            for (const std::string_view entry : one_by_one)
                EXPECT_TRUE(joined.contains(entry)) << seed;
            for (const std::string_view entry : by_phrase)
                EXPECT_TRUE(made_phrases.contains(entry)) << seed;
        }
    }

    // Keys that share their first byte and length with an entry, or a
    // prefix of it, and differ elsewhere: the quick test lets them all
    // through, so the table alone must tell them apart.
    std::vector<std::string> near_misses(const std::string& entry)
    {
        // A key made here can happen to be another entry, so the caller must look up what to
        // expect instead of taking each key for absent.
        std::vector<std::string> keys = {entry + "a", entry + "\xC3", "a" + entry};
        if (!entry.empty()) {
            keys.push_back(entry.substr(0, entry.size() - 1));
            keys.push_back(entry.substr(1));
            // Positions 7 and 8 are the last byte of the first eight and the first byte after
            // them. k > 0 leaves the first byte alone; k < entry.size() skips positions a short
            // entry lacks.
            for (const std::size_t k : {entry.size() - 1, entry.size() / 2, std::size_t{7}, std::size_t{8}})
                if (k < entry.size() && k > 0) {
                    std::string changed = entry;
                    // 0x20 changes the case of an ASCII letter: 'a' (0x61) becomes 'A' (0x41).
                    changed[k] = static_cast<char>(changed[k] ^ 0x20);
                    keys.push_back(changed);
                    // This starts from entry[k] again, not from the byte just changed, so the key
                    // differs from the entry in the top bit alone: 0x61 becomes 0xE1.
                    changed[k] = static_cast<char>(entry[k] ^ 0x80);
                    keys.push_back(changed);
                }
            // Adding the literal "\0" would append nothing, hence the string of one zero byte. A
            // comparison that filled short words up with zeros and ignored the length would take
            // this key for the entry.
            keys.push_back(entry + std::string(1, '\0'));
        }
        return keys;
    }

    TEST(word_set, answers_as_a_plain_map_over_generated_words)
    {
        // The entries' numbers, lookups and order against a map, for sets
        // grown entry by entry, given room first, copied and grown again:
        // generated entries of every kind of byte, words of every length
        // around the eight bytes read at once, and families of words with
        // one first byte and one length.
        for (unsigned seed = 1; seed <= 30; ++seed) {
            // Adding 100 keeps these seeds apart from the 1 to 40 of the test above, so the
            // entries differ. The count asked for grows from 24 to 3620.
            std::vector<std::string> entries = generated_entries(seed + 100, 20 + seed * seed * 4);
            std::uint64_t state = seed * 0xD1B54A32D192ED03ULL + 7;
            const auto next = [&] {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                return state;
            };
            // The words keep 'e' as first byte because the inner loop starts at 1. For lengths 0
            // and 1 all six are equal, which adds repeats of "" and "e".
            for (std::size_t length = 0; length <= 20; ++length)
                for (int k = 0; k < 6; ++k) {
                    std::string word(length, 'e');
                    for (std::size_t i = 1; i < length; ++i)
                        word[i] = static_cast<char>("ae\xC3\xA9\x80\xFFz\x01"[next() % 8]);
                    entries.push_back(word);
                }
            std::unordered_map<std::string, std::size_t> numbers;
            std::vector<std::string> order;
            dlib::word_set grown;
            dlib::word_set roomy;
            // The text gets room for 16 bytes only, so it has to grow even when every entry was
            // given room.
            roomy.reserve(seed % 3 == 0 ? entries.size() : entries.size() / 4, 16);
            for (const std::string& entry : entries) {
                // emplace leaves a known entry untouched, so at->second is the number of its first
                // insertion. For a new one that is order.size() before the push_back.
                const auto [at, added] = numbers.emplace(entry, order.size());
                if (added)
                    order.push_back(entry);
                ASSERT_EQ(grown.insert(entry), at->second) << seed;
                ASSERT_EQ(roomy.insert(entry), at->second) << seed;
            }
            // The copy is enlarged and given one more entry while grown is checked afterwards, so
            // a copy that shared storage with its source would show.
            dlib::word_set copied = grown;
            copied.reserve(entries.size() * 3, 0);
            // The seed's first digit is 1 to 9 and the generated words have no digit but 0, so
            // this entry is new to the set.
            const std::string added_last = "\xE2\x80\x8B" + std::to_string(seed);
            copied.insert(added_last);
            std::vector<std::string> keys;
            for (const std::string& entry : entries)
                for (std::string& key : near_misses(entry))
                    keys.push_back(std::move(key));
            keys.insert(keys.end(), entries.begin(), entries.end());
            keys.push_back(added_last);
            for (const std::string& key : keys) {
                const auto at = numbers.find(key);
                const std::size_t expected = at == numbers.end() ? dlib::word_set::npos : at->second;
                for (const dlib::word_set* set : {&grown, &roomy}) {
                    ASSERT_EQ(set->find(key), expected) << seed << " " << key;
                    ASSERT_EQ(set->contains(key), at != numbers.end()) << seed << " " << key;
                }
                // In the copy the extra entry takes the next free number, order.size(), since
                // numbers count from 0. The other two sets must not find it.
                const std::size_t copied_expected = key == added_last && at == numbers.end() ? order.size() : expected;
                ASSERT_EQ(copied.find(key), copied_expected) << seed << " " << key;
            }
            for (const dlib::word_set* set : {&grown, &roomy})
                ASSERT_TRUE(std::equal(set->begin(), set->end(), order.begin(), order.end())) << seed;
            ASSERT_EQ(copied.size(), order.size() + (numbers.count(added_last) == 0 ? 1 : 0)) << seed;
        }
    }

    TEST(name_word_sets, hold_their_listed_words)
    {
        // The sizes count distinct entries, so repeating a word in a list leaves them as they are,
        // while adding or removing one means changing the number here.
        EXPECT_EQ(dlib::company_forms_ext().size(), 97u);
        EXPECT_EQ(dlib::street_type_words().size(), 92u);
        EXPECT_EQ(dlib::place_name_particles().size(), 19u);
        EXPECT_EQ(dlib::name_particles().size(), 36u);
        EXPECT_TRUE(dlib::company_forms_ext().contains("gmbh"));
        EXPECT_TRUE(dlib::company_forms_ext().contains(fold_text("Société")));
        EXPECT_TRUE(dlib::street_type_words().contains("lieu-dit"));
        EXPECT_TRUE(dlib::place_name_particles().contains("lez"));
        EXPECT_TRUE(dlib::name_particles().contains("bint"));
        // The capital alone makes this lookup fail, since entries are kept in folded form. It does
        // not tell whether "van" is listed.
        EXPECT_FALSE(dlib::name_particles().contains("Van"));
        // Every entry is already folded.
        for (const auto* set : {&dlib::company_forms_ext(), &dlib::street_type_words(),
                                &dlib::place_name_particles(), &dlib::name_particles()})
            for (const std::string_view word : *set) EXPECT_EQ(fold_text(word), word);
    }

    TEST(name_word_sets, first_use_from_many_threads_sees_one_complete_set)
    {
        std::vector<std::thread> threads;
        std::atomic<int> complete{0};
        std::atomic<const dlib::word_set*> first{nullptr};
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                const dlib::word_set& set = dlib::street_type_words();
                // Each thread needs its own expected, because a failed exchange writes the current
                // value into it. Only the first thread finds null and stores its address; the
                // others leave first as it is.
                const dlib::word_set* expected = nullptr;
                first.compare_exchange_strong(expected, &set);
                // The threads only count, and the expectation is checked after they end. A set
                // seen half built would miss on its size or on "quater", and a second set would
                // miss on the address.
                if (set.size() == 92 && set.contains("quater") && first.load() == &set) ++complete;
            });
        // The lambdas hold references to complete and first, so every thread must have ended
        // before the count is read and these locals go away.
        for (auto& t : threads) t.join();
        EXPECT_EQ(complete.load(), 8);
    }
}
