// The protection of one file and what it hands the engine: the picture
// descriptions, the substitutes of earlier records and the language.
#include "service/core/service.h"

#include "service/core/service_log.h"
#include "service/records/digests.h"
#include "service/records/records_database.h"
#include "service/records/vault_store.h"

#include <cstdlib>
#include <exception>
#include <shared_mutex>

namespace morvantel
{
    namespace
    {
        // Reads a member that is absent or not a string as empty, so callers test for emptiness
        // instead of the type.
        std::string string_member(const json& value, std::string_view name)
        {
            const json& member = value.member(name);
            return member.is_string() ? member.string_or("") : std::string();
        }

        // The system's language from the locale of the environment.
        std::string system_language()
        {
            // The order of precedence of the POSIX locale variables; an empty variable counts as
            // unset.
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            {
                const char* value = std::getenv(name);
                if (!value || !*value) continue;
                const std::string_view text(value);
                // Only the first two letters count: "fr_CA.UTF-8" gives "fr".
                const std::string_view lead = text.substr(0, 2);
                for (const char* known : {"de", "es", "fr", "it"})
                    if (lead == known) return known;
                // The first variable that is set decides, even when its language is not known
                // here: LC_ALL of "pt_BR" gives "en" although LANG may say "de".
                return "en";
            }
            return "en";
        }
    }

    // Returns an error code, not a message, found by searching the engine's error for fixed
    // phrases. These must stay equal to the engine's wording, or the error falls back to the
    // caller's default code.
    std::string unsupported_kind_message(std::string_view engine_error, std::string_view default_code)
    {
        if (engine_error.find(": this kind of file is not supported") != std::string_view::npos) return "unsupported";
        if (engine_error.find(": the content of this file does not match its name") != std::string_view::npos)
            return "kind_mismatch";
        if (engine_error.find(": this file holds encoded parts that the detector cannot read") != std::string_view::npos)
            return "encoded_content";
        return std::string(default_code);
    }

    // True for empty input as well.
    bool bytes_are_ascii(std::string_view bytes)
    {
        for (unsigned char c : bytes)
            if (c >= 0x80) return false;
        return true;
    }

    // Gives "auto" only while there are no settings; a setting of "auto" is resolved from the
    // environment instead.
    std::string service::language() const
    {
        if (!settings_) return "auto";
        const std::string setting = settings_->current().language;
        return setting == "auto" ? system_language() : setting;
    }

    // Lists a record's pairs in the form the engine's request takes. A database error is logged
    // and leaves the list empty or short, so the operation goes on with fewer substitutes instead
    // of failing. The database must be open, since it is not checked here.
    json service::record_substitutions(std::int64_t record, bool inherited_only)
    {
        json out = json::empty_array();
        try
        {
            for (const substitute_pair& pair : records_->text_substitutes(record, inherited_only))
            {
                json item;
                item["substitute"] = json(pair.substitute);
                item["tag"] = json(pair.tag);
                out.push_back(std::move(item));
            }
        }
        catch (const std::exception& e)
        {
            log_error(std::string("substitutes: ") + e.what());
        }
        return out;
    }

    bool service::remember_substitutions(const json& result, user_error& error)
    {
        std::vector<substitute_pair> pairs;
        for (const json& item : result.member("substitutions").items())
        {
            const json& text = item.member("text");
            // Pairs flagged as text are left to protect, which stores them with the file's own
            // record. An item without the flag, or with one that is not a boolean, is handled
            // here.
            if (text.is_boolean() && text.flag) continue;
            pairs.push_back({string_member(item, "substitute"), string_member(item, "tag")});
        }
        try
        {
            records_->touch_substitutes(pairs);
            return true;
        }
        catch (const std::exception& e)
        {
            error = user_error(e.what(), "database");
            return false;
        }
    }

