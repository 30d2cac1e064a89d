/*
 * Builds the success and failure outcomes for a path, and turns a service answer with an error
 * status into a failure by way of its JSON body.
 */
#include "clients/common/file_outcome.h"

#include "clients/common/service_client.h"
#include "clients/common/text_table.h"
#include "foundation/json.h"
#include "foundation/text_conversion.h"

namespace morvantel
{
    file_outcome file_outcome::failure(const std::string& name, const std::u16string& reason, const std::string& code)
    {
        file_outcome outcome;
        outcome.name = name;
        outcome.error = to_utf8(reason);
        outcome.code = code;
        // The sentence uses the UTF-8 reason just stored in error, so both carry the same wording.
        outcome.text = lookup_text_filled("shell_failed", {{"f", name}, {"e", outcome.error}});
        return outcome;
    }

    file_outcome file_outcome::success(const std::u16string& text, const std::string& name)
    {
        file_outcome outcome;
        outcome.ok = true;
        outcome.text = text;
        outcome.name = name;
        return outcome;
    }

    file_outcome error_status_outcome(const std::string& name, const file_response& response)
    {
        const json body = json::parse_or_null(response.body);
        // The status text, such as "status 502", goes along as the fallback for service_error.
        const json error = service_error(body, "status " + std::to_string(response.status));
        // A code that is absent or not a string becomes empty.
        const std::string code = body.member("code").is_string() ? body.member("code").text : std::string();
        return file_outcome::failure(name, service_error_text(error), code);
    }
}
