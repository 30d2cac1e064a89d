// The PDF anonymizer: the record the document driver fills from its job
// for one call, and the protection of what the document walk read: the
// page text units (values replaced by tags or substitutes, or given back,
// and the replacements cut at the layout runs they cross) and the values
// of the document information dictionary.
#pragma once

#include "engine/formats/pdf/pdf_document_walk.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_page_text.h"

#include "engine/interface/document_image.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class document_job;
struct document_report;

namespace dlib
{
    namespace pdf_impl
    {
        // One replacement in the text of one laid-out run; the second and
        // later pieces of one replacement have an empty text, so that the
        // replacement stands once, at its first piece.
        struct text_edit
        {
            std::uint64_t page = 0;
            std::uint64_t run = 0;
            std::uint64_t start = 0;
            std::uint64_t end = 0;
            std::string text;
        };

        // The document information values to write: (key, UTF-8 value).
        using info_edits = std::vector<std::pair<std::string, std::string>>;

        // The text-only reconstruction: every laid-out run drawn in Helvetica
        // at its place, the catalog marked /DlibPrivacy true. count (or
        // nullptr) receives the characters written as '?'. Throws
        // dlib::pdf_error "write_pdf_text(): page count mismatch".
        void write_pdf_text(std::string& output, const walk_result& walk, const std::vector<std::vector<layout_run>>& runs,
                            std::uint64_t* count, const info_edits& info);

        // True for the keys whose values stay in the protected document:
        // Title, Author, Subject, Keywords, Creator (exact bytes).
        bool is_info_key_personal(std::string_view key);
    }

    class pdf_anonymizer
    {
    public:
        // Without a job: restores nothing and detects nothing (for the page
        // text alone).
        pdf_anonymizer() = default;
        // Borrows the job (pseudonymizer, detector, resolvers, the
        // substitutes switch, the placeholder finder) and the report.
        pdf_anonymizer(document_job& job, document_report& report, bool restore);

        // Protects, or restores, the PDF input into output (a complete PDF
        // file, or the input itself when a restore finds nothing to give
        // back). Failures arrive as dlib::pdf_error.
        void anonymize(std::string& output, const std::string& input, bool restoring);

        bool has_detector() const;

        // Adds the unit's edits to text_edits and its counts to the report.
        // Failures of the detector and the pseudonymizer pass through.
        void process_unit(const pdf_impl::page_text_unit& unit);

        // The information values to write, protected or restored, and
        // whether one of them changed.
        std::pair<pdf_impl::info_edits, bool> process_information(const pdf_impl::walk_result& walk);

        // The job's picture describer with its answers protected like any
        // text of the page, so that a description brings no value in clear
        // into the output; empty when restoring or without a describer.
        std::function<std::string(const dlib::document_image&)> picture_function() const;

        document_job* job = nullptr;
        document_report* report = nullptr;
        bool layout_option = true;
        bool information_flag = true;
        bool substitutes_flag = false;
        bool restore = false;
        bool keep_layout = false;
        // The document-wide caps on text runs and written objects.
        pdf_impl::limits::document_caps caps;
        std::vector<pdf_impl::text_edit> text_edits;
    };
}
