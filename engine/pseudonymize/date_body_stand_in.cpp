// Stand-in for the date shift until it is built: no DATE value gets a
// shifted body or substitute, so DATE values get opaque tags, and no DATE
// body other than an opaque one restores. Remove this file when the date
// shift defines these members.
#include "engine/pseudonymize/pseudonymizer.h"

namespace dlib
{
    bool pseudonymizer::date_body(std::string_view, std::string&) const { return false; }
    bool pseudonymizer::restore_date_body(std::string_view, std::string&) const { return false; }
    bool pseudonymizer::shift_date(std::string_view, std::string&) const { return false; }
}
