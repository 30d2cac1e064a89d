#include "engine/interface/engine_dispatch.h"

#include "engine/interface/text_operations.h"

#include <stdexcept>

namespace morvantel
{
    namespace
    {
        std::string string_member(const json& request, const char* name, const char* fallback)
        {
            const json& member = request.member(name);
            return member.is_string() ? member.text : std::string(fallback);
        }

        // The members every result of a name or text operation begins with.
        json named_result(const std::string& name, const char* kind, json report)
        {
            json result = json::empty_object();
            result["name"] = json(name);
            result["kind"] = json(kind);
            result["report"] = std::move(report);
            result["pictures"] = json::empty_array();
            return result;
        }

        // About the size of the "tags" list as JSON text, reserved at once
        // rather than grown: an element per value written, each holding two
        // offsets and a kind name; the list is empty past its most elements.
        std::size_t tags_text_size(std::size_t output_size, std::size_t values)
        {
            std::size_t digits = 1;
            for (std::size_t n = output_size; n >= 10; n /= 10)
                ++digits;
            const std::size_t element = 40 + 2 * digits;
            return (values > text_list_max_elements ? 0 : values) * element;
        }
    }

    engine_request decode_request(const json& request)
    {
        engine_request decoded;
        decoded.operation = string_member(request, "operation", "");
        decoded.name = string_member(request, "name", "document");
        const json& tags = request.member("tags");
        decoded.tags = tags.is_boolean() ? tags.flag : true;
        decoded.substitutions = parse_substitutions(request.member("substitutions"));
        if (decoded.operation == "restore")
            decoded.ascii_encoding = string_member(request, "ascii_encoding", "");
        else if (decoded.operation == "extract")
            decoded.entry = string_member(request, "entry", "");
        return decoded;
    }

    std::string last_entry_level(std::string_view entry)
    {
        const std::size_t cut = entry.find_last_of("!/");
        return std::string(cut == std::string_view::npos ? entry : entry.substr(cut + 1));
    }

    dispatch_outcome dispatch_request(const engine& engine, const engine_request& request,
                                      std::string_view input, const picture_function& picture,
                                      const resolver_function& resolver)
    {
        const std::string& op = request.operation;
        dispatch_outcome outcome;
        if (op == "anonymize" || op == "restore") {
            engine_result result =
                op == "anonymize"
                    ? engine.anonymize(input, request.name, picture, resolver, request.tags,
                                       request.substitutions)
                    : engine.restore(input, request.name, resolver, request.substitutions,
                                     request.ascii_encoding == "windows-1252");
            outcome.result = engine_result_to_json(result);
            outcome.output = std::move(result.output);
        } else if (op == "anonymize_name") {
            json report;
            std::vector<substitution> substitutions;
            outcome.output = engine.anonymize_name(input, resolver, substitutions, report);
            outcome.result = named_result(outcome.output, "name", std::move(report));
            outcome.result["substitutions"] = substitutions_to_json(substitutions);
        } else if (op == "restore_name") {
            json report;
            outcome.output = engine.restore_name(input, resolver, report);
            outcome.result = named_result(outcome.output, "name", std::move(report));
            outcome.result["substitutions"] = json::empty_array();
        } else if (op == "anonymize_text") {
            json report;
            substitution_records substitutions;
            std::vector<dlib::written_tag> written;
            outcome.output_bytes = engine.anonymize_text(input, request.tags, report, substitutions, &written);
            // The lists, one element per value, are written as text after
            // the members before them: as long as the text, they would take
            // many times its size as JSON values.
            std::string text = named_result(request.name, "text", std::move(report)).dump();
            text.pop_back();  // the object's closing brace
            text.reserve(text.size() + 64 +
                         tags_text_size(outcome.output_bytes.size(), written.size() + substitutions.size()));
            text.append(",\"tags\":");
            engine.write_text_tags(text, outcome.output_bytes.view(), substitutions, &written);
            std::vector<dlib::written_tag>().swap(written);
            if (!request.tags) {
                // The search for the places of the "tags" list freed its
                // memory: its pages go back before the largest block grows.
                give_back_free_pages();
                // The substitutions become the result text in their own
                // block, written over their records.
                text.append(",\"substitutions\":");
                outcome.result_bytes = substitutions.take_as_json(text, "}");
            } else {
                text.push_back('}');
                outcome.result_text = std::move(text);
            }
        } else if (op == "restore_text") {
            json report;
            dlib::tag_reading reading;
            outcome.output = engine.restore_text(input, request.substitutions, report, &reading);
            outcome.result = named_result(request.name, "text", std::move(report));
            outcome.result["restored"] =
                engine.restorations_to_json(input, outcome.output, request.substitutions, &reading);
        } else if (op == "detect") {
            // The list is written as text, as "anonymize_text" writes its
            // lists: one element per span, with the span's text.
            std::string text = "{\"spans\":";
            engine.write_detect(text, input);
            text.push_back('}');
            outcome.result_text = std::move(text);
        } else if (op == "extract") {
            outcome.output = engine.extract(input, request.name, request.entry);
            outcome.result = named_result(last_entry_level(request.entry), "entry",
                                          json::empty_object());
        } else {
            throw std::runtime_error("unknown operation: " + op);
        }
        return outcome;
    }
}
