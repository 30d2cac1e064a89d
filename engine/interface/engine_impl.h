// The inside of the engine object, shared by the operations and the drivers
// they call.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/formats/text/document_format.h"
#include "engine/interface/detector_options.h"
#include "engine/interface/document_report.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_models.h"
#include "engine/pseudonymize/pseudonymizer.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class document_job;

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

    // The spans found in each picture's description during a document's
    // first reading, by the picture's hexadecimal SHA-256.
    using described_pictures = std::map<std::string, std::vector<detected_span>>;

    // The protected or restored form of each folder name of one archive, and
    // the folder name that owns each form (compared without ASCII case), so
    // that two folders never merge into one.
    struct folder_names
    {
        std::map<std::string, std::string, std::less<>> cache;
        std::map<std::string, std::string, std::less<>> owners;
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

        // One file of "anonymize" or "restore": classified, then handed to the
        // document, picture or archive road. depth is 0 for a file given to
        // the engine and grows by one per archive level; forced, when given,
        // is the class the archive road already found for a member.
        void process_file(std::string_view input, const std::string& name,
                          const picture_function& picture, bool restore,
                          const resolver_function& resolver, int depth, std::uint64_t& budget,
                          const call_options& options, engine_result& result,
                          const int* forced = nullptr) const;

        // A document: its detector built, read once or, when a picture's
        // description would come out otherwise once the whole document is
        // known, twice.
        engine_result document(std::string_view input, const std::string& name,
                               dlib::document_format format, const picture_function& picture,
                               bool restore, const resolver_function& resolver,
                               std::uint64_t& budget, const call_options& options) const;
        engine_result read_document(std::string_view input, const std::string& name,
                                    dlib::document_format format, const picture_function& picture,
                                    bool restore, const resolver_function& resolver,
                                    std::uint64_t budget, const call_options& options,
                                    dlib::pii_detector& detector,
                                    const dlib::pii_detector* first_pass,
                                    described_pictures* described) const;

        // A picture file turned into a short text document.
        engine_result picture(std::string_view input, const std::string& name,
                              const picture_function& picture, const resolver_function& resolver,
                              const call_options& options) const;
        // The placeholder of one picture, its identifier added to identifiers
        // once; context, when given, also detects in the description.
        std::string describe_picture(std::string_view bytes, const std::string& media_type,
                                     const std::string& name, const picture_function& picture,
                                     std::vector<std::string>& identifiers,
                                     const dlib::pii_detector* context, document_report& report,
                                     const call_options& options,
                                     described_pictures* described) const;

        // A ZIP, TAR or TAR.GZ archive, member by member.
        void process_archive(std::string_view input, const std::string& name,
                             const picture_function& picture, bool restore,
                             const resolver_function& resolver, int depth, std::uint64_t& budget,
                             const call_options& options, engine_result& result) const;
        // The bytes of one member; '!' in the entry path steps into a nested
        // archive.
        std::string extract_entry(std::string_view archive, const std::string& name,
                                  const std::string& entry, std::uint64_t& budget) const;
        // A member path with each folder protected or restored once per
        // archive; the substitutions and reports go to the archive result.
        std::string protect_member_path(std::string_view path, bool restore,
                                        const resolver_function& resolver, folder_names& folders,
                                        engine_result& result) const;

        std::string anonymize_name(std::string_view base_name, const resolver_function& resolver,
                                   std::vector<substitution>& substitutions,
                                   document_report& report) const;
        std::string restore_name(std::string_view base_name, const resolver_function& resolver,
                                 document_report& report) const;
        // The name protected with substitutes, its extension kept; each
        // substitute it wrote is appended to substitutions.
        static std::string protect_name(document_job& job, document_report& report,
                                        std::string_view name,
                                        std::vector<substitution>& substitutions);

        // The engine's learned recognizers given to a detector that protects.
        void attach_models(dlib::pii_detector& detector) const;
        void anonymize_text_run(const detector_options& options, std::string_view text, bool tags,
                                document_report& report, engine_bytes& out) const;
        std::string restore_text_document(const detector_options& options, std::string_view text,
                                          const resolver_function& substitutes,
                                          document_report& report) const;
        // The spans of a whole text for "detect", and them as its JSON
        // list: detect's value, or the same text appended to out.
        std::vector<detected_span> detected_spans(const detector_options& options, std::string_view text) const;
        json detect(const detector_options& options, std::string_view text) const;
        void write_detect(std::string& out, const detector_options& options, std::string_view text) const;
        json text_tags_to_json(std::string_view output, const resolver_function& substitutes,
                               const std::vector<dlib::written_tag>* written = nullptr) const;
        void write_text_tags(std::string& out, std::string_view output, const resolver_function& substitutes,
                             const std::vector<dlib::written_tag>* written) const;
        // The places of the "tags" list: none when the output is no valid
        // UTF-8 or holds more than text_list_max_elements of them.
        std::vector<dlib::tag_match> text_tag_places(std::string_view output, const resolver_function& substitutes,
                                                     const std::vector<dlib::written_tag>* written) const;
        // The protected form of a picture's description; second, when given,
        // is the detector that has read the whole document.
        // spans, when given, receives the spans replaced.
        std::string protect_text(std::string_view description, const dlib::pii_detector* second,
                                 document_report& report, const call_options& options,
                                 std::vector<detected_span>* spans = nullptr) const;
        // The spans protect_text replaces in a description, with the
        // description as it reads them.
        std::vector<detected_span> description_spans(std::string_view description,
                                                     const dlib::pii_detector* second,
                                                     std::string& text) const;
        // tags, when given, are the tags of input already read.
        json restorations_to_json(std::string_view input, std::string_view restored,
                                  const resolver_function& substitutes,
                                  const std::vector<dlib::tag_match>* tags = nullptr) const;
    };
}
