// The engine object behind an mvt_engine handle: built from the
// installation's 32-byte key and two options, it owns the pseudonymizer, the
// template of every detector, the shared learned models, the picture key and
// the imposed terms and columns, and runs the eight operations.
#pragma once

#include "engine/interface/engine_buffers.h"
#include "engine/interface/engine_result.h"
#include "engine/interface/imposed_lists.h"
#include "engine/pseudonymize/tag_finder.h"
#include "foundation/json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    struct engine_options
    {
        std::string date_order = "dmy";  // exactly "mdy" reads ambiguous dates month first
        std::string context = "default"; // joins the salt of every subkey
    };

    // min(max(64 × input size, 16 MiB), 2 GiB): the bytes one document call
    // may read and write.
    std::uint64_t size_budget(std::uint64_t input_size) noexcept;

    // A resolver answering from a request's substitutions; empty when the list
    // yields no pair.
    resolver_function resolver_of_list(const std::vector<substitution>& substitutions);

    class engine
    {
    public:
        class impl;

        // Raises std::runtime_error "the key of the engine must have 32 bytes"
        // or "the models of the engine cannot be read: " and the cause.
        engine(std::string_view key, const engine_options& options);
        ~engine();
        engine(const engine&) = delete;
        engine& operator=(const engine&) = delete;

        engine_result anonymize(std::string_view input, const std::string& name,
                                const picture_function& picture, const resolver_function& resolver,
                                bool tags, const std::vector<substitution>& substitutions) const;
        engine_result restore(std::string_view input, const std::string& name,
                              const resolver_function& resolver,
                              const std::vector<substitution>& substitutions,
                              bool ascii_windows_1252) const;
        std::string anonymize_name(std::string_view name, const resolver_function& resolver,
                                   std::vector<substitution>& substitutions, json& report) const;
        std::string restore_name(std::string_view name, const resolver_function& resolver,
                                 json& report) const;
        // written, when given, receives the tags written with their places
        // in the returned text, for text_tags_to_json.
        engine_bytes anonymize_text(std::string_view text, bool tags, json& report,
                                    std::vector<substitution>& substitutions,
                                    std::vector<dlib::written_tag>* written = nullptr) const;
        // The same with the substitutes written appended to substitutions.
        engine_bytes anonymize_text(std::string_view text, bool tags, json& report,
                                    substitution_records& substitutions,
                                    std::vector<dlib::written_tag>* written = nullptr) const;
        // reading, when given, receives the tags read in text, for
        // restorations_to_json.
        std::string restore_text(std::string_view text, const std::vector<substitution>& substitutions,
                                 json& report, dlib::tag_reading* reading = nullptr) const;
        // The "spans" list, and the same list appended to out as the JSON
        // text detect(text).dump() gives, without building it.
        json detect(std::string_view text) const;
        void write_detect(std::string& out, std::string_view text) const;
        std::string extract(std::string_view archive, const std::string& name,
                            const std::string& entry) const;

        // The "tags" list of "anonymize_text" and the "restored" list of
        // "restore_text". written lists the tags anonymize_text wrote into
        // the output, which are then listed without being deciphered again.
        json text_tags_to_json(std::string_view output,
                               const std::vector<substitution>& substitutions,
                               const std::vector<dlib::written_tag>* written = nullptr) const;
        // reading is what restore_text read in the same input: its tags
        // are then listed without walking the input again.
        json restorations_to_json(std::string_view input, std::string_view restored,
                                  const std::vector<substitution>& substitutions,
                                  const dlib::tag_reading* reading = nullptr) const;
        // The "tags" list of an "anonymize_text" call appended to out as the
        // JSON text text_tags_to_json(...).dump() gives, without building
        // it; substitutions are the pairs that call wrote (its own tags,
        // which are not deciphered again).
        void write_text_tags(std::string& out, std::string_view output,
                             const std::vector<substitution>& substitutions,
                             const std::vector<dlib::written_tag>* written) const;
        void write_text_tags(std::string& out, std::string_view output, const substitution_records& substitutions,
                             const std::vector<dlib::written_tag>* written) const;

        // 12 lower-case hexadecimal characters of the key and context.
        std::string key_fingerprint() const;

        void set_terms(const std::vector<validated_term>& terms);
        void set_columns(const std::vector<validated_column>& columns);

        impl& implementation() const noexcept { return *impl_; }

    private:
        std::shared_ptr<impl> impl_;
    };
}
