// A process killed in the middle of a stream of writes leaves a sound
// database that holds every write that had returned, and no half of one.
#include "service/records/records_database.h"
#include "tests/service/records/records_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace morvantel::testing
{
    namespace
    {
        using records_crash = records_test;

        constexpr int rounds = 20;
        // The query after each kill repeats this 10 and the 3 below as plain numbers, and the last
        // entry is looked up by the suffix /9. A change here has to be made there as well.
        constexpr int entries_per_record = 10;
        constexpr int text_pairs_per_record = 3;

        // The child: writes one unit after another and reports each id once
        // its last write has returned. Never returns.
        [[noreturn]] void write_forever(const std::string& path, int out)
        {
            // No exception may leave the child, or it would go on running the test program as a
            // second copy. It ends through _exit, which skips the exit handlers and the buffered
            // output inherited from the parent.
            try
            {
                records_database db(path);
                for (std::int64_t n = 0;; ++n)
                {
                    file_record r;
                    r.source = "drive";
                    r.original_name = "in" + std::to_string(n);
                    r.output_name = "out" + std::to_string(n);
                    r.original_sha256 = std::string(64, 'a');
                    // The counter starts at 0 in each round, so the process number keeps the
                    // digests of different rounds apart. Child 4711 gives its third record 4711-2
                    // and the last entry of it 4711-2/9.
                    r.output_sha256 = std::to_string(getpid()) + "-" + std::to_string(n);
                    r.original_blob = std::string(32, 'b');
                    r.kind = "zip";
                    std::int64_t id = db.add_file(r);
                    std::vector<record_entry> entries;
                    for (int e = 0; e < entries_per_record; ++e)
                        entries.push_back({0, "e" + std::to_string(e), "o" + std::to_string(e),
                                           r.output_sha256 + "/" + std::to_string(e), "txt"});
                    db.put_entries(id, entries);
                    std::vector<substitute_pair> pairs;
                    for (int p = 0; p < text_pairs_per_record; ++p)
                        pairs.push_back({"s" + std::to_string(p), "t" + std::to_string(n)});
                    db.add_text_substitutes(id, pairs);
                    // Reported only after the three writes have returned, which is what makes the
                    // id a promise the parent can check. Eight bytes go into a pipe in one piece,
                    // so a kill leaves no half id behind.
                    if (write(out, &id, sizeof id) != sizeof id) _exit(3);
                }
            }
            catch (...)
            {
                _exit(2);
            }
        }

        TEST_F(records_crash, killed_writer_loses_no_returned_write)
        {
            db(); // create the file with its schema once
            // A SQLite connection must not be carried across a fork, so the parent closes its own
            // before the first round and again at the end of each.
            close();
            // The fixed seed repeats the same waits in each run; where exactly the kill lands
            // still depends on the scheduler.
            std::mt19937 random(12345);
            std::set<std::int64_t> returned;
            for (int round = 0; round < rounds; ++round)
            {
                int pipe_fds[2];
                ASSERT_EQ(pipe(pipe_fds), 0);
                pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0)
                {
                    ::close(pipe_fds[0]);
                    write_forever(path(), pipe_fds[1]);
                }
                ::close(pipe_fds[1]);
                // Let the child complete a few units, then kill it at a
                // moment that falls somewhere inside the next ones.
                const int wait_for = 1 + static_cast<int>(random() % 8);
                // These reads block until the child has reported one to eight units, so each round
                // has at least one write to look for.
                for (int i = 0; i < wait_for; ++i)
                {
                    std::int64_t id = 0;
                    ASSERT_EQ(read(pipe_fds[0], &id, sizeof id), static_cast<ssize_t>(sizeof id)) << "round " << round;
                    returned.insert(id);
                }
                usleep(static_cast<useconds_t>(random() % 3000));
                ASSERT_EQ(kill(child, SIGKILL), 0);
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
                // Collects the ids reported between the last read and the kill. The loop ends
                // because the child is dead and the parent has closed its writing end, so the
                // empty pipe reports its end instead of blocking.
                std::int64_t id = 0;
                while (read(pipe_fds[0], &id, sizeof id) == static_cast<ssize_t>(sizeof id)) returned.insert(id);
                ::close(pipe_fds[0]);

                // The file opens (recovering its write-ahead log) and is sound.
                records_database& d = db();
                {
                    raw_db raw(path());
                    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok") << "round " << round;
                    EXPECT_EQ(raw.value("PRAGMA foreign_key_check"), "<none>") << "round " << round;
                    // Each transactional write is whole or absent.
                    auto partial = raw.rows(
                        "SELECT id FROM files WHERE "
                        "(SELECT count(*) FROM entries WHERE record = files.id) NOT IN (0, 10) OR "
                        "(SELECT count(*) FROM text_substitutes WHERE record = files.id) NOT IN (0, 3)");
                    // The text after << is evaluated only when the check fails, so the first row
                    // is not touched when there is none.
                    EXPECT_TRUE(partial.empty()) << "round " << round << ": record " << partial[0][0];
                }
                // The set grows over the rounds, so records from earlier rounds are looked up
                // again after each later crash.
                for (std::int64_t done : returned)
                {
                    file_record r;
                    ASSERT_TRUE(d.file_by_id(done, r)) << "round " << round << ": record " << done;
                    EXPECT_EQ(d.text_substitutes(done, false).size(), static_cast<std::size_t>(text_pairs_per_record));
                    record_entry e;
                    ASSERT_TRUE(d.entry_by_digest(r.output_sha256 + "/9", e)) << "record " << done;
                    EXPECT_EQ(e.record, done);
                }
                close();
            }
            EXPECT_GE(returned.size(), static_cast<std::size_t>(rounds));
        }
    }
}
