// The engine's exception classes. Each names the area of a failure and carries
// an English message that begins with the raising function or component.
#pragma once

#include <dlib/error.h>

#include <string>

namespace dlib
{
#define MVT_ENGINE_ERROR(name)                                          \
    class name : public error                                           \
    {                                                                   \
    public:                                                             \
        explicit name(const std::string& message) : error(message) {} \
        name(const name&) = default;                                    \
        ~name() noexcept override;                                      \
    };

    MVT_ENGINE_ERROR(crypto_error)
    MVT_ENGINE_ERROR(deflate_error)
    MVT_ENGINE_ERROR(zip_error)
    MVT_ENGINE_ERROR(xml_error)
    MVT_ENGINE_ERROR(pdf_error)

#undef MVT_ENGINE_ERROR
}
