// The attribute values of Office parts that hold personal values (authors,
// initials, embedded object paths, date attributes). None is read in this
// build: every attribute is written back as it was read.
#include "engine/formats/office/ooxml_anonymizer.h"

namespace dlib
{
    void ooxml_anonymizer::gather_attribute_values(ooxml_part&, std::size_t, const std::string&, std::string_view)
    {
    }
}