    // Returns the description of one picture for the engine, from the vault if it is stored there,
    // else made anew, and keeps picture and description when recording. An empty result means that
    // there is no description and does not fail the protection.
    std::string service::describe_picture(const picture_request& picture, const host_settings& settings,
                                          std::chrono::steady_clock::time_point deadline,
                                          const std::string& language, const bool& record)
    {
        picture_record row;
        const bool found = records_->picture_by_id(picture.id, row);
        // The id alone is not enough: the digest must match too, or a different picture under the
        // same id would get the wrong description.
        const bool known = found && row.sha256 == picture.sha256;
        if (known)
        {
            if (settings.tolvane == "off") return {};
            std::string stored;
            // A stored description is reused as it is. One that cannot be opened falls through and
            // is made again.
            if (!row.description.empty() && vault_->open(row.description, stored)) return stored;
        }
        std::string description;
        // The deadline is shared by all pictures of the file and tested before each description
        // begins; once it has passed, the remaining new pictures go without one.
        if (settings.tolvane != "off" && !stopping() && std::chrono::steady_clock::now() < deadline)
        {
            std::string reason;
            description = describer_.describe(picture.bytes, picture.type, language, reason);
            if (description.empty()) log_info("pictures: " + picture.id + " without description: " + reason);
        }
        if (!record) return description;
        // An empty blob means either that there is no description or that it could not be sealed;
        // the tests below tell the two cases apart by looking at description as well.
        const std::string description_blob = description.empty() ? std::string() : vault_->seal(description);
        if (known)
        {
            std::string former;
            // The former blob is removed only after the row has taken the new one, so the row does
            // not point to a blob already deleted.
            if (!description_blob.empty() && records_->picture_description(picture.id, description_blob, former) &&
                !former.empty())
                vault_->remove(former);
            return description;
        }
        picture_record fresh;
        fresh.id = picture.id;
        fresh.sha256 = picture.sha256;
        fresh.media_type = picture.type;
        fresh.blob = vault_->seal(picture.bytes);
        fresh.description = description_blob;
        // No row is added when the picture could not be sealed, or when a description was made but
        // could not be. A row without it would make the picture known and hide the failed sealing.
        if (!fresh.blob.empty() && (description.empty() || !description_blob.empty())) records_->add_picture(fresh);
        return description;
    }

