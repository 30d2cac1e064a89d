// The record with which one document, text or name is processed: it lends
// the engine's pseudonymizer and the operation's detector to the driver that
// works on the content and carries the settings of the call the drivers need.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/formats/archive/zip_reader.h"
#include "engine/formats/text/document_format.h"
#include "engine/interface/document_image.h"
#include "engine/interface/document_report.h"
#include "engine/interface/engine_result.h"
#include "engine/interface/imposed_lists.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dlib
{
    class pseudonymizer;
}

class written_tag_memo;

class document_job
{
public:
    // The text that stands for a picture of the document.
    using picture_callable = std::function<std::string(const dlib::document_image& image)>;
    // The byte ranges of a text to remove when restoring.
    using removal_finder_function =
        std::function<std::vector<std::pair<std::uint64_t, std::uint64_t>>(std::string_view text,
                                                                          document_report& report)>;

    // Both are borrowed for the life of the job; the detector may be absent
    // when the job only restores.
    document_job(const dlib::pseudonymizer& pseudonymizer, dlib::pii_detector* detector);

    const dlib::pseudonymizer& pseudonymizer;
    dlib::pii_detector* detector;
    std::string name;        // the document's file name without folders
    bool first_job = true;   // handed to the PDF driver
    picture_callable picture;  // empty when pictures are not described
    dlib::zip_limits zip_limits;
    bool filter_removed_parts = false;
    morvantel::resolver_function resolver;  // of the call (the host's records); may be empty
    bool write_substitutes = false;         // values get substitutes instead of tags
    // Called by protect_text_run once its learning pass is over, before the
    // output grows: gives back what that pass alone needed; may be empty.
    std::function<void()> after_learning;
    morvantel::resolver_function substitution_resolver;  // of the request's substitution list
    removal_finder_function removal_finder;              // set when restoring documents
    std::vector<imposed_column> imposed_columns;
    std::vector<std::string> imposed_column_names;  // fold_text of each name, same order
    bool ascii_windows_1252 = false;  // restoring: ASCII input may come back as Windows-1252

    // Keeps each column with a kind whose folded name is not empty and not
    // taken by an earlier column.
    void set_imposed_columns(const std::vector<imposed_column>& columns);

    // The document driver: decodes text formats, hands the content to the
    // driver of its format and encodes the result back; fills the report's
    // operation, key fingerprint, format and encoding.
    std::string process(std::string_view data, dlib::document_format format, document_report& report,
                        bool restore);

    // One text run protected (detection, then tags or substitutes) or
    // restored (tags, then the known substitutes of the substitution list),
    // counted in the report.
    std::string anonymize_text_run(std::string_view text, document_report& report, bool restore);
    // The protection of anonymize_text_run appended to out (a std::string
    // or a morvantel::engine_bytes); written tags are placed in out.
    template <typename Out>
    void protect_text_run(std::string_view text, document_report& report, Out& out);

    // The spans replaced by tags or, when writing substitutes, by substitutes
    // recorded in the report.
    std::string replace_spans(std::string_view text, const std::vector<detected_span>& spans,
                              document_report& report) const;
    // The same appended to out, which must be empty: a substitute's word
    // boundaries are read in what out holds, and written tags are placed in
    // it. Tags are written through memo when given (see written_tag_memo).
    void append_replaced_spans(std::string_view text, const std::vector<detected_span>& spans,
                               document_report& report, std::string& out,
                               written_tag_memo* memo = nullptr) const;

    // A file or folder name with its values replaced by substitutes,
    // recorded in the report with the text flag false.
    std::string protect_short_text(std::string_view text, document_report& report) const;
};

// The known substitutes of the job's substitution list put back, counted as
// substitutes restored.
std::string restore_known_substitutes(const document_job& job, std::string_view text, document_report& report);
