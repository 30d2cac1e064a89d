/*
 * Checks how the installer behaves at its command line, partly by calling its functions and partly
 * by running the built programs as child processes. The direct tests cover reading switches and
 * numbers, and compare the payload's members with the files of the build tree. The process tests
 * give each run its own sandbox root, then judge it by exit code, by the log left in the temporary
 * folder and by the text it printed. Two programs take part: the installer with its payload, and
 * the bare copy that can only uninstall. One group starts the installer under the nobody account,
 * which needs the tests themselves to run as root.
 */
#include "setup/setup_entry.h"

#include "clients/tray/tray.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "setup/payload_staging.h"
#include "setup/setup_transaction.h"
#include "setup/zip_reader.h"
#include "tests/setup/installer_run.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;

    // Bound as references at namespace scope, so that the rows of the tables below can hold their
    // addresses.
    const std::string& installer = morvantel::testing::built_installer;
    const std::string& bare = morvantel::testing::bare_installer;

    TEST(setup_entry, switches_are_read_as_the_command_line_gives_them)
    {
        // An empty value is ambiguous, so presence is checked apart from it: {"/silent", "/lang"}
        // gives "" with the switch present, while {"/dirs", "/d"} asked for "/dir" gives "" with
        // the switch absent.
        struct row
        {
            argument_list args;
            const char* name;
            const char* value;
            bool present;
        };
        // The argument after a switch is its value even when it starts with a slash, so "/dir"
        // "/d" yields "/d" and absolute paths can be passed. Names are compared whole: "/dirs"
        // does not answer for "/dir".
        const row rows[] = {
            {{"/lang", "fr"}, "/lang", "fr", true},
            {{"/LANG", "de"}, "/lang", "de", true},           // names without case
            {{"/silent", "/lang"}, "/lang", "", true},         // a switch in last place has no value
            {{"/service"}, "/service", "", true},
            {{"/port", "1", "/port", "2"}, "/port", "1", true}, // the first one counts
            {{"x", "/dir", "/d"}, "/dir", "/d", true},
            {{"/dirs", "/d"}, "/dir", "", false},
            {{}, "/silent", "", false},
        };
        for (const auto& r : rows)
        {
            EXPECT_EQ(switch_value(r.args, r.name), r.value) << r.name;
            EXPECT_EQ(has_switch(r.args, r.name), r.present) << r.name;
        }
    }

    TEST(setup_entry, numbers_are_read_like_strtol)
    {
        // Reading stops at the first character that is no digit and never reports an error:
        // "8444x" gives 8444, "x80" and "" give 0, and a number too large is held at LONG_MAX. A
        // caller therefore has to check the range itself, and cannot tell text without digits from
        // a zero.
        const std::pair<const char*, long> rows[] = {
            {"8444", 8444}, {"8444x", 8444}, {"  +1024", 1024}, {"-5", -5}, {"x80", 0},
            {"", 0},        {"80", 80},      {"99999999999999999999999", LONG_MAX}, {"\t65535 ", 65535},
        };
        for (const auto& [text, n] : rows) EXPECT_EQ(read_decimal(text), n) << text;
    }

    using morvantel::testing::run;
    using morvantel::testing::temp_log;

    TEST(setup_entry, modes_end_with_the_exit_codes_and_log_lines_of_their_table)
    {
        struct row
        {
            const std::string* program;
            std::vector<std::string> args;
            int code;
            const char* log;     // a line the temporary log must hold, or empty
            bool shows_message;  // the no-payload message reaches the user
        };
        // The rows with an invalid port or drive expect the refused text back in the log exactly
        // as it was typed. For the drive both "C" and "c:" are refused, the first for want of a
        // colon, the second for its lower case.
        const row rows[] = {
            // The copy without payload only uninstalls; with other arguments it refuses.
            {&bare, {"/silent"}, 1, "", false},
            {&bare, {"/dir", "/x"}, 1, "", true},
            {&bare, {"/service"}, 1, "", true},  // /service with no value goes on to the other modes
            // Service control: an absent service counts as stopped; another value does nothing.
            {&bare, {"/service", "stop"}, 0, "", false},
            {&bare, {"/service", "STOP"}, 0, "", false},
            {&installer, {"/service", "nothing"}, 0, "", false},
            {&installer, {"/update"}, 1, "update: Morvantel is not installed in place: nothing done", false},
            {&installer, {"/silent", "/port", "80"}, 1, "invalid port: 80", false},
            {&installer, {"/silent", "/port", "x"}, 1, "invalid port: x", false},
            {&installer, {"/silent", "/drive", "C"}, 1, "invalid drive letter: C", false},
            {&installer, {"/silent", "/drive", "c:"}, 1, "invalid drive letter: c:", false},
        };
        for (const auto& r : rows)
        {
            // A new sandbox for each row keeps the log of one run from satisfying the check of the
            // next.
            morvantel::testing::sandbox box;
            std::string text;
            // The joined arguments serve only to name the row when an expectation fails.
            for (const auto& a : r.args) text += a + " ";
            morvantel::testing::run_result got = run(*r.program, r.args, box);
            EXPECT_EQ(got.code, r.code) << text;
            // Tests the first character: an empty text means that the row makes no claim about the
            // log.
            if (*r.log)
            {
                EXPECT_NE(temp_log(box).find(r.log), std::string::npos) << text << temp_log(box);
            }
            // Compared in both directions, so a row with false also proves that the message stayed
            // away, as with "/silent".
            bool shown = got.output.find("only uninstalls it") != std::string::npos;
            EXPECT_EQ(shown, r.shows_message) << text << got.output;
        }
    }

    TEST(setup_entry, the_installer_carries_every_built_deliverable_and_the_licences)
    {
        payload_view p = map_payload(installer);
        // The test stops here without a payload, because the archive would otherwise be opened on
        // a null pointer.
        ASSERT_NE(p.bytes, nullptr);
        zip_archive archive;
        std::string error;
        ASSERT_TRUE(zip_open(archive, p.bytes, p.size, error)) << error;
        std::vector<std::string> names;
        for (const auto& m : archive.members) names.push_back(m.name);
        for (const char* wanted : {"morvantel-service", "libmorvantel-engine.so", "libmorvantel-engine-avx2.so",
                                   "web/index.html", "web/openapi.json", "licenses/zlib.txt", "licenses/sqlite.txt"})
            EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
        // Packages used to build the web pages must not slip into the payload, at whatever depth
        // of the member's path.
        for (const auto& name : names) EXPECT_EQ(name.find("node_modules"), std::string::npos) << name;

        // Each member comes out byte for byte as it was built.
        for (const auto& m : archive.members)
        {
            // The tray reads its own version from the same section.
            const bool versioned = m.name == "morvantel-service" || m.name == "morvantel-tray";
            // rfind with position 0 is a prefix test. It lets the libraries through, while
            // "licenses/zlib.txt" starts with "lic" and is skipped like the web files; of the
            // rest, only the two versioned programs are compared.
            if (m.name.rfind("lib", 0) != 0 && !versioned) continue;
            std::string built;
            // Each compared member comes from one of three build folders: the service from
            // /service/, the tray from /clients/, a library from /engine/. A library built
            // elsewhere would make the read below fail.
            std::string path = std::string(MVT_BINARY_DIR) +
                               (m.name == "morvantel-service" ? "/service/" : versioned ? "/clients/" : "/engine/") + m.name;
            // The limit is 2 GiB; the cast comes before the shift because 1 << 31 does not fit a
            // signed int.
            ASSERT_TRUE(read_file(path, built, std::uint64_t(1) << 31)) << path;
            std::string out;
            // The callback appends, so the result is the same whether the member arrives in one
            // piece or in several.
            ASSERT_TRUE(zip_extract(archive, m,
                                    [&](const unsigned char* d, std::size_t n) {
                                        out.append(reinterpret_cast<const char*>(d), n);
                                        return true;
                                    },
                                    error))
                << error;
            if (!versioned)
            {
                // A plain comparison inside EXPECT_TRUE keeps a failure from printing two whole
                // binaries, as EXPECT_EQ would.
                EXPECT_TRUE(out == built) << m.name;
                continue;
            }
            // The programs the installer checks carry its version besides the built bytes.
            morvantel::testing::sandbox box;
            // The version is read from a file, not from memory, so the extracted bytes are written
            // out first.
            std::string copy = (box / "extracted").string();
            ASSERT_TRUE(write_file_atomic(copy, out));
            EXPECT_EQ(program_version(copy), installer_version);
            // The program in the build tree has no version yet: it is added when the payload is
            // made. That is why these members cannot be compared byte for byte, and only have to
            // be no smaller than the built file.
            EXPECT_EQ(program_version(path), "");
            EXPECT_GE(out.size(), built.size());
            // A tray whose file is newer than itself relaunches: the version
            // it is built with must be the one the payload writes.
            if (m.name == "morvantel-tray")
            {
                EXPECT_STREQ(tray_version, installer_version);
            }
        }
        // The copy without payload is the program alone.
        EXPECT_EQ(map_payload(bare).bytes, nullptr);
        std::string bare_bytes;
        ASSERT_TRUE(read_file(bare, bare_bytes, std::uint64_t(1) << 30));
        // The program part of the installer must be as long as the bare copy, which means that the
        // payload begins right where the program ends.
        EXPECT_EQ(p.program_size, bare_bytes.size());
    }

    TEST(setup_entry, unzip_reads_the_installer_as_an_archive)
    {
        if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
        // With -t unzip checks the stored data without writing files. It ends with 1 on mere
        // warnings too, such as unexpected bytes before the archive, so the 0 expected below also
        // covers the offsets behind the program part.
        std::string command = "unzip -tq '" + installer + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

namespace
{
    using namespace morvantel;
    using morvantel::testing::run;
    using morvantel::testing::temp_log;

    // The installer run by another account than the sandbox's (nobody),
    // without a display: the modes that change the system refuse at once.
    morvantel::testing::run_result run_as_nobody(const std::string& program, const std::vector<std::string>& args,
                                                 const morvantel::testing::sandbox& box)
    {
        const std::string tmp = (box / "tmp").string();
        // The other account must be able to pass through the sandbox root and to write its log in
        // tmp, hence the two modes set next. They are set with chmod because the umask does not
        // cut them down there.
        create_folders(tmp);
        ::chmod(box.root().c_str(), 0755);
        ::chmod(tmp.c_str(), 01777);
        const std::string out = (box / "tmp/output.txt").string();
        morvantel::testing::run_result r;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Opened while the child is still root; the descriptors stay valid after the change of
            // account.
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            // The recorder without a display opens /dev/stderr again as nobody.
            ::fchmod(fd, 0666);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            // The group goes first, since after setuid the process would no longer be allowed to
            // change it. _exit leaves the child without running the exit handlers or flushing the
            // buffers copied from the test program; 120 and 121 stand apart from the 0 and 1 that
            // the tests expect.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(120);
            // The environment is built from nothing rather than inherited, so no display setting
            // of the caller reaches the installer.
            std::vector<std::string> env_texts = {"MORVANTEL_ROOT=" + box.root().string(), "TMPDIR=" + tmp,
                                                  "PATH=/usr/bin:/bin", "LANG=C"};
            std::vector<char*> env;
            // The pointers refer into env_texts, which must not grow or change from here until
            // execve; the same holds for argv_texts below.
            for (auto& e : env_texts) env.push_back(e.data());
            env.push_back(nullptr);
            std::vector<std::string> argv_texts = {program};
            argv_texts.insert(argv_texts.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : argv_texts) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execve(program.c_str(), argv.data(), env.data());
            ::_exit(121);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal has no exit code and is reported as -1, which no row expects.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read only after waitpid, when the child has written all its output.
        r.output = morvantel::testing::text_of(out);
        return r;
    }

    TEST(setup_entry, modes_that_change_the_system_need_administrator_rights)
    {
        if (::geteuid() != 0) GTEST_SKIP() << "the test runs the installer as another account";
        struct row
        {
            std::vector<std::string> args;
            int code;
            bool refused;  // the log says that the rights are missing
            bool message;  // the user is told (not silent)
        };
        // The message follows silence and not the mode: "/service stop" tells the user, while
        // "/service restart /silent" is refused with the log line alone. An unknown service action
        // ends with 0 before rights matter.
        const row rows[] = {
            {{"/silent"}, 1, true, false},
            {{"/silent", "/uninstall"}, 1, true, false},
            {{"/update"}, 1, true, false},               // always silent
            {{"/service", "stop"}, 1, true, true},
            {{"/service", "restart", "/silent"}, 1, true, false},
            {{"/service", "nothing"}, 0, false, false},  // does nothing, needs nothing
            {{}, 1, true, true},                         // the assistant
        };
        for (const auto& r : rows) {
            morvantel::testing::sandbox box;
            std::string text;
            for (const auto& a : r.args) text += a + " ";
            const auto got = run_as_nobody(morvantel::testing::built_installer, r.args, box);
            EXPECT_EQ(got.code, r.code) << text << got.output;
            const std::string log = temp_log(box);
            // An equality, so the row that needs no rights also proves that the refusal was not
            // logged.
            EXPECT_EQ(log.find("administrator rights are needed: nothing done") != std::string::npos, r.refused)
                << text << log;
            EXPECT_EQ(got.output.find("message_box \"Morvantel\" warning \"Morvantel setup needs administrator rights") !=
                          std::string::npos,
                      r.message)
                << text << got.output;
            // The update mode would log "not installed" in an empty sandbox; its absence shows
            // that the rights are checked before the mode starts.
            EXPECT_EQ(log.find("not installed"), std::string::npos) << text << "nothing else ran";
        }
        // The sandbox's own account counts as the administrator: the same
        // refused switches go on to their modes.
        morvantel::testing::sandbox box;
        // The same "/update" that nobody was refused now gets as far as its own check. The exit
        // code is 1 in both cases, so only the log tells them apart.
        const auto got = run(morvantel::testing::built_installer, {"/update"}, box);
        EXPECT_EQ(got.code, 1);
        EXPECT_NE(temp_log(box).find("update: Morvantel is not installed in place: nothing done"), std::string::npos);
        EXPECT_EQ(temp_log(box).find("administrator rights"), std::string::npos);
    }

    TEST(setup_entry, the_assistant_of_an_uninstallation_says_when_nothing_is_installed)
    {
        for (const auto& [program, args] :
             std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {morvantel::testing::built_installer, {"/uninstall"}},
                 {morvantel::testing::bare_installer, {}},
                 {morvantel::testing::bare_installer, {"/lang", "fr"}}}) {
            morvantel::testing::sandbox box;
            const auto got = run(program, args, box);
            EXPECT_EQ(got.code, 1) << program;
            // Without a display the message goes to the standard error as the recorder's line.
            const std::string wanted = args.empty() ? "Morvantel is not installed." : "Morvantel";
            EXPECT_NE(got.output.find("message_box \"Morvantel\" information \"" + wanted), std::string::npos)
                << got.output;
        }
    }
}
