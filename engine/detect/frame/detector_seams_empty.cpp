// Merges and final passes not written yet: none changes the accepted spans.
#include "engine/detect/frame/detector_seams.h"

namespace dlib
{
    void finish_name_and_address_spans(const pii_detector&, const rule_pass_text&, interval_set&,
                                       std::vector<rule_span>&)
    {
    }
}
