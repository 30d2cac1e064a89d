// The identifier and tax-code families of the rule pass: the scans' proposals
// become ID candidates of the pass.
#include "engine/detect/identifiers/identifier_recognizer.h"
#include "engine/detect/contact/text_marks.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/identifiers/tax_code_recognizer.h"
#include "engine/interface/entity_kind.h"

namespace dlib
{
    namespace
    {
        void add_identifiers(const pii_detector& detector, const std::vector<identifier_candidate>& found,
                             std::vector<rule_span>& candidates)
        {
            for (const identifier_candidate& c : found)
                detector.add_candidate(candidates, c.begin, c.end, KIND_ID, c.score, c.bonus, false);
        }
    }

    void find_identifiers(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
    {
        if (!detector.is_enabled(KIND_ID))
            return;
        // The code points narrowed with the marks, which are those of the
        // pass's text.
        const unsigned char* const narrowed =
            pass.marks != nullptr && !pass.marks->narrowed.empty() ? pass.marks->narrowed.data() : nullptr;
        add_identifiers(detector, scan_identifiers(pass.decoded, narrowed), candidates);
    }

    void find_tax_codes(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& candidates)
    {
        if (!detector.is_enabled(KIND_ID))
            return;
        add_identifiers(detector, scan_tax_codes(pass.decoded, pass.marks != nullptr ? &pass.marks->digits : nullptr),
                        candidates);
    }
}
