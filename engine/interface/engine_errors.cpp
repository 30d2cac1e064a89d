#include "engine/interface/engine_errors.h"

namespace dlib
{
    // Out-of-line destructors give each class one home for its vtable.
    crypto_error::~crypto_error() noexcept = default;
    deflate_error::~deflate_error() noexcept = default;
    zip_error::~zip_error() noexcept = default;
    xml_error::~xml_error() noexcept = default;
    pdf_error::~pdf_error() noexcept = default;
}
