/*
 * Tests the memory under the text scans from the bottom up: pieces cut from arena blocks, the
 * vector that owns or borrows its elements, and the single-piece record that holds a whole set of
 * scans. sample_scans and patterned_scans build inputs that give the same values on each call, so
 * a test can move one into keep_in and compare the view with a second one. The overloads of fields
 * turn each element type into something comparable, and the generic comparing lambdas depend on
 * them. Views point into the kept record and its keys, so the record has to live as long as its
 * view is read. The last two tests pin the sizes and field limits of the packed span types.
 */
#include "engine/detect/frame/scan_arena.h"

#include "engine/detect/frame/recognizer_families.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    using dlib::scan_arena;
    using dlib::scan_vector;

    // Clearing the low bits of an address gives the start of its block only while block_size is a
    // power of two and blocks are aligned to it. For a size of 4096 the mask would clear the low
    // 12 bits.
    std::uintptr_t block_of(const void* p)
    {
        return reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{scan_arena::block_size - 1};
    }

    // Copies into a std::vector so that gtest can compare and print the contents, whether the
    // scan_vector owns or borrows them.
    template <typename T>
    std::vector<T> elements(const scan_vector<T>& v)
    {
        return {v.begin(), v.end()};
    }

    TEST(scan_arena, small_pieces_lie_together_in_one_block)
    {
        scan_arena arena;
        std::vector<std::pair<char*, std::size_t>> pieces;
        // The order matters: the largest piece comes last and must still fit in the block after
        // the seven smaller ones. Adding sizes here can push it into a second block and fail the
        // block check.
        for (const std::size_t size : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                       std::size_t{40}, std::size_t{333}, std::size_t{4096},
                                       scan_arena::largest_piece})
            pieces.emplace_back(static_cast<char*>(arena.allocate(size)), size);
        const std::uintptr_t block = block_of(pieces.front().first);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const auto [piece, size] = pieces[k];
            // Writes the full requested size, so that the whole piece is known to be usable and
            // not just its first byte.
            std::memset(piece, 'x', size);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % scan_arena::piece_alignment, 0u) << k;
            EXPECT_EQ(block_of(piece), block) << k;
            if (k > 0) {  // one after the other, without overlap
                // The next piece may start later than the previous one ends, since rounding up to
                // the alignment leaves a gap, but not earlier.
                EXPECT_GE(piece, pieces[k - 1].first + pieces[k - 1].second) << k;
            }
        }
        // release takes only the pointer, with no arena, so it has to work out from the piece
        // alone where it belongs.
        for (const auto& [piece, size] : pieces)
            scan_arena::release(piece);
    }

    // A block must stay alive until its last piece is released, even when the arena that cut it is
    // already gone. Each piece is filled with its own number, so that damage to one shows up when
    // it is read back.
    TEST(scan_arena, pieces_outlive_the_arena_and_each_other)
    {
        std::vector<std::uint64_t*> kept;
        {
            scan_arena arena;
            // More than one block, some released early.
            for (std::uint64_t k = 0; k < 3 * scan_arena::block_size / 256; ++k) {
                // Each piece takes 160 bytes and there are 3 * block_size / 256 of them, about 1.9
                // blocks of payload, so the arena has to start a second block while pieces of the
                // first are in use.
                auto* piece = static_cast<std::uint64_t*>(arena.allocate(20 * sizeof(std::uint64_t)));
                std::fill(piece, piece + 20, k);
                // Every third piece, starting with number 0, goes back at once, so the kept ones
                // carry numbers that are not multiples of 3. The check after the loop relies on
                // this.
                if (k % 3 != 0)
                    kept.push_back(piece);
                else
                    scan_arena::release(piece);
            }
        }
        // The heap reuses what was freed; the pieces still in use stay as written.
        std::vector<std::unique_ptr<char[]>> others;
        // make_unique fills these arrays with zeros. Were a block freed too early and its memory
        // handed out here, a kept piece could read 0, and 0 % 3 is 0, which the check below
        // rejects.
        for (int k = 0; k < 200; ++k)
            others.push_back(std::make_unique<char[]>(1000));
        for (std::size_t k = 0; k < kept.size(); ++k) {
            // The first word serves as the expected value for all 20, since the piece's number is
            // not stored elsewhere.
            const std::uint64_t value = kept[k][0];
            EXPECT_NE(value % 3, 0u) << k;
            EXPECT_EQ(std::count(kept[k], kept[k] + 20, value), 20) << k;
        }
        for (std::uint64_t* piece : kept)
            scan_arena::release(piece);
    }

    // Follows one vector through growth, copy, assignment, move and shrinking, with a std::vector
    // as the model for its contents. The steps build on each other, so a changed length early on
    // alters what the later ones expect.
    TEST(scan_vector, grows_copies_and_moves_like_a_vector)
    {
        scan_vector<int> v;
        for (int k = 0; k < 100; ++k)
            v.push_back(k);
        // An element of the vector itself, while the vector grows.
        for (int k = 0; k < 40; ++k)
            v.push_back(v[static_cast<std::size_t>(k)]);
        // The model holds 0 to 99 followed by 0 to 39, 140 elements in all. A push_back that freed
        // the old block before reading its argument could give wrong values in that tail.
        std::vector<int> expected(100);
        std::iota(expected.begin(), expected.end(), 0);
        expected.insert(expected.end(), expected.begin(), expected.begin() + 40);
        EXPECT_EQ(elements(v), expected);

        scan_vector<int> copy(v);
        // A copy has its own block, so the write to copy[0] must not reach v.
        EXPECT_NE(copy.data(), v.data());
        copy[0] = -1;
        EXPECT_EQ(v[0], 0);
        scan_vector<int> assigned;
        assigned = v;
        EXPECT_EQ(elements(assigned), expected);
        // The address is taken before the move, because a move must hand over the same block
        // instead of copying the elements.
        const int* data = v.data();
        scan_vector<int> moved(std::move(v));
        EXPECT_EQ(moved.data(), data);
        // The source is empty after the move, which callers may rely on here.
        EXPECT_TRUE(v.empty());

        // The last 40 elements are all different, so unique returns end() and erase gets an empty
        // range. That has to leave the 140 elements as they are; resize then cuts them to 0 to 99
        // and 0 to 19.
        moved.erase(std::unique(moved.begin() + 100, moved.end()), moved.end());
        moved.resize(120);
        expected.resize(120);
        EXPECT_EQ(elements(moved), expected);
        // Assigning three elements over 120 must also lower the size, or the old tail would still
        // be seen.
        moved.assign(expected.begin(), expected.begin() + 3);
        EXPECT_EQ(elements(moved), (std::vector<int>{0, 1, 2}));
    }

    TEST(scan_vector, a_borrowed_vector_leaves_its_elements_to_their_owner)
    {
        int owner[4] = {1, 2, 3, 4};
        {
            // The view uses the owner's array directly, so the array has to outlive it.
            scan_vector<int> view = scan_vector<int>::borrowing(owner, 4);
            EXPECT_EQ(view.data(), owner);
            // Copying a borrowed vector makes an owning one. A copy that borrowed as well would
            // dangle once the owner is gone.
            const scan_vector<int> copy(view);
            EXPECT_NE(copy.data(), owner);
            EXPECT_EQ(elements(copy), (std::vector<int>{1, 2, 3, 4}));
            // Growing takes a block of its own; the owner's elements stay.
            view.push_back(5);
            EXPECT_NE(view.data(), owner);
            view[0] = 9;
            EXPECT_EQ(elements(view), (std::vector<int>{9, 2, 3, 4, 5}));
        }
        // Read after the view is destroyed: the write of 9 went to the view's own block, and the
        // destructor left this stack array alone.
        EXPECT_EQ(owner[0], 1);
    }

    // Fills some vectors and leaves emails, vocabulary, aliases and references empty, which
    // expect_same checks by name. The caller picks the number of spans, and with it whether the
    // kept record fits an arena piece. Several values here are repeated as literals in
    // expect_same, so change both together.
    dlib::text_scans sample_scans(std::size_t spans)
    {
        dlib::text_scans scans;
        std::vector<rule_span> shapes(3);
        for (std::size_t k = 0; k < shapes.size(); ++k)
            shapes[k] = rule_span{k, k + 2, 7, 40, 0.5 + static_cast<double>(k)};
        scans.shapes.assign(shapes.begin(), shapes.end());
        const dlib::date_candidate date{4, 14, 2021, 5, 12, 0, 0, false};
        scans.dates.push_back(date);
        scans.vocabulary_kept = true;
        // The two contexts hold four different numbers, 3 and 4 here and 1 and 2 below, so that
        // exchanging them or their fields would be noticed.
        scans.vocabulary_context = detect_context{3, 4};
        scans.labels.assign(shapes.begin() + 1, shapes.begin() + 2);
        // The last key is above 2147483647, so it survives only if keys stay unsigned 32-bit
        // values.
        for (std::uint32_t key : {5u, 9u, 4000000000u})
            scans.questions.keys.push_back(key);
        scans.questions.remembered_empty = true;
        scans.learned = true;
        scans.detections_left = 3;
        scans.context = detect_context{1, 2};
        scans.memory.sizes[3] = 17;
        for (std::size_t k = 0; k < spans; ++k)
            scans.spans.push_back(dlib::kept_span::of(detected_span{k, k + 1, 2, 0.25}));
        scans.memory_families = std::make_unique<const dlib::text_scans::memory_family_candidates>(
            dlib::text_scans::memory_family_candidates{{shapes[2]}, {}, {}});
        scans.recognizers_kept = true;
        scans.recognized.push_back(dlib::kept_model_span::of(dlib::model_span{2, 9, 1, 0.75, 2, {true, false}}));
        scans.recognized_hints.push_back(dlib::kept_range{3, 5});
        for (std::uint32_t count : {1u, 1u})
            scans.recognized_counts.push_back(count);
        return scans;
    }

    // These overloads name the fields that count as equal. A field added to one of the types goes
    // unchecked until it is added here too. The packed kinds are unpacked with span() first, so
    // comparing them also exercises the unpacking.
    auto fields(const rule_span& s) { return std::tuple(s.begin, s.end, s.kind, s.priority, s.score); }
    auto fields(const dlib::kept_span& kept)
    {
        const detected_span s = kept.span();
        return std::tuple(s.begin, s.end, s.kind, s.score);
    }
    auto fields(const dlib::kept_model_span& kept)
    {
        const dlib::model_span s = kept.span();
        return std::tuple(s.begin, s.end, s.kind, s.score, s.pieces, s.vetoes.before, s.vetoes.after);
    }
    auto fields(const dlib::kept_range& r) { return std::pair(r.begin, r.end); }
    auto fields(std::uint32_t n) { return n; }
    auto fields(const dlib::date_candidate& d)
    {
        return std::tuple(d.byte_begin, d.byte_end, d.year, d.month, d.day, d.form, d.separator, d.short_year);
    }

    // Compares a view with the sample it was kept from. Vectors are compared with the sample,
    // while most flags and numbers are compared with the literals set in sample_scans, so this
    // fits only records built there.
    void expect_same(const dlib::text_scans& kept, const dlib::text_scans& sample)
    {
        const auto same_spans = [](const auto& a, const auto& b) {
            // A failed ASSERT leaves just this lambda, which is enough to keep b[k] in range; the
            // remaining vectors are still compared.
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t k = 0; k < a.size(); ++k)
                EXPECT_EQ(fields(a[k]), fields(b[k])) << k;
        };
        same_spans(kept.shapes, sample.shapes);
        same_spans(kept.dates, sample.dates);
        same_spans(kept.labels, sample.labels);
        same_spans(kept.spans, sample.spans);
        same_spans(kept.recognized, sample.recognized);
        same_spans(kept.recognized_hints, sample.recognized_hints);
        same_spans(kept.recognized_counts, sample.recognized_counts);
        EXPECT_TRUE(kept.recognizers_kept);
        EXPECT_TRUE(kept.emails.empty() && kept.vocabulary.empty() && kept.aliases.empty() &&
                    kept.references.empty());
        EXPECT_EQ(elements(kept.questions.keys), elements(sample.questions.keys));
        EXPECT_TRUE(kept.questions.remembered_empty);
        EXPECT_FALSE(kept.questions.person_values_empty || kept.questions.mail_words_empty);
        EXPECT_TRUE(kept.vocabulary_kept && kept.learned);
        EXPECT_EQ(kept.detections_left, 3u);
        EXPECT_EQ(kept.vocabulary_context.field_kind, 4);
        EXPECT_EQ(kept.context.kind_hint, 1);
        EXPECT_TRUE(kept.memory == sample.memory);
        // Has to be an ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(kept.memory_families, nullptr);
        EXPECT_EQ(kept.memory_families->urls.size(), 1u);
    }

    // A kept record holds its vectors' elements, and the text it is given,
    // in its own piece: in the arena when it fits one, else on the heap.
    // The questions' keys take a piece of the other arena.
    TEST(scan_arena, kept_scans_lie_in_one_piece_with_their_elements_but_the_keys)
    {
        // A kept_span takes 16 bytes, so 20000 of them need 320000 bytes, more than the largest
        // piece, and the record goes to the heap. With 2 spans it stays in the arena.
        for (const std::size_t spans : {std::size_t{2}, std::size_t{20000}}) {
            scan_arena arena;
            scan_arena questions;
            const dlib::text_scans sample = sample_scans(spans);
            // keep_in takes the scans by move and empties this one, so the untouched sample built
            // the same way serves for comparison.
            dlib::text_scans moving = sample_scans(spans);
            const std::string text = "Tel. 06 12 34 56 78 le 12/05/2021.";
            dlib::kept_text_scans kept = dlib::text_scans::keep_in(arena, questions, std::move(moving), text);
            EXPECT_EQ(moving.memory_families, nullptr) << spans;
            const dlib::text_scans view = kept->view();
            expect_same(view, sample);
            EXPECT_EQ(kept->own_text(), text);
            const char* begin = reinterpret_cast<const char*>(kept.get());
            // The spans' elements come last.
            const char* end = reinterpret_cast<const char*>(view.spans.data() + view.spans.size());
            // The record itself starts at begin, so anything stored behind it lies strictly after
            // that address.
            for (const void* inside : {static_cast<const void*>(view.shapes.data()),
                                       static_cast<const void*>(view.spans.data()),
                                       static_cast<const void*>(kept->own_text().data())})
                EXPECT_TRUE(inside > begin && inside < end) << spans;
            // A record of exactly largest_piece bytes still belongs to the arena, hence the <=
            // here.
            const bool in_arena = end - begin <= static_cast<std::ptrdiff_t>(scan_arena::largest_piece);
            EXPECT_EQ(in_arena, spans == 2);
            // The deleter remembers where the piece came from, since an arena piece and a heap
            // piece have to be given back in different ways.
            EXPECT_EQ(kept.get_deleter().from_arena, in_arena);
            const void* keys = kept->questions.keys.data();
            // The range check covers a record on the heap, whose elements may spread over many
            // blocks; the block check below shows that the keys come from the other arena.
            EXPECT_FALSE(keys > begin && keys < end) << spans;
            EXPECT_NE(block_of(keys), block_of(begin)) << spans;

            // Kept again, from a kept record, without a text of its own.
            dlib::kept_text_scans again = dlib::text_scans::keep_in(arena, questions, kept->view());
            // The first record goes before the second is read. If keeping from a view had kept
            // borrowed pointers, to the elements or to the keys, the comparison below would read
            // released memory.
            kept.reset();
            expect_same(again->view(), sample);
            EXPECT_TRUE(again->own_text().empty());
        }
    }

    // Must stand above the tests that compare vetoes: the generic lambdas find these overloads
    // where they are written, and lookup by argument type does not search this unnamed namespace.
    auto fields(const dlib::kept_veto& v) { return std::tuple(v.begin, v.end, v.start, v.kind, v.settled); }

    // Scans with each vector filled or empty as pattern tells (0 all empty,
    // 1 all filled, 2 and 3 every other one), their candidates in either
    // form, and the widest values of the fields a kept record holds in full.
    dlib::text_scans patterned_scans(int pattern)
    {
        constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
        // Pattern 2 fills the even numbers and pattern 3 the odd ones. For k = 4, pattern 2 gives
        // 4 % 2 == 0 and fills, while pattern 3 compares 0 with 1 and leaves the vector empty.
        const auto filled = [&](int k) { return pattern == 1 || (pattern >= 2 && k % 2 == pattern - 2); };
        std::vector<rule_span> compact;
        for (std::uint64_t k = 0; k < 3; ++k)
            compact.push_back(rule_span{k, k + 2, 7, 40, 0.5});
        std::vector<rule_span> many_scores;  // the most own scores the compact form holds
        // Each score is 0.001 above the one before, so none repeats and the limit is reached
        // exactly.
        for (std::uint64_t k = 0; k < dlib::candidate_vector::max_scores; ++k)
            many_scores.push_back(rule_span{k, k + 1, 2, 60, 0.1 + 0.001 * static_cast<double>(k)});
        // One of these has kind 256. The test below expects vectors filled from this list not to
        // be compact.
        const std::vector<rule_span> full{rule_span{0, 1, 256, 60, 0.9}, rule_span{1, 3, 2, 60, 0.7}};
        dlib::text_scans scans;
        const auto candidates = [&](int k, const std::vector<rule_span>& c, dlib::candidate_vector& into) {
            if (filled(k))
                into.assign(c.begin(), c.end());
        };
        // The numbers 0 to 11 follow the order in which the vectors lie in the piece, so in
        // patterns 2 and 3 each filled vector has an empty neighbour. A vector added to the record
        // needs its number at the matching place.
        candidates(0, compact, scans.shapes);
        if (filled(1))
            scans.dates.push_back(dlib::date_candidate{4, 14, 2021, 5, 12, 2, 1, true});
        candidates(2, full, scans.emails);
        candidates(3, many_scores, scans.labels);
        candidates(4, {compact.front()}, scans.vocabulary);
        candidates(5, full, scans.aliases);
        candidates(6, compact, scans.references);
        if (filled(7))
            for (std::uint32_t k = 0; k < 3; ++k)
                scans.vetoes.push_back(dlib::kept_veto{k, top, k + 1, -5, 3});
        if (filled(8))
            scans.recognized.push_back(
                dlib::kept_model_span::of(dlib::model_span{2, top, -32768, 0.75, 2, {true, false}}));
        if (filled(9))
            scans.recognized_hints.push_back(dlib::kept_range{3, top});
        if (filled(10))
            for (std::uint32_t count : {top, 0u, 1u})
                scans.recognized_counts.push_back(count);
        // Uses the last begin and end that fit 32 bits and the highest kind a kept_span takes,
        // 255.
        if (filled(11))
            scans.spans.push_back(dlib::kept_span::of(detected_span{top - 1, top, 255, 0.25}));
        // No two of these six flags take the same course over patterns 0 to 3, so a flag stored in
        // another's place is noticed in at least one of them. Keep that true when adding one.
        scans.vocabulary_kept = pattern % 2 == 0;
        scans.memory_families_kept = pattern % 2 == 1;
        scans.recognizers_kept = pattern == 1;
        scans.learned = pattern != 1;
        scans.settled = pattern == 2;
        scans.spans_hold = pattern == 3;
        scans.detections_left = top - static_cast<std::uint32_t>(pattern);
        scans.vocabulary_context = detect_context{std::numeric_limits<std::int32_t>::min(), -1 - pattern};
        scans.context = detect_context{std::numeric_limits<std::int32_t>::max(), pattern};
        // Each slot gets its own value, top - k - pattern, so slots that trade places or lose high
        // bits make the comparison fail.
        for (std::size_t k = 0; k < std::size(scans.memory.sizes); ++k)
            scans.memory.sizes[k] = top - static_cast<std::uint32_t>(k + pattern);
        scans.questions.person_values_empty = pattern == 0;
        scans.questions.remembered_empty = pattern == 1;
        scans.questions.mail_words_empty = pattern >= 2;
        // Shares number 0 with the shapes, so the keys are present in patterns 1 and 2 and empty
        // in 0 and 3.
        if (filled(0))
            for (std::uint32_t key : {top, 0u})
                scans.questions.keys.push_back(key);
        return scans;
    }

    // The record of kept scans holds each vector as its count and form and
    // the text before their elements: whatever the text, and whichever
    // vectors are empty or in which form before another, each is viewed
    // again as it was given, in its own room of the piece after the one
    // before; the fields the record holds in full keep their widest values.
    TEST(kept_scans, view_gives_back_each_vector_whatever_lies_before_it)
    {
        // The text lies before the elements, so lengths on both sides of 8 and 16 move the place
        // where the first vector would start and test its alignment.
        for (const std::size_t text_size : {0, 1, 7, 8, 9, 15, 16, 17}) {
            for (const int pattern : {0, 1, 2, 3}) {
                const std::string row = std::to_string(text_size) + " " + std::to_string(pattern);
                const std::string text(text_size, 'x');
                scan_arena arena;
                scan_arena questions;
                const dlib::kept_text_scans kept =
                    dlib::text_scans::keep_in(arena, questions, patterned_scans(pattern), text);
                const dlib::text_scans sample = patterned_scans(pattern);
                const dlib::text_scans view = kept->view();
                EXPECT_EQ(kept->own_text(), text) << row;
                EXPECT_EQ(kept->span_count(), sample.spans.size()) << row;

                // Each vector the same, in the piece, after the one before.
                const char* const piece = reinterpret_cast<const char*>(kept.get());
                // Holds the end of the last non-empty vector seen, at first the end of the text.
                // The calls below therefore have to run in the order of the vectors in the piece.
                const char* after = kept->own_text().data() + text.size();
                const auto same = [&](const auto& a, const auto& b, std::size_t bytes) {
                    ASSERT_EQ(a.size(), b.size()) << row;
                    for (std::size_t k = 0; k < a.size(); ++k)
                        EXPECT_EQ(fields(a[k]), fields(b[k])) << row << " #" << k;
                    // An empty vector has no room to check, and after stays where it was for the
                    // next one.
                    if (a.empty())
                        return;
                    const char* at = static_cast<const char*>(static_cast<const void*>(a.data()));
                    // A gap before the vector is allowed for alignment, an overlap is not. The
                    // last byte must share the record's block, which holds because these records
                    // are small enough for the arena.
                    EXPECT_TRUE(at >= after && at > piece && block_of(at + bytes - 1) == block_of(piece)) << row;
                    after = at + bytes;
                };
                const auto same_candidates = [&](const dlib::candidate_vector& a, const dlib::candidate_vector& b) {
                    // The room that candidates take depends on their form, so it is asked of the
                    // vector instead of being worked out from the element size.
                    same(a, b, a.kept_bytes());
                };
                same_candidates(view.shapes, sample.shapes);
                same(view.dates, sample.dates, view.dates.size() * sizeof(dlib::date_candidate));
                same_candidates(view.emails, sample.emails);
                same_candidates(view.labels, sample.labels);
                same_candidates(view.vocabulary, sample.vocabulary);
                same_candidates(view.aliases, sample.aliases);
                same_candidates(view.references, sample.references);
                same(view.vetoes, sample.vetoes, view.vetoes.size() * sizeof(dlib::kept_veto));
                same(view.recognized, sample.recognized, view.recognized.size() * sizeof(dlib::kept_model_span));
                same(view.recognized_hints, sample.recognized_hints,
                     view.recognized_hints.size() * sizeof(dlib::kept_range));
                same(view.recognized_counts, sample.recognized_counts,
                     view.recognized_counts.size() * sizeof(std::uint32_t));
                same(view.spans, sample.spans, view.spans.size() * sizeof(dlib::kept_span));
                // The spans alone are found where the whole view has them.
                const dlib::scan_vector<dlib::kept_span> spans = kept->spans_view();
                EXPECT_EQ(spans.size(), view.spans.size()) << row;
                // The addresses must agree even when there are no spans, as in patterns 0 and 2.
                EXPECT_EQ(spans.data(), view.spans.data()) << row;
                // Only pattern 1 fills all four of these vectors. It shows that the sample really
                // mixes both forms, with labels still compact at the highest number of scores.
                if (pattern == 1) {
                    EXPECT_TRUE(view.shapes.compact() && view.labels.compact()) << row;
                    EXPECT_FALSE(view.emails.compact() || view.aliases.compact()) << row;
                }

                EXPECT_EQ(elements(view.questions.keys), elements(sample.questions.keys)) << row;
                // The same address means that the view borrows the keys from the record and does
                // not copy them.
                EXPECT_EQ(view.questions.keys.data(), kept->questions.keys.data()) << row;
                EXPECT_EQ(std::tuple(view.questions.person_values_empty, view.questions.remembered_empty,
                                     view.questions.mail_words_empty, view.vocabulary_kept,
                                     view.memory_families_kept, view.recognizers_kept, view.learned, view.settled,
                                     view.spans_hold),
                          std::tuple(sample.questions.person_values_empty, sample.questions.remembered_empty,
                                     sample.questions.mail_words_empty, sample.vocabulary_kept,
                                     sample.memory_families_kept, sample.recognizers_kept, sample.learned,
                                     sample.settled, sample.spans_hold))
                    << row;
                EXPECT_EQ(view.detections_left, sample.detections_left) << row;
                EXPECT_EQ(std::pair(view.vocabulary_context.kind_hint, view.vocabulary_context.field_kind),
                          std::pair(sample.vocabulary_context.kind_hint, sample.vocabulary_context.field_kind))
                    << row;
                EXPECT_EQ(std::pair(view.context.kind_hint, view.context.field_kind),
                          std::pair(sample.context.kind_hint, sample.context.field_kind))
                    << row;
                EXPECT_TRUE(view.memory == sample.memory) << row;
            }
        }
    }

    // A kept span gives back the span it was made of, to the last bit of
    // its score, at the edges of what fits; what does not fit is told.
    TEST(kept_model_span, holds_a_settled_span_in_24_bytes_up_to_the_edges_of_its_fields)
    {
        static_assert(sizeof(dlib::kept_model_span) == 24 && sizeof(dlib::kept_range) == 8);
        constexpr std::uint64_t top = 0xFFFFFFFFu;
        struct row
        {
            dlib::model_span span;
            bool fits;
        };
        // The refused rows each step just past a limit: 4294967296 would be cut to 0 in 32 bits,
        // and 32768 does not fit a signed 16-bit kind. The row with begin above the limit and end
        // 5 shows that begin is tested by itself, not through end.
        const row rows[] = {
            {{0, 0, 0, 0.0, 1, {}}, true},
            {{7, 12, 3, 0.1 + 0.2, 3, {true, false}}, true},
            {{top - 1, top, 32767, -0.0, 1, {false, true}}, true},
            {{0, 1, -32768, 1e-300, 2147483647, {true, true}}, true},
            {{0, top + 1, 1, 1.0, 1, {}}, false},
            {{top + 1, top + 2, 1, 1.0, 1, {}}, false},
            {{top + 1, 5, 1, 1.0, 1, {}}, false},
            {{5, 6, 32768, 1.0, 1, {}}, false},
            {{5, 6, -32769, 1.0, 1, {}}, false},
        };
        for (const row& r : rows) {
            EXPECT_EQ(dlib::kept_model_span::fits(r.span), r.fits) << r.span.begin << "-" << r.span.end;
            // of is called only on spans that fits accepts, here and in the next test.
            if (!r.fits)
                continue;
            const dlib::model_span back = dlib::kept_model_span::of(r.span).span();
            EXPECT_EQ(std::tuple(back.begin, back.end, back.kind, back.pieces, back.vetoes.before, back.vetoes.after),
                      std::tuple(r.span.begin, r.span.end, r.span.kind, r.span.pieces, r.span.vetoes.before,
                                 r.span.vetoes.after));
            // Compares bytes because == takes -0.0 and 0.0 as equal and would miss a lost sign.
            EXPECT_EQ(std::memcmp(&back.score, &r.span.score, sizeof(double)), 0) << r.span.begin;
        }
        // An empty range at the very top fits, while one whose end lies before its begin is
        // refused.
        EXPECT_TRUE(dlib::kept_range::fits({top, top}));
        EXPECT_FALSE(dlib::kept_range::fits({0, top + 1}));
        EXPECT_FALSE(dlib::kept_range::fits({5, 4}));
    }

    TEST(kept_span, holds_a_span_in_sixteen_bytes_up_to_the_edges_of_its_fields)
    {
        static_assert(sizeof(dlib::kept_span) == 16);
        constexpr std::uint64_t top = 0xFFFFFFFFu;
        // The longest span is 16777215 bytes. The limits tested here add up to the size: 32 bits
        // for the position, 24 for the length, 8 for the kind and 64 for the score make 128 bits,
        // or 16 bytes.
        constexpr std::uint64_t longest = (std::uint64_t{1} << 24) - 1;
        struct row
        {
            detected_span span;
            bool fits;
        };
        // The row from top to top + 1 is only one byte long and its begin fits, yet it is refused
        // for its end. In the last row end - begin would wrap around to a huge unsigned length, so
        // a reversed span must be refused as well.
        const row rows[] = {
            {{0, 0, 0, 0.0}, true},
            {{7, 12, 3, 0.1 + 0.2}, true},
            {{top - longest, top, 255, -0.0}, true},
            {{top - 1, top, 1, 1e-300}, true},
            {{0, longest + 1, 1, 1.0}, false},
            {{top, top + 1, 1, 1.0}, false},
            {{5, 6, 256, 1.0}, false},
            {{5, 6, -1, 1.0}, false},
            {{6, 5, 1, 1.0}, false},
        };
        for (const row& r : rows) {
            EXPECT_EQ(dlib::kept_span::fits(r.span), r.fits) << r.span.begin << "-" << r.span.end;
            if (!r.fits)
                continue;
            const detected_span back = dlib::kept_span::of(r.span).span();
            EXPECT_EQ(std::tuple(back.begin, back.end, back.kind), std::tuple(r.span.begin, r.span.end, r.span.kind));
            EXPECT_EQ(std::memcmp(&back.score, &r.span.score, sizeof(double)), 0) << r.span.begin;
        }
    }
}
