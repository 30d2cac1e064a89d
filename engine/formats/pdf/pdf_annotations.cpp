#include "engine/formats/pdf/pdf_annotations.h"

#include "engine/formats/pdf/pdf_reader.h"

namespace dlib::pdf_impl
{
    void draw_annotations(pdf_reader& reader, content_interpreter&, const object& page_dictionary, page_record& page,
                          const object*)
    {
        const object* annots = reader.lookup(page_dictionary, "Annots");
        if (!annots || !annots->is_array()) return;
        for (const object& item : annots->items)
            if (reader.resolve(item, 1).is_dictionary()) ++page.annotations;
    }
}
