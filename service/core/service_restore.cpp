// Restoring a protected file, in a fixed order: the kept original of this
// very file, a member of a kept archive, a picture of the vault, and last the
// values the engine puts back from the file's tags and substitutes.
#include "service/core/service.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "foundation/time_stamps.h"
#include "service/core/service_log.h"
#include "service/records/digests.h"
#include "service/records/records_database.h"
#include "service/records/vault_store.h"

namespace morvantel
{
    namespace
    {
        // Longest text examined as a picture placeholder.
        constexpr std::size_t longest_placeholder = 4096;
        constexpr std::size_t picture_id_length = 16;
        // Levels of a chain of protections followed below a kept original.
        constexpr int deepest_chain = 8;

        bool textual_kind(const std::string& kind)
        {
            return kind == "txt" || kind == "csv" || kind == "xml" || kind == "text";
        }

        // A count that is missing or not a number reads as 0.
        std::int64_t count_of(const json& report, const char* name)
        {
            return report.member(name).integer_or(0);
        }

        // The part of an archive member's path after its last "!" or "/".
        std::string entry_file_name(const std::string& path)
        {
            // Nested archives are joined by "!": "a.zip!docs/b.txt" gives "b.txt". A path without
            // either sign is returned whole.
            const std::size_t cut = path.find_last_of("!/");
            return cut == std::string::npos ? path : path.substr(cut + 1);
        }
    }

    // Returns the picture id, not the description, when the whole text is one placeholder:
    // "[Image@", 16 lower-case hex digits, and then "]" or " : ", a description and "]". For any
    // other text it is empty.
    std::string picture_placeholder_description(std::string_view text)
    {
        if (text.size() > longest_placeholder) return {};
        const std::string_view blanks = " \t\r\n";
        const std::size_t first = text.find_first_not_of(blanks);
        if (first == std::string_view::npos) return {};
        text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
        constexpr std::string_view lead = "[Image@";
        // Lead and id take 7 + 16 = 23 characters, so a longer text has at least the closing
        // bracket after them and the cuts below stay inside it.
        if (text.size() <= 23 || !text.starts_with(lead) || !text.ends_with(']')) return {};
        const std::string_view id = text.substr(lead.size(), picture_id_length);
        for (char c : id)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
        const std::size_t after = lead.size() + picture_id_length;
        // A text of 24 characters is the bare form. A longer one must have " : " at position 23,
        // which refuses an id with further characters attached.
        if (text.size() != after + 1 && text.substr(after, 3) != " : ") return {};
        return std::string(id);
    }

    // Only the text's letters are lowered, so the suffix must be given in lower case: "Photo.TXT"
    // without ".txt" is "Photo". A text no longer than the suffix stays whole, so a name never
    // becomes empty.
    std::string strip_suffix_nocase(std::string_view text, std::string_view suffix)
    {
        if (text.size() <= suffix.size()) return std::string(text);
        const std::string_view end = text.substr(text.size() - suffix.size());
        for (std::size_t i = 0; i < suffix.size(); ++i)
        {
            char c = end[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != suffix[i]) return std::string(text);
        }
        return std::string(text.substr(0, text.size() - suffix.size()));
    }

