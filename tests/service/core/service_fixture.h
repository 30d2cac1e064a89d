// A service object over a private data folder: settings, records database
// and vault of its own, a clock and a disk the test sets, and the log lines
// written while the test runs.
#pragma once

#include "service/core/service.h"
#include "service/core/service_log.h"
#include "service/records/records_database.h"
#include "service/records/vault_store.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace morvantel::testing
{
    class service_test : public ::testing::Test
    {
    protected:
        // Uses box_ to build service_, which works only because box_ is declared first among the
        // members.
        service_test() : service_((box_ / "data").string())
        {
            // The folder must exist before the database file inside it is opened.
            std::filesystem::create_directories(box_ / "data/db");
            service_.attach_settings(settings_store::load((box_ / "data/settings.json").string()));
            service_.attach_records(std::make_unique<records_database>((box_ / "data/db/morvantel.db").string()));
            service_.attach_vault(std::make_unique<vault_store>((box_ / "data/vault").string(),
                                                                std::string(32, 'e'), std::string(32, 'a')));
            // The clock and the disk callbacks read the members at each call, so a test changes
            // the time or the free space by assigning now_ or free_, with nothing to attach again.
            service_.set_clock([this] { return now_; });
            service_.set_disk_space([this](const std::string& folder, std::uint64_t& free) {
                ++disk_asked_;
                disk_folder_ = folder;
                free = free_;
                return disk_known_;
            });
            // The logger is shared by the whole process and still holds lines of earlier tests.
            // The mark is taken last, so lines written during this set-up are skipped too.
            log_mark_ = logger::instance().recent_lines().size();
        }

        // Saves through the holder the service itself uses, so the service works with the new
        // limits.
        void settings(std::int32_t history_mb, std::int32_t removed_days, std::int32_t max_file_mb = 1)
        {
            host_settings out;
            ASSERT_TRUE(service_.settings_holder()->save(
                [&](host_settings& s) {
                    s.max_file_mb = max_file_mb;
                    s.history_mb = history_mb;
                    s.removed_days = removed_days;
                },
                out));
        }

        records_database& db() { return *service_.records(); }
        vault_store& vault() { return *service_.vault(); }

        // A record whose original is sealed in the vault and counts size bytes.
        std::int64_t kept(std::int64_t created, std::int64_t size, const std::string& content = "original")
        {
            file_record r;
            r.created = created;
            r.source = "web";
            r.original_name = "in.txt";
            r.output_name = "out.txt";
            r.output_sha256 = std::string(64, 'f');
            r.original_blob = vault().seal(content);
            // The size is only what the record claims and need not match the content, so a test
            // can fill the room without sealing large data.
            r.original_size = size;
            r.kind = "txt";
            return db().add_file(r);
        }

        bool exists(std::int64_t record)
        {
            file_record r;
            return db().file_by_id(record, r);
        }

        // The log lines written since the test began, their text only.
        std::vector<std::string> logged() const
        {
            const std::vector<std::string> lines = logger::instance().recent_lines();
            std::vector<std::string> out;
            // The stamp has 23 characters with a space at index 10. Searching from 20 passes that
            // one and finds the space at 23, so the stamp is cut and the level stays: "[info]
            // records: ...".
            for (std::size_t i = log_mark_; i < lines.size(); ++i)
                out.push_back(lines[i].substr(lines[i].find(' ', 20) + 1));
            return out;
        }

        // Must stay above service_, whose constructor takes a path inside it.
        sandbox box_;
        service service_;
        std::int64_t now_ = 1800000000;
        // 1 TiB, so a test that does not set it never runs short of disk.
        std::uint64_t free_ = 1ull << 40;
        // When false, the disk callback reports failure, though it has still filled in the free
        // space.
        bool disk_known_ = true;
        int disk_asked_ = 0;
        std::string disk_folder_;
        std::size_t log_mark_ = 0;
    };
}
