#include "engine/interface/engine_result.h"

namespace morvantel
{
    json substitutions_to_json(const std::vector<substitution>& substitutions)
    {
        json list = json::empty_array();
        for (const substitution& s : substitutions) {
            json item = json::empty_object();
            item["substitute"] = json(s.substitute);
            item["tag"] = json(s.tag);
            if (s.text)
                item["text"] = json(true);
            list.push_back(std::move(item));
        }
        return list;
    }

    void write_substitutions_json(std::string& out, const std::vector<substitution>& substitutions)
    {
        out.push_back('[');
        for (std::size_t i = 0; i < substitutions.size(); ++i) {
            const substitution& s = substitutions[i];
            out.append(i == 0 ? "{\"substitute\":" : ",{\"substitute\":");
            write_json_string(out, s.substitute);
            out.append(",\"tag\":");
            write_json_string(out, s.tag);
            out.append(s.text ? ",\"text\":true}" : "}");
        }
        out.push_back(']');
    }

    json engine_result_to_json(const engine_result& result)
    {
        json out = json::empty_object();
        out["name"] = json(result.name);
        out["kind"] = json(result.kind);
        out["report"] = result.report;
        json pictures = json::empty_array();
        for (const std::string& id : result.pictures)
            pictures.push_back(json(id));
        out["pictures"] = std::move(pictures);
        out["substitutions"] = substitutions_to_json(result.substitutions);
        if (!result.entries.empty()) {
            json entries = json::empty_array();
            for (const result_entry& e : result.entries) {
                json item = json::empty_object();
                item["original"] = json(e.original);
                item["name"] = json(e.name);
                item["sha256"] = json(e.sha256);
                item["kind"] = json(e.kind);
                entries.push_back(std::move(item));
            }
            out["entries"] = std::move(entries);
        }
        return out;
    }

    std::vector<substitution> parse_substitutions(const json& member)
    {
        std::vector<substitution> list;
        for (const json& element : member.items()) {
            const json& substitute = element.member("substitute");
            const json& tag = element.member("tag");
            if (substitute.is_string() && tag.is_string() && !substitute.text.empty() &&
                !tag.text.empty())
                list.push_back({substitute.text, tag.text, true});
        }
        return list;
    }
}
