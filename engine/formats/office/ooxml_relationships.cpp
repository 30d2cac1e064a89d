// The targets of relationships (external links, paths) and the parts they
// lead to. Not rewritten in this build: relationship parts keep their text.
#include "engine/formats/office/ooxml_anonymizer.h"

namespace dlib
{
    void ooxml_anonymizer::anonymize_relationships(std::vector<ooxml_part>&) {}
}
