/*
 * Sends one file's bytes to the service to be anonymized and puts the result on disk. process_file
 * hands over bytes it has already read; protect_file first asks whether the service knows their
 * digest, then uploads them, checks the name that comes back and lets write_output place the body.
 * The output's location is reported only after that write, because the report carries the final
 * path. A failure at the upload, status, name or write step returns at once with its own outcome.
 */
#include "clients/command/shell_session.h"

#include "clients/common/output_names.h"
#include "clients/common/text_table.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        std::string sha256_hex(const std::string& bytes)
        {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
            static const char hex[] = "0123456789abcdef";
            std::string text;
            // Each byte gives two lowercase digits, high half first: 0xAF becomes "a" from 10 and
            // "f" from 15. A SHA-256 digest of 32 bytes thus gives 64 characters.
            for (unsigned int i = 0; i < length; ++i) {
                text += hex[digest[i] >> 4];
                text += hex[digest[i] & 15];
            }
            return text;
        }

        // A signed decimal number: leading blanks and a sign, digits up to
        // the first other byte, 0 when there are none.
        std::int64_t decimal_of(const std::string& text)
        {
            std::size_t i = 0;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            bool negative = false;
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
                negative = text[i++] == '-';
            std::int64_t value = 0;
            for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                // Tested before the multiplication, since signed overflow is undefined. With
                // 922337203685477580 read so far, a next digit 7 passes and gives INT64_MAX, while
                // 8 lowers the limit to 922337203685477579 and the result is 0.
                if (value > (INT64_MAX - (text[i] - '0')) / 10)
                    return 0;
                value = value * 10 + (text[i] - '0');
            }
            return negative ? -value : value;
        }

    }

    file_outcome protect_file(shell_session& state, const std::string& path, const std::string& name,
                              const std::string& bytes, const std::string& output_folder)
    {
        const std::string digest = sha256_hex(bytes);
        json lookup;
        std::string error;
        // A failed lookup does not end the work: only an answer whose "exact" is a boolean and
        // true stops here, and anything else goes on to the upload.
        if (state.client.get("/v1/lookup?sha256=" + digest, lookup, error, lookup_timeout) &&
            lookup.member("exact").is_boolean() && lookup.member("exact").flag) {
            file_outcome already = file_outcome::failure(name, lookup_text_filled("shell_already", {{"f", name}}), "");
            already.already = true;
            return already;
        }

        file_response response;
        const std::string target = "/v1/anonymize?source=shell&tags=" + std::string(state.tags ? "true" : "false") +
                                   "&name=" + percent_encode(name);
        if (!state.client.post_file(target, bytes, response, error, file_timeout))
            return file_outcome::failure(name, service_error_text(service_error(json(), error)), "");
        if (response.status != 200)
            return error_status_outcome(name, response);

        std::string new_name = response_header(response, "x-morvantel-name");
        if (new_name.empty())
            new_name = name;
        const std::int64_t record = decimal_of(response_header(response, "x-morvantel-record"));
        const json report = json::parse_or_null(response_header(response, "x-morvantel-report"));
        // Held at 0 or more, so that the casts to std::uint64_t below cannot turn a total of -1
        // into a huge count.
        const std::int64_t total = std::max<std::int64_t>(report.member("total").integer_or(0), 0);
        // The service's name becomes a file name: one component only.
        if (!is_single_name(new_name))
            return file_outcome::failure(
                name, lookup_text_filled("shell_cannot_write", {{"f", name}, {"e", "the service gave no single name"}}),
                "");

        // An output folder rules out both working in place and the suffix: the file then goes
        // there under new_name, even when copy is set.
        const bool in_place = output_folder.empty() && !state.copy;
        const std::string output_name =
            output_folder.empty() && state.copy ? suffixed_name(name, new_name, lookup_text("suffix_anonymized")) : new_name;
        std::string output;
        // The file itself is overwritten only when its name stays the same. output receives the
        // path really written, which can differ from output_name when that name is taken.
        if (std::optional<file_outcome> failed =
                write_output(state, path, name, response.body, in_place, in_place && new_name == name,
                             output_folder.empty() ? parent_folder(path) : output_folder, output_name, output))
            return std::move(*failed);

        // A header without digits or with an overflowing number gives 0, and no location is sent.
        // The answer and any error are ignored: the file is already written, so its outcome
        // stands.
        if (record > 0) {
            json location = json::empty_object();
            location["object_id"] = file_object_id(output);
            location["path"] = output;
            json ignored;
            state.client.send_json("POST", "/v1/records/" + std::to_string(record) + "/location", location, ignored,
                                   error, location_timeout);
        }
        const bool copy_placement = !in_place;
        const char* key = copy_placement ? (state.tags ? "shell_protected_copy" : "shell_protected_copy_untagged")
                                         : (state.tags ? "shell_protected" : "shell_protected_untagged");
        const std::string display = leaf_name(output);
        file_outcome outcome =
            file_outcome::success(lookup_text_count(key, static_cast<std::uint64_t>(total), {{"f", display}}), display);
        outcome.values = static_cast<std::uint64_t>(total);
        return outcome;
    }
}
