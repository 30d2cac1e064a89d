// The names of worksheets and the formulas that refer to them. Not renamed
// in this build: sheet names and formulas keep their text.
#include "engine/formats/office/ooxml_anonymizer.h"

namespace dlib
{
    void ooxml_anonymizer::read_sheet_name_markers() {}

    void ooxml_anonymizer::rename_sheets(std::vector<ooxml_part>&) {}

    void ooxml_anonymizer::rewrite_sheet_pieces(ooxml_part&) {}
}
