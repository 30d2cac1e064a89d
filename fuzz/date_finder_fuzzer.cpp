// Feeds any text to the date finder under both date orders. Candidates must
// lie inside the text, in order and apart; each must be a date whose layout
// writes it back; and each shifted body and substitute made from it must
// restore to the very bytes of the date. Restoring the input itself as a
// DATE body must never throw.
#include "engine/detect/dates/date_candidates.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_checks.h"
#include "engine/pseudonymize/pseudonymizer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace
{
    const dlib::pseudonymizer& fixed_pseudonymizer(std::int32_t month_first)
    {
        auto make = [](std::int32_t order) {
            std::string key(32, '\x24');
            key[0] = 'D';
            const dlib::pseudonymization_key holder(key);
            dlib::pseudonymizer_options options;
            options.month_first = order;
            return std::make_unique<dlib::pseudonymizer>(holder, options);
        };
        static const std::unique_ptr<dlib::pseudonymizer> day_first = make(0);
        static const std::unique_ptr<dlib::pseudonymizer> month_first_p = make(1);
        return month_first != 0 ? *month_first_p : *day_first;
    }

    [[noreturn]] void fail(const char* what, std::string_view value)
    {
        std::fprintf(stderr, "date finder fuzzer: %s [%.*s]\n", what, static_cast<int>(value.size()), value.data());
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::int32_t order : {0, 1}) {
        const dlib::pseudonymizer& p = fixed_pseudonymizer(order);
        std::uint64_t last = 0;
        for (const date_candidate& c : find_date_candidates(text, order)) {
            if (c.begin < last || c.begin >= c.end || c.end > text.size())
                fail("candidate out of place", text);
            last = c.end;
            const std::string_view value = text.substr(c.begin, c.end - c.begin);
            if (c.layout.form < 5 && !is_valid_calendar_date(c.year, c.month, c.day))
                fail("impossible date", value);
            std::string body;
            if (p.date_body(value, body)) {
                std::string restored;
                if (!p.restore_date_body(body, restored) || restored != value)
                    fail("a DATE body does not restore", value);
                std::string shifted;
                if (!p.shift_date(value, shifted) || shifted == value)
                    fail("a date with a body has no shifted substitute", value);
            }
            const std::string tag = p.tag(KIND_DATE, value);
            std::int32_t kind = 0;
            std::string restored;
            if (!p.restore_tag(tag, kind, restored) || restored != value)
                fail("a DATE tag does not restore", value);
        }
        std::string value;
        (void)p.restore_date_body(text, value);
    }
    return 0;
}
