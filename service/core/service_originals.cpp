// The room and the time of the kept originals, and the forgetting of records.
#include "service/core/service.h"

#include "service/core/service_log.h"
#include "service/records/records_database.h"
#include "service/records/vault_store.h"

#include <algorithm>
#include <exception>

namespace morvantel
{
    namespace
    {
        // Whole megabytes rounded down, for messages only: anything below one megabyte shows as 0.
        std::string mb(std::uint64_t bytes) { return std::to_string(bytes / bytes_per_mb); }
    }

    // Removes the record from the database first and its blobs from the vault afterwards. In that
    // order a failing database leaves the blobs in place, and no remaining record loses its
    // original.
    bool service::forget_record(std::int64_t record, const std::string& reason)
    {
        if (!records_) return false;
        std::vector<std::string> blobs;
        try
        {
            if (!records_->forget(record, blobs, reason)) return false;
        }
        catch (const std::exception& e)
        {
            log_error(std::string("records: ") + e.what());
            return false;
        }
        invalidate_info_cache();
        // A blob that cannot be removed but no longer exists is no problem and is not reported.
        // One that stays is only logged: the record is gone, so the result is still true.
        for (const std::string& blob : blobs)
            if (vault_ && !vault_->remove(blob) && vault_->exists(blob))
                log_warning("vault: a blob of record " + std::to_string(record) +
                            " cannot be deleted now, it goes at the next start");
        return true;
    }

    void service::drop_half_written_record(std::int64_t record)
    {
        // An id of 0 or less means that no record was made.
        if (record <= 0 || !records_) return;
        try
        {
            std::vector<std::string> blobs;
            records_->forget(record, blobs, "");
        }
        catch (const std::exception& e)
        {
            log_error("records: record " + std::to_string(record) + " half written stays: " + e.what());
        }
    }

    // Gives the bytes the kept originals take and the bytes they may take. When the database is
    // absent or fails, used stays 0 while the limit is still valid.
    void service::originals_space(std::uint64_t& used, std::uint64_t& limit)
    {
        used = 0;
        const host_settings current = settings();
        limit = static_cast<std::uint64_t>(std::max<std::int32_t>(current.history_mb, 0)) * bytes_per_mb;
        if (!records_) return;
        try
        {
            const std::int64_t total = records_->originals_total();
            // A negative total would turn into a huge number in the cast and make the space look
            // full.
            used = total > 0 ? static_cast<std::uint64_t>(total) : 0;
        }
        catch (const std::exception& e)
        {
            log_error(std::string("records: ") + e.what());
        }
    }

    // Forgets the oldest originals until one of this size fits the configured space and, where
    // that can be reached, the disk. It returns false only when the original alone exceeds the
    // limit; a disk that stays short gives a warning or nothing, and still true. The spared record
    // is passed over.
    bool service::make_room_for_originals(std::uint64_t size, std::int64_t spared)
    {
        // One caller at a time, so two of them do not count the same space and forget records for
        // it twice.
        std::lock_guard<std::mutex> hold(room_mutex_);
        std::uint64_t used = 0, limit = 0;
        originals_space(used, limit);
        if (size > limit)
        {
            log_warning("records: an original of " + mb(size) + " MB is larger than the space of the originals (" +
                        mb(limit) + " MB), it is not kept");
            return false;
        }
        // The disk needs size + reserve free; forgetting can only give back
        // the bytes of the originals kept.
        const std::uint64_t disk_need = size > UINT64_MAX - disk_reserve_bytes ? UINT64_MAX : size + disk_reserve_bytes;
        std::uint64_t free = 0;
        bool disk_goal = false;
        // With size 0 the disk is not examined and only the configured limit is enforced.
        if (size != 0 && disk_space_(data_folder_, free) && free < disk_need)
        {
            // The disk becomes a goal only if forgetting can reach it. With a need of 600, 100
            // free and 400 used, even forgetting everything gives 500, so nothing is forgotten for
            // the disk's sake.
            if (used + free >= disk_need) disk_goal = true;
            else
                log_warning("records: the disk of the data folder has " + mb(free) +
                            " MB free, the originals kept would not give the room an original needs");
        }

        std::uint64_t freed = 0;
        std::int64_t count = 0;
        // Filling the limit exactly is allowed: with a limit of 100, a size of 30 and 90 used,
        // forgetting 20 leaves 70 used and ends the shortage.
        auto room_short = [&] { return size + used > limit; };
        auto disk_short = [&] { return disk_goal && freed + free < disk_need; };
        while (room_short() || disk_short())
        {
            std::vector<std::pair<std::int64_t, std::int64_t>> batch;
            try
            {
                // Without a database the batch stays empty, which ends the loop below.
                batch = records_ ? records_->oldest_files(room_batch_size) : batch;
            }
            catch (const std::exception& e)
            {
                log_error(std::string("records: ") + e.what());
                break;
            }
            if (batch.empty()) break;
            std::int64_t forgotten_here = 0;
            for (const auto& [record, original_size] : batch)
            {
                // Tested again before each record, so no more originals are forgotten than the two
                // goals need.
                if (!room_short() && !disk_short()) break;
                if (record == spared || !forget_record(record, "space")) continue;
                ++count;
                ++forgotten_here;
                const std::uint64_t bytes = original_size > 0 ? static_cast<std::uint64_t>(original_size) : 0;
                // Stops at 0, since a wrap below it would make the space look full and keep the
                // loop forgetting.
                used = used > bytes ? used - bytes : 0;
                freed += bytes;
            }
            // A batch in which nothing could be forgotten would be handed out again unchanged, so
            // going on could loop forever.
            if (forgotten_here == 0) break;
        }
        if (count > 0)
            log_info("records: " + std::to_string(count) + " original(s) first kept forgotten to make room, " +
                     mb(used) + " MB kept of " + mb(limit) + " MB");
        return true;
    }

    void service::mark_removed(std::int64_t record)
    {
        if (!records_) return;
        try
        {
            records_->set_removed(record, now());
        }
        catch (const std::exception& e)
        {
            log_error(std::string("records: ") + e.what());
        }
    }

    void service::expire_records()
    {
        const std::int32_t days = settings().removed_days;
        // A setting of 0 or less turns expiry off.
        if (days <= 0 || !records_) return;
        try
        {
            // The cast makes the product 64 bits wide, so a large number of days cannot overflow.
            const std::vector<std::int64_t> expired =
                records_->files_removed_before(now() - static_cast<std::int64_t>(days) * seconds_per_day);
            std::int64_t count = 0;
            // A record that cannot be forgotten is left out of the count and does not stop the
            // others.
            for (const std::int64_t record : expired)
                if (forget_record(record, "expired")) ++count;
            if (count != 0)
                log_info("records: " + std::to_string(count) + " original(s) of files removed from the drive " +
                         std::to_string(days) + " days ago or more forgotten");
        }
        catch (const std::exception& e)
        {
            log_error(std::string("records: ") + e.what());
        }
    }
}
