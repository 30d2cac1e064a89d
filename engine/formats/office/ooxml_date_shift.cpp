#include "engine/formats/office/ooxml_date_shift.h"

namespace dlib
{
    // Dates stored as values are not moved yet: every text is left as it is.
    bool shift_iso_date_text(std::string&, std::int32_t)
    {
        return false;
    }
}
