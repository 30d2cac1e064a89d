// The service log: line format, levels, the memory ring, the file with its
// rotation, and the escapes that keep outside text from forging lines.
#include "service/core/service_log.h"
#include "tests/service/core/file_contents.h"
#include "tests/support/sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace morvantel::testing
{
    namespace
    {

        // The text of a line after its stamp and level.
        std::string text_of(const std::string& line)
        {
            // Cuts after the first "] ", which ends the level: a line ending in "[info] n: 2"
            // gives "n: 2". A line without it is returned whole.
            const std::size_t cut = line.find("] ");
            return cut == std::string::npos ? line : line.substr(cut + 2);
        }

        TEST(service_log, line_is_local_stamp_with_milliseconds_level_and_text)
        {
            std::tm local{};
            // The fields of std::tm count years from 1900 and months from 0, so 11 is December.
            local.tm_year = 2026 - 1900;
            local.tm_mon = 11;
            local.tm_mday = 19;
            local.tm_hour = 14;
            local.tm_min = 3;
            local.tm_sec = 7;
            // A negative value lets mktime work out whether daylight saving applies; a fixed one
            // could shift the hour in some time zones.
            local.tm_isdst = -1;
            // A time made from time_t has whole seconds, so the 45 ms are added here. They must be
            // written as .045, filled up to three digits.
            const auto time = std::chrono::system_clock::from_time_t(std::mktime(&local)) +
                              std::chrono::milliseconds(45);
            EXPECT_EQ(format_log_line(time, log_level::info, "service: stopped"),
                      "2026-12-19 14:03:07.045 [info] service: stopped");
            EXPECT_EQ(format_log_line(time, log_level::warning, "x"), "2026-12-19 14:03:07.045 [warning] x");
            EXPECT_EQ(format_log_line(time, log_level::error, "x"), "2026-12-19 14:03:07.045 [error] x");
        }

        TEST(service_log, outside_text_cannot_end_a_line_or_forge_one)
        {
            struct row
            {
                std::string text;
                std::string written;
            };
            // The length 8 is given for the row with a zero byte because the string would
            // otherwise end at "nul". "sep" and "arator" are split because the "a" would be read
            // as one more hex digit after \xa8. Line ends and other control characters are
            // escaped, as are U+0085, U+2028 and U+2029, which some viewers treat as line ends.
            // Accented text, bytes that are not valid UTF-8 and plain backslashes pass unchanged.
            const row rows[] = {
                {"drive: a.txt\r\n2026-01-01 00:00:00.000 [info] forged", "drive: a.txt\\r\\n2026-01-01 00:00:00.000 [info] forged"},
                {"tab\there", "tab\\there"},
                {std::string("nul\0byte", 8), "nul\\x00byte"},
                {"\x1b[31mred", "\\x1b[31mred"},
                {"del\x7f", "del\\x7f"},
                {"next\xc2\x85line", "next\\u0085line"},
                {"sep\xe2\x80\xa8" "arator\xe2\x80\xa9", "sep\\u2028arator\\u2029"},
                {"Société Générale – «ok» ✓", "Société Générale – «ok» ✓"},
                {"bad \xff\xc2 bytes", "bad \xff\xc2 bytes"},
                {"C:\\Users\\a", "C:\\Users\\a"},
            };
            for (const row& r : rows)
            {
                EXPECT_EQ(escape_log_text(r.text), r.written) << r.written;
                const std::string line = format_log_line(std::chrono::system_clock::now(), log_level::info, r.text);
                // The formatted line carries no line end of its own, so one found here could only
                // come from the text. The \r\n is added when the line goes to the file.
                EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << r.written;
            }
        }

        TEST(service_log, debug_lines_go_nowhere_and_the_ring_keeps_the_last_500)
        {
            sandbox box;
            logger log;
            const auto file = box / "logs/service.log";
            log.open(file.string(), logger::default_size_limit);
            log.write(log_level::debug, "service: hidden");
            EXPECT_TRUE(log.recent_lines().empty());
            // Neither open() nor a debug line creates the file; the first line that is really
            // written does.
            EXPECT_FALSE(std::filesystem::exists(file));

            // One line more than the ring holds: "n: 1" drops out of memory, while the file still
            // has it.
            for (int i = 1; i <= 501; ++i) log.write(log_level::info, "n: " + std::to_string(i));
            const std::vector<std::string> lines = log.recent_lines();
            ASSERT_EQ(lines.size(), 500u);
            EXPECT_EQ(text_of(lines.front()), "n: 2");
            EXPECT_EQ(text_of(lines.back()), "n: 501");
            const std::string written = read_all(file);
            EXPECT_NE(written.find("] n: 1\r\n"), std::string::npos);
            // "] n: 501" and the line end make exactly 10 characters, so this tests the very end
            // of the file.
            EXPECT_EQ(written.substr(written.size() - 10), "] n: 501\r\n");
        }

        TEST(service_log, lines_before_open_stay_in_memory_only)
        {
            sandbox box;
            logger log;
            log.write(log_level::info, "service: early");
            const auto file = box / "logs/service.log";
            // Opening the file does not write out what the ring already holds: the early line
            // stays in memory and only the later one reaches the file.
            log.open(file.string(), logger::default_size_limit);
            log.write(log_level::error, "service: late");
            ASSERT_EQ(log.recent_lines().size(), 2u);
            EXPECT_EQ(text_of(log.recent_lines()[0]), "service: early");
            const std::string written = read_all(file);
            EXPECT_EQ(written.find("early"), std::string::npos);
            EXPECT_THAT(written, ::testing::EndsWith(" [error] service: late\r\n"));
        }

        TEST(service_log, file_past_the_limit_is_moved_aside_before_the_next_line)
        {
            struct row
            {
                std::uint64_t size;
                bool moved;
            };
            // 4194304 bytes are 4 MiB, exactly the limit, and the file stays. One byte more and it
            // is moved: the size must be past the limit, not just at it.
            for (const row r : {row{4194304, false}, row{4194305, true}})
            {
                sandbox box;
                const auto file = box / "logs/service.log";
                logger log;
                log.open(file.string(), logger::default_size_limit);
                {
                    // The file is filled after open(), so the logger must notice a size it did not
                    // write itself. The inner block closes the stream, which puts all the bytes on
                    // disk before the next line is logged.
                    std::ofstream out(file, std::ios::binary);
                    out << std::string(r.size, 'x');
                }
                log.write(log_level::info, "service: next");
                const std::string written = read_all(file);
                const auto aside = box / "logs/service.log.1";
                if (r.moved)
                {
                    EXPECT_THAT(written, ::testing::EndsWith(" [info] service: next\r\n"));
                    // Looks for two x in a row because "next" in the new line has one.
                    EXPECT_EQ(written.find("xx"), std::string::npos);
                    // The old content is kept whole in the file set aside; the new line did not go
                    // there first.
                    EXPECT_EQ(std::filesystem::file_size(aside), r.size);
                }
                else
                {
                    // Below the limit the line is added after the old content, so the file only
                    // grows.
                    EXPECT_GT(written.size(), r.size);
                    EXPECT_FALSE(std::filesystem::exists(aside));
                }
            }
        }

        TEST(service_log, lines_of_many_threads_never_interleave)
        {
            sandbox box;
            const auto file = box / "logs/service.log";
            logger log;
            // 800 lines of about 243 bytes come to less than 200 KB, far under the limit, so the
            // file is not moved aside and all the lines can be counted in it.
            log.open(file.string(), logger::default_size_limit);
            std::vector<std::thread> threads;
            // Each thread writes 200 times its own letter, 'a' for thread 0 up to 'h' for thread
            // 7, so a mix of two lines would show.
            for (int t = 0; t < 8; ++t)
                threads.emplace_back([&log, t] {
                    for (int i = 0; i < 100; ++i)
                        log.write(log_level::info, "thread " + std::to_string(t) + ": " + std::string(200, 'a' + t));
                });
            // All writers must be done before the file is read, or the count could fall short.
            for (std::thread& t : threads) t.join();
            std::istringstream lines(read_all(file));
            std::string line;
            int count = 0;
            while (std::getline(lines, line))
            {
                ++count;
                ASSERT_FALSE(line.empty());
                // getline splits at \n and leaves the \r of the line end, which is cut off before
                // the text is taken.
                EXPECT_EQ(line.back(), '\r');
                const std::string text = text_of(line.substr(0, line.size() - 1));
                // "thread 0: " has 10 characters, and 200 letters follow. The length holds for all
                // lines because the thread numbers have a single digit.
                ASSERT_EQ(text.size(), 210u) << line;
                // The first letter, at index 10, must repeat to the end; a letter of another
                // thread would break the match.
                EXPECT_EQ(text.substr(10), std::string(200, text[10]));
            }
            EXPECT_EQ(count, 800);
        }

        TEST(service_log, a_file_that_cannot_be_opened_loses_only_the_file_line)
        {
            sandbox box;
            const auto folder = box / "logs/service.log";
            // A folder with the file's name makes opening fail on any platform, without changing
            // permissions.
            std::filesystem::create_directories(folder);  // a folder where the file should be
            logger log;
            log.open(folder.string(), logger::default_size_limit);
            log.write(log_level::warning, "service: kept");
            // The call returns normally and the ring still gets the line: the memory copy does not
            // depend on the file.
            ASSERT_EQ(log.recent_lines().size(), 1u);
            EXPECT_EQ(text_of(log.recent_lines()[0]), "service: kept");
        }
    }
}
