// Members of protected archives taken out of their archive's kept original.
#include "service/core/service.h"

#include "engine/formats/archive/archive_entry.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "service/core/service_log.h"
#include "service/records/digests.h"
#include "service/records/records_database.h"
#include "service/records/vault_store.h"

#include <exception>

namespace morvantel
{
    namespace
    {
        // A member path as the entries keep it: the names of nested
        // archives and the member's own name joined by "!", each a safe
        // archive name.
        bool is_safe_member_path(std::string_view path)
        {
            // Checks the path piece by piece: in "docs.zip!a/b.txt" the "!" is at 8, so "docs.zip"
            // is checked first, then start moves to 9 and "a/b.txt" is the last part. One refused
            // part refuses the whole path. An empty path or a trailing "!" still hands an empty
            // part to the check.
            std::size_t start = 0;
            for (;;)
            {
                const std::size_t bang = path.find('!', start);
                const std::string_view part =
                    path.substr(start, bang == std::string_view::npos ? std::string_view::npos : bang - start);
                if (!is_safe_entry_name(part)) return false;
                if (bang == std::string_view::npos) return true;
                start = bang + 1;
            }
        }

        // The member's file name: the part after the last "/" or "!".
        std::string member_file_name(const std::string& path)
        {
            // "docs.zip!a/b.txt" gives "b.txt". A path that ends in a separator gives an empty
            // name, which extract_drive_entry turns down.
            const std::size_t cut = path.find_last_of("/!");
            return cut == std::string::npos ? path : path.substr(cut + 1);
        }
    }

    // Opens the archive's original from the vault and has the engine take the one member out into
    // result.bytes. Returns 1 when that worked, 0 when the archive's record is not found, -1 when
    // the engine is not ready, and -2 when the original cannot be read or the engine fails on it.
    // From the vault step on, archive is filled in even if the call fails.
    int service::extract_entry(const record_entry& entry, file_record& archive, restore_result& result,
                               user_error& error)
    {
        if (!records_ || !records_->file_by_id(entry.record, archive)) return 0;
        std::string original;
        if (!vault_ || !vault_->open(archive.original_blob, original))
        {
            error = user_error("the original of the archive can no longer be read in the vault", "original_missing");
            return -2;
        }
        if (!engine_ready())
        {
            // From here on the opened original is in memory, so each way out releases it first,
            // the exception path included.
            dlib::secure_release(original);
            error = user_error("the engine is not ready", "engine");
            return -1;
        }
        json request = json::empty_object();
        request["operation"] = "extract";
        request["name"] = archive.original_name;
        request["entry"] = entry.original;
        json engine_result;
        std::string failure;
        bool done = false;
        try
        {
            done = engine_->process(request, original, engine_result, result.bytes, {}, failure, substitute_lookup());
        }
        catch (...)
        {
            dlib::secure_release(original);
            throw;
        }
        dlib::secure_release(original);
        if (!done)
        {
            error = user_error(failure, "original_missing");
            return -2;
        }
        return 1;
    }

    // Gives a file found on the drive its own record if its digest is that of a known archive
    // member. Returns 0 when the file is to be treated as new, -1 on an error, and 1 when it was
    // recognised. With 1, new_record holds the new id, or stays 0 if there was no room for the
    // original.
    int service::extract_drive_entry(const std::string& digest, const std::string& file_name,
                                     std::int64_t file_size, std::int64_t& new_record)
    {
        new_record = 0;
        if (!records_ || !vault_) return -1;
        record_entry entry;
        try
        {
            if (!records_->entry_by_digest(digest, entry)) return 0;
        }
        catch (const std::exception& e)
        {
            log_error(std::string("records: ") + e.what());
            return -1;
        }
        // The member's names come from an archive: a name that could lead
        // out of a folder goes nowhere, and the file is protected as new.
        const std::string original_name = member_file_name(entry.original);
        if (!is_safe_member_path(entry.original) || original_name.empty())
        {
            log_warning("records: an entry of record " + std::to_string(entry.record) +
                        " has a name that is not safe, it is not extracted");
            return 0;
        }

        file_record archive;
        restore_result extracted;
        user_error failure;
        const int outcome = extract_entry(entry, archive, extracted, failure);
        if (outcome == -2)
        {
            // A lost or unreadable original will not come back on a retry, so -2 becomes 0 here,
            // while 0 and -1 are passed on below as they are.
            log_warning("records: an entry of record " + std::to_string(entry.record) +
                        " cannot be extracted from its original: " + failure.message);
            return 0;
        }
        if (outcome != 1) return outcome;

        // The archive's record is spared: its substitutes go to the new one.
        std::string& bytes = extracted.bytes;
        if (!make_room_for_originals(bytes.size(), archive.id))
        {
            dlib::secure_release(bytes);
            return 1;
        }
        std::string blob;
        try
        {
            blob = vault_->seal(bytes);
        }
        catch (const std::exception& e)
        {
            log_error(std::string("vault: ") + e.what());
        }
        // An empty blob covers both a seal that threw and one that returned nothing; no record is
        // written without a stored original.
        if (blob.empty())
        {
            dlib::secure_release(bytes);
            return -1;
        }

        file_record record;
        record.source = "drive";
        record.original_name = original_name;
        record.output_name = file_name;
        // The hash and the size are read from bytes, so both must be taken before the release
        // below.
        record.original_sha256 = sha256_of_text(bytes);
        record.output_sha256 = digest;
        record.original_blob = blob;
        record.original_size = static_cast<std::int64_t>(bytes.size());
        record.output_size = file_size;
        record.kind = entry.kind;
        record.tags = archive.tags;
        dlib::secure_release(bytes);

        try
        {
            // The record comes first because the entries and the substitutes are stored under its
            // id.
            new_record = records_->add_file(record);
            std::vector<record_entry> nested = records_->find_entries(entry);
            // If the member is itself an archive, its own entries move along. Here an unsafe name
            // drops just that entry, not the whole extraction.
            std::erase_if(nested, [](const record_entry& e) {
                return !is_safe_member_path(e.name) || !is_safe_member_path(e.original);
            });
            records_->put_entries(new_record, nested);
            records_->inherit_text_substitutes(archive.id, new_record, false);
            invalidate_info_cache();
        }
        catch (const std::exception& e)
        {
            log_error(std::string("records: ") + e.what());
            // Undoes both stores: the record by its id, which is why new_record is reset only
            // afterwards, then the sealed blob, which no record would point to any more.
            drop_half_written_record(new_record);
            new_record = 0;
            vault_->remove(blob);
            return -1;
        }
        log_info("records: an entry of record " + std::to_string(entry.record) + " extracted on the drive, recorded as " +
                 std::to_string(new_record));
        return 1;
    }
}
