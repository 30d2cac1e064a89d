// Pictures: a picture file becomes a short text document holding its
// placeholder, and every picture found in a document is named by its keyed
// identifier and described through the host.
#include "engine/interface/engine_impl.h"
#include "engine/interface/file_classification.h"
#include "engine/interface/pictures.h"
#include "engine/interface/text_checks.h"
#include "engine/pseudonymize/crypto/sha256.h"

#include <algorithm>

namespace morvantel
{
    std::string engine::impl::describe_picture(std::string_view bytes, const std::string& media_type,
                                               const std::string& name, const picture_function& picture,
                                               std::vector<std::string>& identifiers,
                                               const dlib::pii_detector* context, document_report& report,
                                               const call_options& options, described_pictures* described) const
    {
        // The identifier is made from the engine's picture key and the hash of the bytes, not from
        // the name. The same picture under two names therefore gets one identifier within an
        // engine.
        const std::string sha256 = to_hex(dlib::sha256_digest(bytes));
        picture_found found;
        found.identifier = picture_identifier(
            std::string_view(reinterpret_cast<const char*>(picture_key.data()), picture_key.size()), sha256);
        found.sha256 = sha256;
        found.media_type = media_type;
        found.name = name;
        found.bytes = bytes;
        // Each identifier is listed once, in the order of first appearance. A repeated picture is
        // still described again below, so the host's callback may run more than once for it.
        if (std::find(identifiers.begin(), identifiers.end(), found.identifier) == identifiers.end())
            identifiers.push_back(found.identifier);

        const std::string description = picture ? picture(found) : std::string();
        std::vector<detected_span> spans;
        // The host's description is free text and may hold the very data to be protected, so it
        // goes through protect_text before it enters the placeholder. Without a callback it is
        // simply empty.
        const std::string protected_description = protect_text(description, context, report, options, &spans);
        // The spans are filed under the hash, so a later picture with the same bytes replaces the
        // earlier entry.
        if (described != nullptr)
            (*described)[sha256] = std::move(spans);
        return picture_placeholder(found.identifier, protected_description);
    }

    engine_result engine::impl::picture(std::string_view input, const std::string& name,
                                        const picture_function& picture, const resolver_function& resolver,
                                        const call_options& options) const
    {
        document_report report;
        std::vector<std::string> identifiers;
        const std::string_view base = file_name_of_path(name);
        engine_result result;
        // A picture file has no document around it, so there is no detector for context and no map
        // of described pictures to fill.
        result.output = describe_picture(input, picture_kind(input), std::string(base), picture, identifiers,
                                         nullptr, report, options, nullptr);
        result.output += "\r\n";
        // This copy must come before the name is protected, because anonymize_name is given the
        // same list for the name's substitutions and a later assignment would overwrite them.
        result.substitutions = report.substitutions;
        // Only the base name is protected here; the directory part is put back as it was. The old
        // extension stays in front of the new one, so an unchanged "a.png" becomes "a.png.txt".
        result.name = std::string(directory_of_path(name)) +
                      anonymize_name(base, resolver, result.substitutions, report) + ".txt";
        result.kind = "image";
        // Taken after anonymize_name, which writes to the same report, so that the JSON covers the
        // name as well as the description.
        result.report = report.to_json();
        result.pictures = std::move(identifiers);
        return result;
    }
}
