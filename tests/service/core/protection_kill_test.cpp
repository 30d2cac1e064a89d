// A process killed at a random point of a stream of protections leaves only
// whole records (row, entries and text substitutes together, the original
// in the vault) and, after the next upkeep, no vault blob that no record
// names.
#include "tests/service/core/service_fixture.h"
#include "tests/service/records/records_fixture.h"

#include "foundation/time_stamps.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;

        // Rounds of this test: 200, or the count MVT_KILL_ROUNDS gives (for a
        // longer run by hand).
        int kill_rounds()
        {
            // An empty variable counts as not set. atoi gives 0 for a text that does not start
            // with a number, and then no round runs.
            const char* given = std::getenv("MVT_KILL_ROUNDS");
            return given && *given ? std::atoi(given) : 200;
        }

        // The child: protects one file after another over its own objects
        // and reports each record once its protection has returned.
        [[noreturn]] void protect_forever(const fs::path& data, const fs::path& install, int out)
        {
            // Nothing may escape from here: an exception would unwind into the child's copy of the
            // test program. _exit ends the child without running exit handlers or flushing buffers
            // copied from the parent.
            try
            {
                // The child opens everything anew, because a SQLite connection must not be carried
                // across a fork.
                service owner(data.string());
                owner.attach_settings(settings_store::load((data / "settings.json").string()));
                owner.attach_records(std::make_unique<records_database>((data / "db/morvantel.db").string()));
                owner.attach_vault(
                    std::make_unique<vault_store>((data / "vault").string(), std::string(32, 'e'), std::string(32, 'a')));
                auto library = std::make_shared<engine_library>();
                std::string error;
                // Each way out has its own code, which the parent prints when a child ends by
                // itself: 2 for an exception, 3 for the pipe, 4 for the library and 5 for a
                // refused protection.
                if (!library->load(install.string(), "baseline", error)) _exit(4);
                owner.attach_engine(library, std::make_unique<engine_session>(library, std::string(32, 'k'),
                                                                              json::empty_object(), error));
                for (std::int64_t n = 0;; ++n)
                {
                    protect_result result;
                    user_error failure;
                    // The process number and the counter make the texts differ. The two entry
                    // lines match the two entries per record that the final query expects.
                    const std::string input = "Alice " + std::to_string(getpid()) + "-" + std::to_string(n) +
                                              "\nentry:a.txt\nentry:b.txt\n";
                    if (!owner.protect(input, "f.txt", "drive", true, false, result, failure)) _exit(5);
                    // An id goes out only after protect has returned, so the parent may demand
                    // that record later. A write this small to a pipe is never split, so a kill
                    // cannot leave half an id.
                    if (write(out, &result.record, sizeof result.record) != sizeof result.record) _exit(3);
                }
            }
            catch (...)
            {
                _exit(2);
            }
        }

        class protection_kill : public service_test
        {
        };

        TEST_F(protection_kill, killed_protections_leave_whole_records_and_no_orphan_after_the_upkeep)
        {
            install_test_engine();
            const fs::path data = box_ / "data";
            // The fixed seed repeats the delays, but where a kill lands still depends on
            // scheduling.
            std::mt19937 random(4242);
            std::set<std::int64_t> returned;
            const int rounds = kill_rounds();
            for (int round = 0; round < rounds; ++round)
            {
                int pipe_fds[2];
                ASSERT_EQ(pipe(pipe_fds), 0);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0)
                {
                    ::close(pipe_fds[0]);
                    protect_forever(data, box_ / "install", pipe_fds[1]);
                }
                ::close(pipe_fds[1]);
                std::int64_t id = 0;
                // Waiting for the first id puts the kill after at least one finished protection.
                // The parent has closed its write end, so a child that dies early gives a short
                // read here instead of a hang.
                ASSERT_EQ(read(pipe_fds[0], &id, sizeof id), static_cast<ssize_t>(sizeof id)) << "round " << round;
                returned.insert(id);
                // Waits between 0 and 3999 microseconds, to hit the next protections at different
                // points.
                usleep(static_cast<useconds_t>(random() % 4000));
                // SIGKILL cannot be caught, so no destructor or rollback runs in the child.
                ASSERT_EQ(kill(child, SIGKILL), 0);
                int status = 0;
                // Once the child has ended, its end of the pipe is closed. The read loop below can
                // then collect the ids still waiting and stop at the end of the data.
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
                while (read(pipe_fds[0], &id, sizeof id) == static_cast<ssize_t>(sizeof id)) returned.insert(id);
                ::close(pipe_fds[0]);
            }

            raw_db raw((data / "db/morvantel.db").string());
            EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
            // Finds records that lack part of what belongs to them: each must have exactly two
            // entries and one text substitute.
            const auto partial = raw.rows(
                "SELECT id FROM files WHERE "
                "(SELECT count(*) FROM entries WHERE record = files.id) <> 2 OR "
                "(SELECT count(*) FROM text_substitutes WHERE record = files.id) <> 1");
            // The streamed text is evaluated only on failure, so partial[0] is not touched when
            // there are no rows.
            EXPECT_TRUE(partial.empty()) << "record " << partial[0][0] << " is partial";
            // The check goes one way: a record may also exist without its id having been reported,
            // if the kill came between the two.
            for (std::int64_t done : returned) EXPECT_TRUE(exists(done)) << "record " << done;

            // Every record opens its original; after the upkeep every blob
            // left belongs to a record.
            std::set<std::string> named;
            for (const file_record& r : db().list_files(1000000, 0, ""))
            {
                std::string original;
                EXPECT_TRUE(vault().open(r.original_blob, original)) << "record " << r.id;
                named.insert(r.original_blob);
            }
            // The leftover blobs are recent, so the clock moves one second past the grace period;
            // before that the upkeep would have to spare them.
            now_ = now_seconds() + orphan_blob_grace_seconds + 1;
            service_.run_upkeep();
            for (const std::string& blob : vault().list()) EXPECT_TRUE(named.count(blob)) << "orphan blob " << blob;
            // All blobs left have a name, so equal counts mean that the upkeep removed none that a
            // record still needs.
            EXPECT_EQ(vault().list().size(), named.size());
        }
    }
}
