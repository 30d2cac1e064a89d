// Merges and final passes not written yet: none changes the accepted spans.
#include "engine/detect/frame/detector_seams.h"

namespace dlib
{
    void finish_name_and_address_spans(const pii_detector&, const rule_pass_text&, interval_set&,
                                       std::vector<rule_span>&)
    {
    }

    void add_model_spans(const pii_detector&, std::string_view, const decoded_text&, const std::vector<pii_span>&,
                         double, bool, std::vector<rule_span>&)
    {
    }
}
