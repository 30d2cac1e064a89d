#include "engine/detect/frame/detection_windows.h"

#include "tests/engine/detect/frame/detector_fixture.h"

#include <gtest/gtest.h>

namespace
{
    using dlib::byte_window;

    std::vector<std::pair<std::size_t, std::size_t>> windows_of(const std::string& text)
    {
        std::vector<std::pair<std::size_t, std::size_t>> out;
        for (const byte_window& w : dlib::detection_windows(text))
            out.emplace_back(w.begin, w.end);
        return out;
    }

    TEST(detection_windows, cuts)
    {
        using pairs = std::vector<std::pair<std::size_t, std::size_t>>;
        EXPECT_EQ(windows_of(std::string(67584, 'a')), (pairs{{0, 67584}}));
        EXPECT_EQ(windows_of(std::string(67585, 'a')), (pairs{{0, 67584}, {65536, 67585}}));

        // Cuts moved forward to the start of a character: three-byte "€"
        // from byte 65,000 puts bytes 67,584 and 65,538 inside characters.
        std::string euros(65000, 'a');
        while (euros.size() < 68000)
            euros += "\xe2\x82\xac";
        EXPECT_EQ(windows_of(euros), (pairs{{0, 67586}, {65540, euros.size()}}));

        std::string early(100000, 'a');
        early[60000] = ' ';
        EXPECT_EQ(windows_of(early).front(), (std::pair<std::size_t, std::size_t>{0, 67584}));
        std::string late(100000, 'a');
        late[66000] = ' ';
        EXPECT_EQ(windows_of(late).front(), (std::pair<std::size_t, std::size_t>{0, 66001}));
        EXPECT_EQ(windows_of(late)[1].first, 66001u - 2048u);
        EXPECT_EQ(windows_of(late).back().second, 100000u);
    }

    TEST(detection_windows, spans_kept_once_across_windows)
    {
        // Each window reports one span of every 500 bytes of it; each value of
        // the text must come back exactly once, in order, without overlaps.
        const std::string text(150000, 'a');
        const dlib::window_detection detect = [&](std::string_view window) {
            const std::size_t offset = static_cast<std::size_t>(window.data() - text.data());
            std::vector<detected_span> spans;
            // Values at absolute positions divisible by 500, 10 bytes long,
            // reported in reverse order to check the sort.
            for (std::size_t at = (offset + 499) / 500 * 500; at + 10 <= offset + window.size(); at += 500)
                spans.insert(spans.begin(), detected_span{at - offset, at - offset + 10, KIND_ID, 0.5});
            return spans;
        };
        std::vector<detected_span> out;
        dlib::detect_in_windows(text, detect, out);
        ASSERT_EQ(out.size(), 300u);
        for (std::size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].begin, k * 500) << k;
            EXPECT_EQ(out[k].end, k * 500 + 10);
        }
    }

    TEST(detection_windows, straddling_value_reported_once)
    {
        const std::string text(70000, 'a');
        const auto windows = dlib::detection_windows(text);
        ASSERT_EQ(windows.size(), 2u);
        // A value over the cut of the first window: found in both windows.
        const std::size_t value = windows[0].end - 1500;
        const std::size_t value_end = windows[0].end + 100;
        // One in the second window's first 1,024 bytes only.
        const std::size_t early = windows[1].begin + 100;
        const dlib::window_detection detect = [&](std::string_view window) {
            const std::size_t offset = static_cast<std::size_t>(window.data() - text.data());
            std::vector<detected_span> spans;
            const std::size_t end = std::min(value_end, offset + window.size());
            if (value >= offset)
                spans.push_back({value - offset, end - offset, KIND_PERSON, 0.5});
            if (offset == windows[1].begin)
                spans.push_back({early - offset, early - offset + 5, KIND_ID, 0.5});
            return spans;
        };
        std::vector<detected_span> out;
        dlib::detect_in_windows(text, detect, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].begin, value);
        EXPECT_EQ(out[0].end, windows[0].end);  // as the first window saw it
    }

    TEST(detection_windows, find_spans_reads_whole_or_in_windows)
    {
        // A recognizer that records the size of every text it is asked about.
        struct run
        {
            std::size_t size;
            detect_context context;
            std::vector<std::size_t> sizes;
        };
        const std::vector<run> runs = {
            {0, {}, {}},
            {67584, {}, {67584}},
            {67585, {}, {67584, 2049}},
            {100000, {KIND_PERSON, 0}, {100000}},
        };
        for (const run& r : runs) {
            auto detector = detector_test::make_detector();
            std::vector<std::size_t> sizes;
            detector->add_recognizer([&](const std::string& text) {
                sizes.push_back(text.size());
                return std::vector<dlib::pii_span>{};
            });
            const std::string text(r.size, 'a');
            EXPECT_EQ(detector->find_spans(text, r.context).size(), r.context.kind_hint != 0 && r.size > 0 ? 1u : 0u);
            EXPECT_EQ(sizes, r.sizes) << r.size;
        }
    }
}
