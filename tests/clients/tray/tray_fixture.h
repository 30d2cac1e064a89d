// A tray of the tests over the recorder: a clock the test moves, a service
// manager view the test sets, and every call to the system noted.
#pragma once

#include "clients/common/text_table.h"
#include "clients/tray/tray.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morvantel::testing
{
    namespace ui = platform::windowing;

    // The closures of recorded_system() share this record with the test: the test sets the values
    // they answer with and reads back what they noted. note() and taken() take the mutex around
    // calls, as query_service_state does around service; the plain numbers, the flag and
    // file_version are read without it.
    struct system_calls
    {
        std::mutex mutex;
        // One hour in milliseconds, so outages start well after boot unless a test sets an early
        // tick itself.
        std::uint64_t tick = 3600000;
        std::int64_t now = 1800000000;
        json service = json::parse_or_null(R"({"state":"missing"})");
        bool may_control = true;
        std::string file_version = "1.0.11";
        int version_reads = 0;
        std::vector<std::string> calls;

        void note(const std::string& call)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(call);
        }
        // Hands out the notes and leaves the list empty by a swap under the lock, so a second call
        // gives just what came after the first. Tests also call it for that effect alone, to
        // forget earlier notes.
        std::vector<std::string> taken()
        {
            const std::lock_guard<std::mutex> lock(mutex);
            std::vector<std::string> out;
            out.swap(calls);
            return out;
        }
    };

    // Each closure that needs the record holds its own shared pointer to it, so the record
    // outlives the fixture's pointer for as long as a tray keeps these closures.
    inline tray_system recorded_system(const std::shared_ptr<system_calls>& seen)
    {
        tray_system s;
        s.tick_ms = [seen] { return seen->tick; };
        s.now_s = [seen] { return seen->now; };
        s.query_service_state = [seen] {
            const std::lock_guard<std::mutex> lock(seen->mutex);
            return seen->service;
        };
        s.stop_service = [seen] {
            seen->note("stop_service");
            return seen->may_control;
        };
        s.start_service = [seen](bool restart) {
            seen->note(restart ? "start_service restart" : "start_service");
            return seen->may_control;
        };
        s.run_setup_elevated = [seen](const std::vector<std::string>& args) {
            std::string line = "setup";
            for (const std::string& a : args)
                line += " " + a;
            seen->note(line);
        };
        // Notes the first argument and drops the rest; an empty list makes at() throw.
        s.relaunch = [seen](const std::vector<std::string>& args) { seen->note("relaunch " + args.at(0)); };
        s.own_file_version = [seen] {
            ++seen->version_reads;
            return seen->file_version;
        };
        s.open = [seen](const std::string& target) {
            seen->note("open " + target);
            return true;
        };
        s.drive_notice = [seen](bool added, const std::string& root) {
            seen->note(std::string(added ? "drive_added " : "drive_removed ") + root);
        };
        s.user_sid = [] { return std::string("S-1-22-1-1000"); };
        return s;
    }

    class tray_fixture
    {
    public:
        tray_fixture()
        {
            auto made = std::make_unique<ui::recorder>();
            // The plain pointer is taken before the move, because set_current_backend() receives
            // the ownership.
            recorder_ = made.get();
            ui::set_current_backend(std::move(made));
            choose_language("en");
            // The user's runtime folder lies in the sandbox.
            ::unsetenv("XDG_RUNTIME_DIR");
            std::filesystem::create_directories(box_ / "tmp");
        }
        ~tray_fixture() { drop(); }

        // Ends the tray and its kept connection.
        void drop()
        {
            wait_for_jobs();
            tray_.reset();
        }

        // Made once the sandbox's files are written.
        tray& make()
        {
            tray_ = std::make_unique<tray>(recorded_system(seen_));
            tray_->start();
            return *tray_;
        }
        tray& t() { return *tray_; }
        system_calls& seen() { return *seen_; }
        ui::recorder& recorder() { return *recorder_; }
        const sandbox& box() const { return box_; }

        // Runs the recorder's pending work until no job is in flight. After 1000 rounds it gives
        // up without failing the test. The test of tray_ allows the call before make() and after
        // drop().
        void wait_for_jobs()
        {
            for (int i = 0; i < 1000 && tray_ && tray_->jobs_in_flight() > 0; ++i)
                recorder_->run_pending(std::chrono::milliseconds(10));
        }

        // The log lines of that kind written since the last call.
        std::vector<std::string> lines(const std::string& kind)
        {
            std::vector<std::string> out;
            const auto& log = recorder_->log();
            // The position moves past lines of other kinds too, so after lines("balloon") an
            // earlier "icon_removed" can't be asked for any more. The space in the prefix keeps
            // "icon" from matching "icon_tip".
            for (; read_ < log.size(); ++read_)
                if (log[read_] == kind || log[read_].rfind(kind + " ", 0) == 0)
                    out.push_back(log[read_]);
            return out;
        }
        void skip_log() { read_ = recorder_->log().size(); }

        // Moves the tick but not now_s, and runs no timer: a test follows it with run_due_timers()
        // or a new poll result.
        void advance(std::uint64_t ms) { seen_->tick += ms; }

    private:
        sandbox box_;
        ui::recorder* recorder_ = nullptr;
        std::shared_ptr<system_calls> seen_ = std::make_shared<system_calls>();
        std::unique_ptr<tray> tray_;
        std::size_t read_ = 0;
    };

    // A text that does not parse marks the test as failed but does not stop it.
    inline json parsed(const std::string& text)
    {
        json value;
        EXPECT_TRUE(json::parse(text, value)) << text;
        return value;
    }

    inline void write_text(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
}
