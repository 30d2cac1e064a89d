// A picture found inside a document, as a document driver hands it to the
// picture callable of its job: the bytes, the media type and the picture's
// name within the document.
#pragma once

#include <string>

namespace dlib
{
    struct document_image
    {
        std::string bytes;
        std::string media_type;  // empty when unknown
        std::string name;
    };
}