    // Opens the kept original and, if that was itself a protected file, goes on to what lies
    // beneath it. Once the original is open the result is true, whatever the later steps achieve:
    // they can improve the answer but not fail it.
    bool service::restore_from_original(const file_record& record, restore_result& result, user_error& error,
                                        int depth)
    {
        if (!vault_ || !vault_->open(record.original_blob, result.bytes))
        {
            error = user_error("the original of this file can no longer be read in the vault", "original_missing");
            return false;
        }
        result.name = record.original_name;
        result.kind = "original";
        result.record = record.id;
        result.report = json::empty_object();

        // The first call has depth 0, so at most eight further levels are followed. The limit also
        // ends records that refer to each other in a circle.
        if (depth < deepest_chain)
        {
            file_record inner_record;
            // A record whose output equals its original would find itself here, hence the
            // comparison of the ids.
            if (records_->file_by_output(sha256_of_text(result.bytes), inner_record, std::string()) &&
                inner_record.id != record.id)
            {
                restore_result inner;
                user_error inner_error;
                if (restore_from_original(inner_record, inner, inner_error, depth + 1))
                {
                    // This level's bytes are released before the deeper ones take their place. The
                    // record id stays that of the file asked for, while name and report come from
                    // the deeper level.
                    dlib::secure_release(result.bytes);
                    result.bytes = std::move(inner.bytes);
                    result.name = std::move(inner.name);
                    result.report = std::move(inner.report);
                    return true;
                }
                // The deeper original could not be opened; this level's bytes are still a valid
                // answer and are used below.
                dlib::secure_release(inner.bytes);
            }
        }

        // Only inherited pairs: the kept original was taken before this record's own substitutes
        // were put in, so it can hold only those of earlier protections.
        const json substitutions = record_substitutions(record.id, true);
        const bool textual = textual_kind(record.kind);
        // Looks for the signs of tags and placeholders. The search is trusted only for textual
        // kinds, where the bytes are the text itself; other kinds, images apart, go to the engine
        // whatever it finds.
        const bool marked = result.bytes.find("[[") != std::string::npos ||
                            result.bytes.find("[Image@") != std::string::npos;
        if (!engine_ready() || record.kind == "image" || (textual && substitutions.size() == 0 && !marked))
            return true;

        json request;
        request["operation"] = json("restore");
        request["name"] = json(record.original_name);
        if (substitutions.size() > 0) request["substitutions"] = substitutions;
        if (textual && record.encoding == "windows-1252") request["ascii_encoding"] = json(record.encoding);
        json engine_result;
        std::string output, engine_error;
        if (engine_->process(request, result.bytes, engine_result, output, {}, engine_error, substitute_lookup()))
        {
            const json& report = engine_result.member("report");
            // The engine's output replaces the original only if something was put back. Otherwise
            // the exact bytes kept are returned, not a copy the engine may have written
            // differently.
            if (count_of(report, "pictures_removed") + count_of(report, "substitutes_restored") +
                    count_of(report, "tags_restored") >
                0)
            {
                dlib::secure_release(result.bytes);
                result.bytes = std::move(output);
                result.report = report;
                return true;
            }
        }
        // Output that is not used may still hold restored values, so it is released like the
        // originals.
        dlib::secure_release(output);
        return true;
    }

