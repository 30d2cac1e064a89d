#include "engine/formats/pdf/pdf_document_parts.h"

namespace dlib::pdf_impl
{
    void collect_document_parts(pdf_reader&, const object&, std::vector<std::string>&, std::vector<info_entry>&)
    {
    }
}
