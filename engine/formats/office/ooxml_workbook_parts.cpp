// The workbook's shared strings, date styles, the kinds of columns and
// table labels, and the cells of worksheets. Not read in this build: cells
// keep their values and no column or label lends its kind to a paragraph.
#include "engine/formats/office/ooxml_anonymizer.h"

namespace dlib
{
    void ooxml_anonymizer::read_workbook_parts()
    {
        shared_strings.clear();
        shared_string_kinds.clear();
        date_styles.clear();
    }

    void ooxml_anonymizer::find_column_kinds(std::vector<ooxml_part>&) {}

    void ooxml_anonymizer::find_table_labels(std::vector<ooxml_part>&) {}

    void ooxml_anonymizer::rewrite_sheet_cells(ooxml_part&) {}
}
