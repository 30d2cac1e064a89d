// The element rules of the Office part walk and the gathering of the part
// families other than Word and PowerPoint paragraphs (spreadsheet strings,
// comments, document properties, generic parts). None is applied in this
// build: no element is taken out and those families gather nothing, so
// their parts are written back as they were read.
#include "engine/formats/office/ooxml_anonymizer.h"
#include "engine/formats/office/ooxml_part_walk.h"

namespace dlib
{
    bool ooxml_anonymizer::apply_element_rules(ooxml_part&, ooxml_walk_state&, std::size_t,
                                               const std::vector<std::int64_t>&, const std::string&,
                                               std::string_view, std::size_t&)
    {
        return false;
    }

    bool ooxml_anonymizer::gather_family_values(ooxml_part&, ooxml_walk_state&, std::size_t,
                                                const std::vector<std::int64_t>&, const std::string&,
                                                std::string_view, std::size_t&)
    {
        return false;
    }

    void ooxml_anonymizer::close_family_element(ooxml_part&, ooxml_walk_state&, const std::string&, std::string_view)
    {
    }

    void ooxml_anonymizer::gather_family_text(ooxml_part&, ooxml_walk_state&, std::size_t,
                                              const std::vector<std::int64_t>&)
    {
    }
}
