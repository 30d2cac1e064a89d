/*
 * Turns the engine's validation of imposed terms and columns into the service's own types, and
 * those types back into JSON. Both checks take the same path: clear the outputs, let the engine's
 * validator judge the whole list, then copy either the refusal or the items. Validating through
 * the engine's own headers keeps the service from having a second set of rules.
 */
#include "service/core/imposed_terms.h"

#include "engine/interface/imposed_lists.h"
#include "engine/interface/text_case.h"

namespace morvantel
{
    namespace
    {
        std::vector<std::string> copied(const std::vector<std::string_view>& names)
        {
            // Makes owned strings out of the views, so the lists don't depend on the storage
            // behind them.
            return {names.begin(), names.end()};
        }

        template <typename T>
        bool refused(const list_validation<T>& validation, std::string& message, std::string& code,
                     std::int64_t& index)
        {
            // Message, code and index are written only on a refusal; an accepted list leaves them
            // as they were.
            if (validation.accepted) return false;
            message = validation.refusal.message;
            code = validation.refusal.code;
            index = validation.refusal.index;
            return true;
        }
    }

    const std::vector<std::string>& term_types()
    {
        // Built on the first call and kept until the program ends, so callers may hold the
        // reference; the language makes this first call safe across threads.
        static const std::vector<std::string> names = copied(term_type_names());
        return names;
    }

    const std::vector<std::string>& column_types()
    {
        static const std::vector<std::string> names = copied(column_type_names());
        return names;
    }

    bool check_terms(const json& list, std::vector<imposed_term>& out, std::string& message, std::string& code,
                     std::int64_t& index)
    {
        out.clear();
        // Stays -1 when the list is accepted; a refusal overwrites it with the index the validator
        // gives.
        index = -1;
        const list_validation<validated_term> validation = validate_terms(list);
        // All or nothing: if the third of three terms is refused, out stays empty and the first
        // two are not handed back.
        if (refused(validation, message, code, index)) return false;
        out.reserve(validation.items.size());
        for (const validated_term& item : validation.items)
            out.push_back({item.term, item.type, item.case_sensitive});
        return true;
    }

    bool check_columns(const json& list, std::vector<imposed_column>& out, std::string& message,
                       std::string& code, std::int64_t& index)
    {
        out.clear();
        index = -1;
        const list_validation<validated_column> validation = validate_columns(list);
        if (refused(validation, message, code, index)) return false;
        out.reserve(validation.items.size());
        for (const validated_column& item : validation.items) out.push_back({item.name, item.type});
        return true;
    }

    std::string fold_for_comparison(std::string_view text) { return fold_text(text); }

    json terms_to_json(const std::vector<imposed_term>& terms)
    {
        // Starts as an array so that no terms give an empty list, not null.
        json out = json::empty_array();
        for (const imposed_term& t : terms)
        {
            json item = json::empty_object();
            item["term"] = t.term;
            item["type"] = t.type;
            item["case_sensitive"] = t.case_sensitive;
            out.push_back(std::move(item));
        }
        return out;
    }

    json columns_to_json(const std::vector<imposed_column>& columns)
    {
        json out = json::empty_array();
        for (const imposed_column& c : columns)
        {
            json item = json::empty_object();
            item["column"] = c.column;
            item["type"] = c.type;
            out.push_back(std::move(item));
        }
        return out;
    }
}