    // Tries the sources from the most exact to the least. A digest match with a kept record
    // decides alone, even if its original cannot be opened; a failed archive member still leaves
    // the later ways open.
    bool service::restore(std::string_view input, const std::string& name, const std::string& object_id,
                          restore_result& result, user_error& error)
    {
        const std::string digest = sha256_of_text(input);

        file_record kept;
        if (records_->file_by_output(digest, kept, name)) return restore_from_original(kept, result, error, 0);

        file_record live;
        // Finds the record by the object when the bytes no longer match, as after an edit of the
        // protected file. Its substitutes and encoding then help the engine below.
        const bool have_live = records_->file_by_object(object_id, live);

        std::int64_t forgotten_time = 0;
        std::string forgotten_reason;
        bool forgotten_tags = true;
        // With a live record the object id is withheld, so an older forgotten record of the same
        // object is not taken for this file's; only the digest can match then.
        const bool forgotten = records_->forgotten_lookup(digest, have_live ? std::string() : object_id,
                                                          forgotten_time, forgotten_reason, &forgotten_tags);
        const std::string date = forgotten ? format_utc_time(forgotten_time).substr(0, 10) : std::string();

        record_entry entry;
        if (records_->entry_by_digest(digest, entry))
        {
            file_record archive;
            // 1 means extracted and -1 a final error to report. After -2, which is logged, or
            // another value the search goes on.
            const int extracted = extract_entry(entry, archive, result, error);
            if (extracted == -1) return false;
            if (extracted == 1)
            {
                result.name = entry_file_name(entry.original);
                result.kind = "original";
                result.record = archive.id;
                result.report = json::empty_object();
                return true;
            }
            if (extracted == -2)
                log_warning("records: an entry of record " + std::to_string(entry.record) +
                            " cannot be extracted from its original: " + error.message);
            // Removes the error and the bytes a failed extraction may have left, so they do not
            // mix with the outcome of the next steps.
            error = user_error();
            dlib::secure_release(result.bytes);
        }

        const std::string picture_id = picture_placeholder_description(input);
        // From here a placeholder is answered without the engine's restore: with the picture, or
        // with the reason why it is not available.
        if (!picture_id.empty())
        {
            picture_record picture;
            if (records_->picture_by_id(picture_id, picture))
            {
                if (!vault_ || !vault_->open(picture.blob, result.bytes))
                {
                    error = user_error("the picture can no longer be read in the vault", "original_missing");
                    return false;
                }
                // The placeholder stood in for the picture under an added ".txt": "photo.png.txt"
                // becomes "photo.png", and then substitutes in the name are turned back.
                result.name = restore_name(strip_suffix_nocase(name, ".txt"));
                result.kind = "picture";
                result.record = 0;
                result.report = json::empty_object();
                return true;
            }
            if (forgotten)
            {
                error = user_error("the picture of this file was forgotten on " + date + " and cannot be given back",
                                   "picture_forgotten");
                error.set_arg("date", date);
                return false;
            }
            error = user_error("the picture of this file is not in the vault of this computer", "picture_missing");
            return false;
        }

        if (!engine_ready())
        {
            error = user_error("the engine is not ready", "engine");
            return false;
        }
        json request;
        request["operation"] = json("restore");
        request["name"] = json(name);
        if (have_live)
        {
            // All pairs this time, not only the inherited ones, because the input is the protected
            // file and holds this record's own substitutes too.
            json substitutions = record_substitutions(live.id, false);
            if (substitutions.size() > 0) request["substitutions"] = std::move(substitutions);
            if (live.encoding == "windows-1252") request["ascii_encoding"] = json(live.encoding);
        }
        json engine_result;
        std::string engine_error;
        if (!engine_->process(request, input, engine_result, result.bytes, {}, engine_error, substitute_lookup()))
        {
            error = user_error(engine_error, unsupported_kind_message(engine_error, "restore_failed"));
            error.set_arg("error", engine_error);
            return false;
        }
        result.report = engine_result.member("report");
        if (!result.report.is_object()) result.report = json::empty_object();
        // Removed pictures are left out: they show that the file was protected but bring no value
        // back.
        const bool restored =
            count_of(result.report, "tags_restored") > 0 || count_of(result.report, "substitutes_restored") > 0;
        if (forgotten)
        {
            // Without tags and with nothing put back the engine's output is of no use, so it is
            // released and refused. If tags were used or some value came back, the file is given
            // with a note that its original was forgotten.
            if (!forgotten_tags && !restored)
            {
                dlib::secure_release(result.bytes);
                error = user_error("this file was protected without tags and its original was forgotten on " + date +
                                       ": its values cannot come back",
                                   "tagless_forgotten");
                error.set_arg("date", date);
                return false;
            }
            json note;
            note["date"] = json(date);
            note["reason"] = json(forgotten_reason);
            result.report["original_forgotten"] = std::move(note);
        }
        else if (!restored && count_of(result.report, "pictures_removed") == 0)
        {
            // Nothing was put back and no picture taken out, and no forgotten record explains it,
            // so the file is refused instead of returned as if restored.
            error = user_error("this file holds no value that Morvantel protected with this key", "not_protected");
            return false;
        }
        const json& engine_name = engine_result.member("name");
        result.name = engine_name.is_string() ? engine_name.string_or(name) : name;
        result.kind = "tags";
        // 0 tells the caller that no record belongs to this file.
        result.record = have_live ? live.id : 0;
        return true;
    }
}
