// The service's master copy of the imposed terms and columns: a new list is
// checked, handed to the engine, stored in the records database and put in
// force, all or nothing.
#include "service/core/service.h"

#include "service/core/service_log.h"
#include "service/records/records_database.h"

#include <exception>
#include <mutex>
#include <stdexcept>

namespace morvantel
{
    // One sequence for both kinds of list: check, engine, database, memory. The setter is the
    // engine_session method for the kind, key is the database key, and plural and singular serve
    // only the log line. On false, in_force is unchanged and error says which step refused.
    template <typename Item, typename Check, typename ToJson, typename Setter>
    bool service::replace_imposed_list(const json& proposed, const char* key, const char* plural,
                                       const char* singular, Check check, ToJson to_json, Setter setter,
                                       std::vector<Item>& in_force, user_error& error)
    {
        std::vector<Item> list;
        std::string message, code;
        // Stays at -1 unless the check names an item; only then does the error carry an index, and
        // 0 is a valid one.
        std::int64_t index = -1;
        if (!check(proposed, list, message, code, index))
        {
            error = user_error(message, code);
            if (index >= 0) error.set_arg("index", std::to_string(index));
            return false;
        }
        const json array = to_json(list);

        // Held from the engine call to the assignment, so that two replacements cannot leave the
        // engine, the database and in_force with different lists.
        std::lock_guard<std::mutex> hold(imposed_mutex_);
        if (!engine_)
        {
            error = user_error("the engine is not ready", "engine");
            return false;
        }
        std::string refusal;
        if (!((*engine_).*setter)(array, refusal))
        {
            error = user_error(refusal.empty() ? "the engine is not ready" : refusal, "engine");
            return false;
        }
        try
        {
            // Thrown rather than returned, so that a missing database takes the same way back as a
            // failed write: the engine already has the new list.
            if (!records_) throw std::runtime_error("database: no records database");
            records_->put_value(key, array.dump());
        }
        catch (const std::exception& e)
        {
            std::string ignored;
            (void)((*engine_).*setter)(to_json(in_force), ignored);
            error = user_error(e.what(), "database");
            return false;
        }
        // Memory changes last, once nothing can refuse the list any more. The log line counts
        // in_force because list has been moved from.
        in_force = std::move(list);
        log_info(std::string(plural) + ": " + std::to_string(in_force.size()) + " imposed " + singular + "(s) set");
        return true;
    }

    bool service::set_terms(const json& list, user_error& error)
    {
        return replace_imposed_list<imposed_term>(list, "imposed_terms", "terms", "term", check_terms, terms_to_json,
                                                  &engine_session::set_terms, imposed_terms_, error);
    }

    bool service::set_columns(const json& list, user_error& error)
    {
        return replace_imposed_list<imposed_column>(list, "imposed_columns", "columns", "column", check_columns,
                                                    columns_to_json, &engine_session::set_columns, imposed_columns_,
                                                    error);
    }

    json service::terms_json()
    {
        // Under the same lock as a replacement, so the JSON is built from a whole list, old or
        // new.
        std::lock_guard<std::mutex> hold(imposed_mutex_);
        return terms_to_json(imposed_terms_);
    }

    json service::columns_json()
    {
        std::lock_guard<std::mutex> hold(imposed_mutex_);
        return columns_to_json(imposed_columns_);
    }
}
