// The inside of the engine object, shared by the operations and the drivers
// they call.
#pragma once

#include "engine/interface/detector_options.h"
#include "engine/interface/document_report.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_models.h"
#include "engine/pseudonymize/pseudonymizer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    class pii_detector;
}

namespace morvantel
{
    // The options of one document call.
    struct call_options
    {
        bool tags = true;            // values become tags, else substitutes
        resolver_function resolver;  // from the request's substitutions; may be empty
        std::vector<imposed_column> columns;  // the engine's columns when the call began
        bool ascii_windows_1252 = false;      // restore: ASCII originals written as Windows-1252
    };

    class engine::impl
    {
    public:
        impl() = default;
        ~impl();
        impl(const impl&) = delete;
        impl& operator=(const impl&) = delete;

        std::unique_ptr<dlib::pseudonymizer> pseudonymizer;
        detector_options detector_defaults;
        std::shared_ptr<const dlib::pii_sequence_tagger> tagger;
        std::shared_ptr<const dlib::pii_span_recognizer> span_model;
        std::array<unsigned char, 32> picture_key{};  // names pictures; wiped on destruction

        // Guards the two lists below and nothing else; held only to copy or
        // swap one of them.
        mutable std::mutex mutex;
        std::vector<imposed_term> imposed_terms;
        std::vector<imposed_column> imposed_columns;

        // detector_defaults with the imposed terms as they are now.
        detector_options make_detector_options() const;
        std::vector<imposed_column> copy_imposed_columns() const;

        void set_terms(const std::vector<validated_term>& terms);
        void set_columns(const std::vector<validated_column>& columns);

        // A resolver calling the given one; empty when it is empty.
        static resolver_function resolver_of(const resolver_function& resolver);

        // The machinery the operations call.
        void process_file(std::string_view input, const std::string& name,
                          const picture_function& picture, bool restore,
                          const resolver_function& resolver, std::uint64_t& budget,
                          const call_options& options, engine_result& result) const;
        std::string anonymize_name(std::string_view base_name, const resolver_function& resolver,
                                   std::vector<substitution>& substitutions,
                                   document_report& report) const;
        std::string restore_name(std::string_view base_name, const resolver_function& resolver,
                                 document_report& report) const;
        std::string anonymize_text_run(const detector_options& options, std::string_view text,
                                       bool tags, document_report& report) const;
        std::string restore_text_document(const detector_options& options, std::string_view text,
                                          const resolver_function& substitutes,
                                          document_report& report) const;
        json detect(const detector_options& options, std::string_view text) const;
        std::string extract(std::string_view archive, const std::string& name,
                            const std::string& entry, std::uint64_t& budget) const;
        json text_tags_to_json(std::string_view output, const resolver_function& substitutes) const;
        // The protected form of a picture's description; second, when given,
        // is the detector that has read the whole document.
        std::string protect_text(std::string_view description, const dlib::pii_detector* second,
                                 document_report& report, const call_options& options) const;
        json restorations_to_json(std::string_view input, std::string_view restored,
                                  const resolver_function& substitutes) const;
    };
}
