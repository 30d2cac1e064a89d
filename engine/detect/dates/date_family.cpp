// The dates family of the main rule pass: the date finder's candidates with
// the three layout codes the pass reads.
#include "engine/detect/dates/date_candidates.h"
#include "engine/detect/frame/recognizer_families.h"

namespace dlib
{
    std::vector<date_candidate> find_date_candidates(const decoded_text& decoded, bool month_first,
                                                     const std::vector<std::uint64_t>* digit_marks)
    {
        const std::vector<::date_candidate> found =
            ::find_date_candidates(decoded, month_first ? date_order_month_first : 0, digit_marks);
        std::vector<date_candidate> out;
        out.reserve(found.size());
        for (const ::date_candidate& f : found) {
            date_candidate c;
            c.byte_begin = f.begin;
            c.byte_end = f.end;
            c.year = f.year;
            c.month = f.month;
            c.day = f.day;
            c.form = f.layout.form;
            c.separator = f.layout.separator;
            c.short_year = f.layout.short_year != 0;
            out.push_back(c);
        }
        return out;
    }
}
