/*
 * Tests the setup log, which holds its lines in memory until a run may write to the data folder,
 * and otherwise ends in a file in the temporary folder. The destination flag and the waiting lines
 * are global to the process, so the fixture resets them around each test. The tests follow lines
 * through the switch to the data folder, the way back out of it, and the copying of the service
 * log's end.
 */
#include "setup/setup_log.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;

    class log : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        void SetUp() override
        {
            // Sends the temporary log into the sandbox.
            setenv("TMPDIR", box.root().c_str(), 1);
            std::lock_guard lock(setup_log_mutex());
            setup_log_to_data_folder() = false;
        }
        void TearDown() override
        {
            // Empties the waiting lines so that the next test starts without them. It must come
            // before unsetenv, or the file would land in the real temporary folder.
            write_temp_setup_log();
            unsetenv("TMPDIR");
        }
        std::string logs() { return join_path(data_folder(), "logs"); }
        std::string read(const std::string& path)
        {
            std::string out;
            read_file(path, out, 1 << 24);
            return out;
        }
        // The folder must exist before the flag is set. The empty append, made with the mutex
        // held, writes out the lines waiting so far and adds none of its own.
        void switch_on()
        {
            create_folders(logs());
            std::lock_guard lock(setup_log_mutex());
            setup_log_to_data_folder() = true;
            append_setup_log("");
        }
    };

    TEST_F(log, lines_wait_in_memory_then_go_to_the_data_folder)
    {
        setup_log("first");
        EXPECT_FALSE(file_exists(join_path(logs(), "setup.log")));
        switch_on();
        setup_log("second");
        std::string text = read(join_path(logs(), "setup.log"));
        // Matches the whole text, so a blank line from the empty append or a doubled line would
        // fail.
        EXPECT_TRUE(std::regex_match(text, std::regex(
            "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ first\n\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ second\n"))) << text;
        // Nothing is waiting any more, so no temporary file may appear.
        write_temp_setup_log();
        EXPECT_FALSE(file_exists(temp_setup_log_path()));
    }

    TEST_F(log, a_run_that_never_trusts_the_data_folder_ends_in_the_temporary_folder)
    {
        setup_log("refused");
        write_temp_setup_log();
        // A second call must not write the same lines again; the first and last place of the word
        // are compared below.
        write_temp_setup_log();
        std::string text = read(temp_setup_log_path());
        EXPECT_NE(text.find(" refused\n"), std::string::npos);
        EXPECT_EQ(text.find("refused"), text.rfind("refused"));
    }

    TEST_F(log, taking_the_log_back_keeps_the_earlier_runs_in_order)
    {
        create_folders(logs());
        std::ofstream(join_path(logs(), "setup.log")) << "earlier run\n";
        switch_on();
        setup_log("this run");
        // Moves the log, earlier runs included, out of the data folder, so that it outlives the
        // folder's removal.
        take_back_setup_log();
        setup_log("after removal");
        write_temp_setup_log();
        std::string text = read(temp_setup_log_path());
        EXPECT_EQ(text.find("earlier run\n"), 0u);
        EXPECT_LT(text.find("this run"), text.find("after removal"));
    }

    TEST_F(log, the_service_tail_is_cut_after_a_line_feed)
    {
        create_folders(logs());
        struct row { std::string content, kept; };
        std::string exact(4096, 'x');
        std::string longer = "a\n" + std::string(4095, 'y');   // 4097 bytes, a line feed at offset 1
        std::string no_feed(4097, 'z');
        // The tail holds at most 4096 bytes. Of the 4097 in the second row the last 4096 begin
        // with the line feed, and cutting after it leaves 4095. Without a line feed all 4096 stay.
        const row rows[] = {{exact, exact}, {longer, std::string(4095, 'y')}, {no_feed, std::string(4096, 'z')}};
        for (const auto& r : rows)
        {
            std::ofstream(join_path(logs(), "service.log"), std::ios::trunc) << r.content;
            log_service_tail();
            std::string p = pending_setup_log();
            std::string mark = "the end of the log of the service:\n";
            // The waiting lines pile up over the rows, so the last mark belongs to the current
            // one.
            auto at = p.rfind(mark);
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(p.substr(at + mark.size()), r.kept + "\n");
        }
    }
}