    // Protects one file: the engine gets the input with the substitutes of earlier records, then
    // the used substitutes are remembered, and last the original is sealed and recorded if wanted
    // and if there is room. The result is filled before those last steps, so it is valid only when
    // true is returned.
    bool service::protect(std::string_view input, const std::string& name, const std::string& source, bool record,
                          bool tags, protect_result& result, user_error& error, std::int64_t earlier_record)
    {
        // Held in shared mode up to the return, so that the engine's work and the recording count
        // as one operation.
        std::shared_lock<class operations_lock> reader(operations_lock_);
        if (key_import_pending_)
        {
            error = user_error("the service restarts with the key imported", "stopping");
            return false;
        }
        // The helpers called below use the database and the vault without testing them, so this
        // check has to come first.
        if (!engine_ready() || !records_ || !vault_)
        {
            error = user_error("the engine is not ready", "engine");
            return false;
        }
        const host_settings current = settings();
        // A negative setting counts as 0, which refuses all input but the empty one. A file of
        // exactly the limit passes.
        const std::uint64_t limit = static_cast<std::uint64_t>(std::max(current.max_file_mb, 0)) * bytes_per_mb;
        if (input.size() > limit)
        {
            const std::string mb = std::to_string(current.max_file_mb);
            error = user_error("the file is larger than " + mb + " MB", "file_too_large");
            error.set_arg("mb", mb);
            return false;
        }
        const std::string lang = language();
        // Fixed once for the whole file, not for each picture.
        const auto deadline = std::chrono::steady_clock::now() + description_time_limit;

        const std::string input_sha256 = sha256_of_text(input);
        std::vector<std::int64_t> earlier;
        std::vector<file_record> earlier_rows;
        {
            file_record row;
            // The input may itself be the output of an earlier protection. Its record then comes
            // first, and the record named by the caller is added only if it is another one, so at
            // most two are used.
            if (records_->file_by_output(input_sha256, row, "")) earlier.push_back(row.id), earlier_rows.push_back(row);
            if (earlier_record > 0 && (earlier.empty() || earlier.front() != earlier_record) &&
                records_->file_by_id(earlier_record, row))
                earlier.push_back(row.id), earlier_rows.push_back(row);
        }
        json substitutions = json::empty_array();
        for (std::int64_t id : earlier)
        {
            // Takes all pairs of the earlier record, not only the inherited ones, so the engine
            // learns of the substitutes already standing in this input.
            const json pairs = record_substitutions(id, false);
            for (const json& item : pairs.items()) substitutions.push_back(json(item));
        }

        json request;
        request["operation"] = json("anonymize");
        request["name"] = json(name);
        request["tags"] = json(tags);
        if (substitutions.size() > 0) request["substitutions"] = std::move(substitutions);

        // A copy that may be switched off further down, when the file is already recorded or its
        // original finds no room.
        bool recording = record;
        const picture_function pictures = [&](const picture_request& picture) {
            return describe_picture(picture, current, deadline, lang, recording);
        };
        json engine_result;
        std::string output, engine_error;
        if (!engine_->process(request, input, engine_result, output, pictures, engine_error, substitute_lookup()))
        {
            error = user_error(engine_error, unsupported_kind_message(engine_error, "protect_failed"));
            error.set_arg("error", engine_error);
            return false;
        }
        result.bytes = std::move(output);
        const json& result_name = engine_result.member("name");
        // Without a name from the engine the file keeps the one it came with.
        result.name = result_name.is_string() ? result_name.string_or("") : name;
        result.kind = string_member(engine_result, "kind");
        result.report = engine_result.member("report");
        result.sha256 = sha256_of_text(result.bytes);
        result.record = 0;

        // The engine changed nothing. If a record already has these bytes as its output, that
        // record is used: a new one would keep the protected file as its own original. Protecting
        // the output of record 7 again thus reports record 7.
        if (recording && result.bytes == input)
        {
            file_record row;
            if (records_->file_by_output(result.sha256, row, ""))
            {
                result.record = row.id;
                recording = false;
            }
        }
        // Done whether or not the file is recorded, since these substitutes are in the output
        // either way. A failure ends the protection before anything is sealed for the record.
        if (!remember_substitutions(engine_result, error)) return false;

        // The pairs remember_substitutions leaves out. They go into the file's record, and without
        // a record their presence makes the file not restorable.
        std::vector<substitute_pair> text_pairs;
        for (const json& item : engine_result.member("substitutions").items())
        {
            const json& text = item.member("text");
            if (text.is_boolean() && text.flag)
                text_pairs.push_back({string_member(item, "substitute"), string_member(item, "tag")});
        }

        // Lack of room does not fail the protection: the file is handed back protected, only
        // without a kept original.
        if (recording && !make_room_for_originals(input.size())) recording = false;
        if (recording)
        {
            // With failing_step_ set to seal the vault is not called, and the empty blob takes the
            // same path as a sealing that failed.
            const std::string blob = failing_step_ == protect_step::seal ? std::string() : vault_->seal(input);
            if (blob.empty())
            {
                error = user_error("the original cannot be kept in the vault", "vault");
                return false;
            }
            file_record row;
            row.source = source;
            row.original_name = name;
            row.output_name = result.name;
            row.original_sha256 = input_sha256;
            // The digest by which a restore, or another protection, finds this record from the
            // bytes of the protected file.
            row.output_sha256 = result.sha256;
            row.original_blob = blob;
            row.original_size = static_cast<std::int64_t>(input.size());
            row.output_size = static_cast<std::int64_t>(result.bytes.size());
            row.kind = result.kind;
            row.tags = tags;
            row.encoding = string_member(result.report, "encoding");
            // Pure ASCII bytes are the same in windows-1252 and UTF-8, so they do not show the
            // encoding. A file whose accented letters were all replaced earlier would lose it
            // here; it is taken over from the earlier record, and a restore passes it on to the
            // engine.
            if (bytes_are_ascii(input))
                for (const file_record& e : earlier_rows)
                    if (e.encoding == "windows-1252")
                    {
                        row.encoding = e.encoding;
                        break;
                    }
            std::vector<record_entry> entries;
            for (const json& item : engine_result.member("entries").items())
            {
                record_entry entry;
                entry.name = string_member(item, "name");
                entry.original = string_member(item, "original");
                entry.sha256 = string_member(item, "sha256");
                entry.kind = string_member(item, "kind");
                // A SHA-256 digest has 64 hex digits. An entry without one could not be found
                // again by its content, so it is left out.
                if (!entry.name.empty() && entry.sha256.size() == 64) entries.push_back(std::move(entry));
            }
            std::vector<std::string> picture_ids;
            for (const json& item : engine_result.member("pictures").items())
                if (item.is_string()) picture_ids.push_back(item.string_or(""));
            try
            {
                // Row, pictures, entries, text pairs and links to the earlier records go in with
                // one call, so a failure has only the sealed blob to undo.
                result.record = records_->add_protection(row, picture_ids, entries, text_pairs, earlier);
                invalidate_info_cache();
            }
            catch (const std::exception& e)
            {
                // The transaction left nothing: only the sealed original is
                // still to go.
                result.record = 0;
                vault_->remove(blob);
                error = user_error(e.what(), "database");
                return false;
            }
        }
        result.report["tags"] = json(tags);
        // Restorable with a kept original, or with tags in the file and no text pairs. With tags
        // on, no record and two text pairs it is false, because those pairs were stored nowhere.
        result.report["restorable"] = json(result.record > 0 || (tags && text_pairs.empty()));
        return true;
    }
}
