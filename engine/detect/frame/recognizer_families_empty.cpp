// Families of the rule pass whose recognizers are not written yet: they add
// no candidate.
#include "engine/detect/frame/recognizer_families.h"

namespace dlib
{
#define MVT_EMPTY_FAMILY(name) \
    void name(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&) {}

    MVT_EMPTY_FAMILY(scan_labelled_fields)
    MVT_EMPTY_FAMILY(scan_text_tables)
    MVT_EMPTY_FAMILY(find_remembered_values)
    MVT_EMPTY_FAMILY(find_reference_codes)
    MVT_EMPTY_FAMILY(find_professional_registrations)
    MVT_EMPTY_FAMILY(find_dated_references)
    MVT_EMPTY_FAMILY(find_usernames)

#undef MVT_EMPTY_FAMILY

    void find_value_of_kind(const pii_detector&, const rule_pass_text&, std::uint64_t, std::uint64_t, std::int32_t,
                            std::vector<rule_span>&)
    {
    }
}
