// The name and text operations: a file or folder name protected with its
// substitutes recorded, a name given its values back, and a text protected,
// restored or examined for the text routes without any record.
#include "service/core/service.h"

#include <shared_mutex>

namespace morvantel
{
    // Asks the engine for a protected name and then records the substitutes it used. A false
    // return can leave protected_name filled, when the engine succeeded but the recording failed,
    // so callers must go by the return value.
    bool service::anonymize_name(const std::string& name, std::string& protected_name, user_error& error)
    {
        // Held in shared mode until the return, so it covers both the engine's work and the
        // recording of the substitutes.
        std::shared_lock<class operations_lock> hold(operations_lock_);
        if (key_import_pending())
        {
            error = user_error("the service restarts with the key imported", "stopping");
            return false;
        }
        if (!engine_ready())
        {
            error = user_error("the engine is not ready", "engine");
            return false;
        }
        json request;
        request["operation"] = json("anonymize_name");
        request["name"] = json("name");
        json engine_result;
        std::string engine_error;
        protected_name.clear();
        if (!engine_->process(request, name, engine_result, protected_name, {}, engine_error, substitute_lookup()))
        {
            error = user_error(engine_error, "protect_failed");
            error.set_arg("error", engine_error);
            return false;
        }
        return remember_substitutions(engine_result, error);
    }

    // Cannot report a failure: when the engine is not ready, fails or gives an empty name, the
    // name comes back unchanged.
    std::string service::restore_name(const std::string& name)
    {
        if (!engine_ready()) return name;
        json request;
        request["operation"] = json("restore_name");
        request["name"] = json("name");
        json engine_result;
        std::string output, engine_error;
        if (!engine_->process(request, name, engine_result, output, {}, engine_error, substitute_lookup()) ||
            output.empty())
            return name;
        return output;
    }

    // Runs one engine operation on a text without touching the records: no substitute lookup is
    // handed over and no substitutes are remembered. Substitutes to put back must come from the
    // caller.
    bool service::text_operation(const std::string& operation, std::string_view text, json& answer,
                                 user_error& error, bool tags, const json& substitutions)
    {
        if (!engine_ready())
        {
            error = user_error("the engine is not ready", "engine");
            return false;
        }
        json request;
        request["operation"] = json(operation);
        request["name"] = json("text");
        request["tags"] = json(tags);
        // Anything but an array counts as no substitutes given, and the request then lacks the
        // member.
        if (substitutions.is_array()) request["substitutions"] = substitutions;
        json engine_result;
        std::string output, engine_error;
        if (!engine_->process(request, text, engine_result, output, {}, engine_error, {}))
        {
            error = user_error(engine_error, "text_failed");
            return false;
        }
        answer = json::empty_object();
        // Detection only locates values, so its answer holds the spans and leaves the output text
        // out.
        if (operation == "detect")
        {
            answer["spans"] = engine_result.member("spans");
            return true;
        }
        answer["text"] = json(output);
        answer["report"] = engine_result.member("report");
        // Copied only when the engine gave them, so a missing key in the answer means the engine
        // reported nothing under it.
        for (const char* copied : {"tags", "restored", "substitutions"})
            if (engine_result.has_member(copied)) answer[copied] = engine_result.member(copied);
        return true;
    }
}
