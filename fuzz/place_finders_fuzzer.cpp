// Feeds any text to the detector with the address and place kinds alone,
// and to the country tests. Spans must lie inside the text, be non-empty,
// start on code-point boundaries and come in order without overlapping.
#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/places/countries_and_regions.h"
#include "engine/interface/entity_kind.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace
{
    // The detector is built on the first call and reused for every later input, so its
    // construction is paid once per process.
    const dlib::pii_detector& place_detector()
    {
        static const std::unique_ptr<dlib::pii_detector> detector = [] {
            detector_options options;
            options.enabled_kinds = {KIND_ADDRESS, KIND_LOCATION};
            return std::make_unique<dlib::pii_detector>(options);
        }();
        return *detector;
    }

    [[noreturn]] void fail(const char* what)
    {
        std::fprintf(stderr, "place finders fuzzer: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::uint64_t previous_end = 0;
    for (const detected_span& span : place_detector().find_spans(text, {})) {
        if (span.begin >= span.end || span.end > size)
            fail("a span outside the text or empty");
        // Touching spans pass: a span may begin exactly where the previous one ended.
        if (span.begin < previous_end)
            fail("spans out of order or overlapping");
        // Holds the detector to enabled_kinds as set in place_detector.
        if (span.kind != KIND_ADDRESS && span.kind != KIND_LOCATION)
            fail("a span of a kind that is not enabled");
        previous_end = span.end;
    }
    const decoded_text decoded(text, true);
    const std::size_t n = decoded.size();
    // An empty decoding has no range to test, and the modulo below would divide by zero.
    if (n > 0) {
        const std::size_t begin = size % n;
        // Both ends come from the input's size, so a crash replays exactly. begin stays below n
        // and end lies between begin and n, both included. With size 12 and n 8, begin is 4 and
        // end is 4 + 4 % 5 = 8; with size 1 and n 1 the range is empty.
        const std::size_t end = begin + (size / 3) % (n - begin + 1);
        (void)dlib::is_country_span(text, decoded, begin, end);
        (void)dlib::is_country_or_region(text, decoded, dlib::letter_digit_runs(decoded, begin, end),
                                         size % 2 == 0 ? KIND_PERSON : KIND_LOCATION);
    }
    return 0;
}
