// A rewriter built on the bytes of a test document, with its counters;
// the bytes live as long as the rewriter that borrows them.
#pragma once

#include "engine/formats/pdf/pdf_rewriter.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pdf_test
{
    struct rewriter_on
    {
        std::string bytes;
        dlib::pdf_impl::rewrite_counters counters;
        std::unique_ptr<dlib::pdf_impl::pdf_rewriter> rewriter;

        explicit rewriter_on(std::string b, const std::vector<dlib::pdf_impl::text_edit>& edits = {},
                             const dlib::pdf_impl::pdf_rewriter::picture_function& pictures = {})
            : bytes(std::move(b))
        {
            rewriter = std::make_unique<dlib::pdf_impl::pdf_rewriter>(bytes, edits, &counters, pictures,
                                                                      dlib::pdf_impl::info_edits{});
        }
    };
}
