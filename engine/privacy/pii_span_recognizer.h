// The span recognizer: the one span model ("tiny" or "small") a stream holds.
#pragma once

#include "engine/detect/frame/pii_span.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace dlib
{
    template <long E, long B, long H>
    class pii_span_model;

    // "tiny", "small" or "" for the span model a stream holds; the stream's
    // position is the same afterwards.
    std::string pii_span_model_size(std::istream& in);

    class pii_span_recognizer
    {
    public:
        // Reads the one span model of the stream; raises
        // dlib::serialization_error when it holds none.
        explicit pii_span_recognizer(std::istream& in);
        ~pii_span_recognizer();

        const std::string& size_name() const noexcept { return size; }
        bool has_model() const noexcept { return tiny || small; }

        std::vector<pii_span> find(const std::string& text) const;
        // Gives back the buffers the model keeps between finds.
        void release_idle_buffers() const;

    private:
        std::string size;
        std::shared_ptr<pii_span_model<64, 2, 2>> tiny;
        std::shared_ptr<pii_span_model<128, 4, 4>> small;
    };
}
