// The drive over a service with the stand-in engine: files dropped in the
// drop folder are protected in place, recorded and evented; refused files
// leave for their owner's folder; folders take their protected names.
#include "service/drive/drive.h"

#include "platform/accounts.h"
#include "platform/desktop_user.h"
#include "platform/drive_letter.h"
#include "platform/registry.h"
#include "service/drive/drive_bookmark.h"
#include "service/records/digests.h"
#include "tests/service/core/service_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace morvantel::testing
{
    namespace
    {
        // Missing parent folders are made first, so a test can drop "Alice/Alice Two/x.txt" in one
        // call. The stream is a temporary that closes at the end of its statement, so the file has
        // no writer left when the call returns. An existing file is replaced, not appended to.
        void write(const fs::path& path, const std::string& content)
        {
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << content;
        }

        // A file that cannot be opened gives an empty string instead of an error, so the function
        // can be polled before the file exists.
        std::string read(const fs::path& path)
        {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }

        // Most results come from the drive's own work in the background, so tests poll for them
        // here. The condition runs about ten times a second and must be fit to be repeated. The
        // steady clock keeps a change of the system time from shortening or stretching the wait.
        bool wait_until(const std::function<bool()>& done, int seconds = 40)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (std::chrono::steady_clock::now() < end)
            {
                if (done()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // One last look after the deadline, so a condition that came true during the final
            // sleep still counts.
            return done();
        }

        // Uses lstat, so a link reports its own mode and not that of its target. The mask 07777
        // keeps the sticky bit, which the check of the drop folder against 01777 needs. A path
        // that cannot be looked up gives 0.
        mode_t mode_of(const fs::path& path)
        {
            struct stat st{};
            return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
        }

        // Asks the shell, whose "command -v" exits with 0 only when the tool is found. Tests skip
        // themselves when it is missing.
        bool have(const char* tool)
        {
            return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
        }

        // Files the test made immutable (chattr +i), made changeable again
        // when the test ends so that its sandbox can go.
        struct immutable_files
        {
            std::vector<fs::path> files;
            bool set(const fs::path& file)
            {
                // Noted before chattr runs, so the destructor also covers a file whose chattr
                // reported a failure. Clearing a flag that was not set does no harm.
                files.push_back(file);
                return std::system(("chattr +i '" + file.string() + "' 2>/dev/null").c_str()) == 0;
            }
            // Runs on each way out of the test body, including the return behind a skip or a
            // failed ASSERT. An immutable file cannot be deleted even by root.
            ~immutable_files()
            {
                for (const fs::path& f : files) std::system(("chattr -i '" + f.string() + "' 2>/dev/null").c_str());
            }
        };

        // The paths below folder, relative to it, taken from the listing
        // alone: the drive renames its temporary output while the folder is
        // listed, and fs::relative, which looks each path up again, throws
        // for an entry gone meanwhile.
        std::set<std::string> names_in(const fs::path& folder)
        {
            // The set holds folders as well as files, so a test that counts files has to filter
            // it. A folder that cannot be opened gives an empty set, because the iterator reports
            // the error through ec and then equals the end.
            std::set<std::string> out;
            std::error_code ec;
            for (const auto& item : fs::recursive_directory_iterator(folder, ec))
                out.insert(item.path().lexically_relative(folder).string());
            return out;
        }
    }

    // Fixture for one drive at a time over the service of the base fixture. A test drops files
    // below drop() and then reads the outcome from the disk, from events() and from the rows of
    // the folder "drive". Tests that need a hook set before the first scan build drive_ themselves
    // instead of calling start.
    class drive_test : public service_test
    {
    protected:
        void SetUp() override
        {
            start_test_engine();
            settings(100, 30, 1);
        }

        // drive_ is still null when a test skips before starting one. Stopping a drive the test
        // has already stopped is fine, since stop can be repeated.
        void TearDown() override
        {
            if (drive_) drive_->stop();
        }

        // Builds a new drive each time, which is how tests imitate a restart. The new object is
        // constructed before the old one is destroyed, so a running drive has to be stopped first.
        // A failed start is not asserted here; its text is left in error_ for the test to check.
        void start(const std::string& letter = "M")
        {
            drive_ = std::make_unique<drive>(service_);
            std::string error;
            drive_->start(letter, error);
            error_ = error;
        }

        // Reads from the beginning with a limit of 1000, well above the 300 events of the largest
        // test. A test that expects more than that needs a higher limit, or its count would be cut
        // off.
        std::vector<json> events() { return db().events_after(0, 1000).items(); }

        // The kinds, paths and messages of the events, oldest first.
        std::vector<std::string> event_lines()
        {
            // One line joins the three parts with spaces, as in "protected \p-letter.txt 1 values,
            // 0 entries left out". Tests compare whole lines, so a changed wording of a message
            // shows up here.
            std::vector<std::string> out;
            for (const json& e : events())
                out.push_back(e.member("kind").text + " " + e.member("path").text + " " + e.member("message").text);
            return out;
        }

        // The desktop user the drive will find, with a home folder of its
        // own below the sandbox: as root "nobody" with a session folder,
        // otherwise the test's own account.
        bool desktop_account(platform::user_account& account, std::string& why)
        {
            // Only root can give files to another account, so a run without root has to use its
            // own account as the desktop user.
            uid_t uid = ::geteuid();
            if (uid == 0)
            {
                // getpwnam returns storage that a later account lookup may overwrite. The uid is
                // therefore copied and the group read before account_of is called.
                const passwd* nobody = ::getpwnam("nobody");
                if (!nobody)
                {
                    why = "no account \"nobody\"";
                    return false;
                }
                uid = nobody->pw_uid;
                // That account must reach its home below the sandbox.
                for (fs::path p = box_.root().parent_path(); p != p.parent_path(); p = p.parent_path())
                    if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
                    {
                        // Passing through a folder needs its execute bit. The loop checks the
                        // folders above the sandbox, which the test leaves as they are; the
                        // sandbox's own root is opened with 0755 instead.
                        why = p.string() + " cannot be traversed by other users";
                        return false;
                    }
                ::chmod(box_.root().c_str(), 0755);
                // Made by root and so owned by root at first; the chown that follows hands the
                // session folder to the account.
                fs::create_directories(box_ / ("run/user/" + std::to_string(uid)));
                if (::chown((box_ / ("run/user/" + std::to_string(uid))).c_str(), uid, nobody->pw_gid) != 0) return false;
            }
            if (!platform::account_of(uid, account))
            {
                why = "no entry of the account database";
                return false;
            }
            fs::create_directories(account.home);
            // Opens each folder from the home up to the sandbox root, so the account can reach its
            // home. The second condition ends the walk at the top of the file system if the home
            // does not lie below the sandbox.
            for (fs::path p = account.home; p != box_.root() && p != p.parent_path(); p = p.parent_path())
                ::chmod(p.c_str(), 0755);
            // Only the home folder itself changes owner here. Whatever a test writes below it
            // later still belongs to the test's account until give is called.
            return ::chown(account.home.c_str(), account.uid, account.gid) == 0;
        }

        // Hands over path and each folder between it and the home: for ".config/gtk-3.0/bookmarks"
        // that is the file, "gtk-3.0" and ".config". The path must lie below the home, since
        // reaching the home is what ends the loop. lchown changes a link itself and leaves its
        // target's owner alone.
        void give(const platform::user_account& account, const fs::path& path)
        {
            for (fs::path p = path; p != fs::path(account.home); p = p.parent_path())
                ASSERT_EQ(::lchown(p.c_str(), account.uid, account.gid), 0) << p;
        }

        fs::path drop() const { return box_ / "data/drive"; }
        // Lies beside the drop folder and not inside it, so refused files do not appear in
        // names_in(drop()).
        fs::path refused() const { return box_ / "data/refused"; }

        std::unique_ptr<drive> drive_;
        std::string error_;
    };

    TEST_F(drive_test, a_drive_never_started_reports_empty_status_and_an_empty_letter_starts_nothing)
    {
        drive_ = std::make_unique<drive>(service_);
        const json status = drive_->status_json();
        EXPECT_EQ(status.member("letter").text, "");
        EXPECT_FALSE(status.member("mounted").flag);
        EXPECT_EQ(status.member("folder").text, "");
        // The fallback of -1 tells a missing count from a real zero.
        EXPECT_EQ(status.member("files").integer_or(-1), 0);
        EXPECT_EQ(status.member("refused_folder").text, "");
        drive_->stop();
        start("");
        EXPECT_FALSE(drive_->status_json().member("mounted").flag);
        // With an empty letter the drive does not even create its drop folder.
        EXPECT_FALSE(fs::exists(drop()));
        // Two stops in a row, for a drive that had nothing to take down, must both be harmless.
        drive_->stop();
        drive_->stop();
    }

    TEST_F(drive_test, the_letter_points_at_the_drop_folder_while_the_drive_runs)
    {
        start("M");
        EXPECT_EQ(error_, "");
        std::string target;
        ASSERT_TRUE(platform::query_drive_letter("M", target));
        EXPECT_EQ(target, drop().string());
        const json status = drive_->status_json();
        EXPECT_TRUE(status.member("mounted").flag);
        EXPECT_EQ(status.member("folder").text, drop().string());
        EXPECT_EQ(status.member("refused_folder").text, refused().string());
        // Everyone may drop files, and the sticky bit keeps users from deleting or renaming the
        // files of others.
        EXPECT_EQ(mode_of(drop()), 01777u);
        platform::registry::value label;
        // Windows Explorer reads a drive's label from the DefaultLabel key below this path. The
        // text is the key's unnamed value, hence the empty value name in the read.
        const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\M";
        ASSERT_TRUE(platform::registry::read_value(platform::registry::hive::local_machine, key + "\\DefaultLabel", "",
                                                   label));
        EXPECT_EQ(label.data, "Morvantel");
        drive_->stop();
        EXPECT_FALSE(platform::query_drive_letter("M", target));
        // The whole key of the letter has to go, not just the label below it.
        EXPECT_FALSE(platform::registry::key_exists(platform::registry::hive::local_machine, key));
        EXPECT_FALSE(drive_->status_json().member("mounted").flag);
    }

    TEST_F(drive_test, a_letter_of_an_earlier_run_is_taken_over_and_another_target_refused)
    {
        int code = 0;
        // Sets up what a drive that ended without a stop leaves behind: the letter is defined
        // already and points at the same drop folder. "N" is defined too, but points elsewhere, so
        // the two starts differ only in the target they find.
        ASSERT_TRUE(platform::define_drive_letter("M", drop().string(), code));
        ASSERT_TRUE(platform::define_drive_letter("N", (box_ / "elsewhere").string(), code));
        start("M");
        EXPECT_TRUE(drive_->status_json().member("mounted").flag);
        drive_->stop();
        start("N");
        const json status = drive_->status_json();
        EXPECT_FALSE(status.member("mounted").flag);
        EXPECT_EQ(status.member("error").text, "the letter N: is taken by another drive");
        // The reason must arrive both in the status and through the error argument of start.
        EXPECT_EQ(error_, "the letter N: is taken by another drive");
        drive_->stop();
        std::string target;
        // A drive that did not get the letter must not take it away when it stops, so the other
        // mapping is still there.
        ASSERT_TRUE(platform::query_drive_letter("N", target));
        EXPECT_EQ(target, (box_ / "elsewhere").string());
    }

    // The drive adds one line to the user's GTK bookmarks while it runs and takes out just that
    // line when it stops. SUDO_UID and PKEXEC_UID are cleared first, because they name whoever
    // called sudo or pkexec and could point the search for the desktop user at a different
    // account.
    TEST_F(drive_test, the_desktop_user_file_manager_shows_the_letter_once_while_the_drive_runs)
    {
        ::unsetenv("SUDO_UID");
        ::unsetenv("PKEXEC_UID");
        platform::user_account user;
        std::string why;
        if (!desktop_account(user, why)) GTEST_SKIP() << why;
        const fs::path file = fs::path(user.home) / ".config/gtk-3.0/bookmarks";
        // Both shapes of a GTK bookmark: an address followed by a label that itself contains a
        // space, and an address alone. Both must come through unchanged.
        const std::string others = "file:///home/someone/Work Work\nfile:///tmp\n";
        const std::string line = bookmark_uri(platform::drive_letter_path("M")) + " Morvantel (M:)\n";
        write(file, others);
        // Run as root, write leaves the file and its folders owned by root, so they are handed to
        // the user before the drive starts. The owner check further down relies on this.
        give(user, file);
        start("M");
        EXPECT_EQ(read(file), others + line);
        struct stat st{};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user.uid) << "the file stays the user's";
        drive_->stop();
        EXPECT_EQ(read(file), others);

        // The line a killed drive left behind is not doubled.
        write(file, others + line);
        give(user, file);
        start("M");
        EXPECT_EQ(read(file), others + line);
        drive_->stop();
        EXPECT_EQ(read(file), others);

        // A bookmarks file that is a link is left alone, and so is its target.
        fs::remove(file);
        // The target lies outside the home, so a drive that followed the link would change a file
        // elsewhere.
        const fs::path target = box_ / "elsewhere-bookmarks";
        write(target, others);
        fs::create_symlink(target, file);
        give(user, file);
        start("M");
        // The bookmark is an extra: the letter is mounted even when no bookmark can be written.
        EXPECT_TRUE(drive_->status_json().member("mounted").flag);
        drive_->stop();
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(read(target), others);

        // With no home folder, nothing is made.
        fs::remove_all(user.home);
        start("M");
        drive_->stop();
        EXPECT_FALSE(fs::exists(user.home));
    }

    TEST_F(drive_test, dropped_files_are_protected_in_place_recorded_and_evented)
    {
        start();
        write(drop() / "letter.txt", "Dear Alice, hello.");
        write(drop() / "keep-notes.txt", "Alice and Alice");
        // This name and "x.tmp" have the shape of an Office lock file and of a temporary file.
        // Both contain "Alice" and must still be left alone, which is why four drops lead to only
        // two events.
        write(drop() / "~$draft.docx", "Alice");
        write(drop() / "x.tmp", "Alice");
        ASSERT_TRUE(wait_until([&] { return events().size() >= 2; })) << ::testing::PrintToString(event_lines());
        EXPECT_FALSE(fs::exists(drop() / "letter.txt"));
        const std::string out = read(drop() / "p-letter.txt");
        EXPECT_EQ(out.find("Alice"), std::string::npos) << out;
        EXPECT_NE(out.find("Bella"), std::string::npos);
        const std::string kept = read(drop() / "keep-notes.txt");
        EXPECT_EQ(kept.find("Alice"), std::string::npos) << kept;
        EXPECT_EQ(read(drop() / "~$draft.docx"), "Alice");
        EXPECT_EQ(read(drop() / "x.tmp"), "Alice");
        std::set<std::string> lines;
        for (const std::string& line : event_lines()) lines.insert(line);
        // The number counts the replaced values: one "Alice" in letter.txt, two in keep-notes.txt.
        // A set is compared because the order in which the two files are finished is not fixed.
        EXPECT_EQ(lines, (std::set<std::string>{"protected \\p-letter.txt 1 values, 0 entries left out",
                                                "protected \\keep-notes.txt 2 values, 0 entries left out"}));
        const auto rows = db().folder_files("drive");
        ASSERT_EQ(rows.size(), 2u);
        for (const folder_file& row : rows)
        {
            EXPECT_EQ(row.state, "protected");
            EXPECT_GT(row.record, 0);
            // The row must describe the output now on the disk and not the original.
            EXPECT_EQ(row.size, static_cast<std::int64_t>(fs::file_size(drop() / row.path)));
        }
        EXPECT_EQ(drive_->status_json().member("files").integer_or(0), 2);
        // Nothing is left beside the outputs, and nothing is done twice.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // After three more seconds of running, the outputs themselves must not have been taken for
        // new drops, which would show as a third event or a name like "p-p-letter.txt".
        EXPECT_EQ(names_in(drop()), (std::set<std::string>{"p-letter.txt", "keep-notes.txt", "~$draft.docx", "x.tmp"}));
        EXPECT_EQ(events().size(), 2u);
    }

    TEST_F(drive_test, a_file_still_open_for_writing_waits_until_its_writer_is_done)
    {
        start();
        {
            // The flush puts the first line on the disk while the stream stays open, so the file
            // looks complete and unchanged to anyone who goes by size and time alone.
            std::ofstream writer(drop() / "slow.txt", std::ios::binary);
            writer << "Alice one\n" << std::flush;
            // Longer than a file must stay unchanged before it is processed.
            std::this_thread::sleep_for(std::chrono::milliseconds(4500));
            EXPECT_TRUE(events().empty());
            writer << "Alice two\n" << std::flush;
        }
        // The stream closed at the end of the block above, and only then may the file be taken.
        ASSERT_TRUE(wait_until([&] { return events().size() == 1; }));
        const std::string out = read(drop() / "p-slow.txt");
        EXPECT_EQ(out.find("Alice"), std::string::npos) << out;
        EXPECT_NE(out.find("two"), std::string::npos) << out;
        // Two values in a single event show that both lines went through one protection.
        EXPECT_EQ(event_lines()[0], "protected \\p-slow.txt 2 values, 0 entries left out");
    }

    TEST_F(drive_test, a_file_changed_while_it_is_protected_keeps_its_change_and_is_protected_again)
    {
        start();
        write(drop() / "slow-a.txt", "Alice first\n");
        // The protection starts 2 to 3.6 s after the drop and lasts 4 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(4600));
        // The change has to land inside the protection. That starts after 3.6 s at the latest and
        // ends after 2 + 4 = 6 s at the earliest, so 4.6 s falls within it in each case.
        std::ofstream(drop() / "slow-a.txt", std::ios::app) << "Alice changed\n";
        // The result of the first pass is dropped without an event, so one event stands for the
        // second pass. The longer limit leaves time for both.
        ASSERT_TRUE(wait_until([&] { return events().size() == 1; }, 60));
        const std::string out = read(drop() / "p-slow-a.txt");
        EXPECT_EQ(out.find("Alice"), std::string::npos) << out;
        EXPECT_NE(out.find("changed"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(drop() / "slow-a.txt"));
        EXPECT_EQ(db().folder_files("drive").size(), 1u);
    }

    TEST_F(drive_test, an_output_copied_back_is_recognised_without_a_new_protection)
    {
        start();
        write(drop() / "a.txt", "Alice");
        ASSERT_TRUE(wait_until([&] { return fs::exists(drop() / "p-a.txt") && events().size() == 1; }));
        fs::copy_file(drop() / "p-a.txt", drop() / "copy.txt");
        // A recognised copy raises no event, so its new row is the only sign that the drive has
        // dealt with it.
        ASSERT_TRUE(wait_until([&] { return db().folder_files("drive").size() == 2; }));
        EXPECT_EQ(read(drop() / "copy.txt"), read(drop() / "p-a.txt"));
        EXPECT_EQ(events().size(), 1u);
        const auto rows = db().folder_files("drive");
        // Both rows share one record, so the copy did not create a second one. It also keeps the
        // name copy.txt and does not become p-copy.txt.
        EXPECT_EQ(rows[0].record, rows[1].record);
    }

    TEST_F(drive_test, an_output_that_cannot_take_the_original_place_leaves_the_original_with_a_kept_event)
    {
        start();
        // Both shapes: an output under the original's own name (keep-a.txt)
        // and one under another name (b.txt gives p-b.txt).
        write(drop() / "locked/keep-a.txt", "Alice one");
        write(drop() / "locked/b.txt", "Alice two");
        // As root the originals are made immutable, so the folder takes the
        // temporary output but neither rename nor removal of an original
        // works; otherwise the folder itself is read-only.
        immutable_files immutable;
        // Root is not held back by permission bits, so 0555 on the folder would change nothing for
        // it. The lock has to be in place before the files have rested long enough to be
        // processed, so it follows directly after the writes.
        if (::geteuid() == 0)
        {
            if (!have("chattr") || !immutable.set(drop() / "locked/keep-a.txt") ||
                !immutable.set(drop() / "locked/b.txt"))
                GTEST_SKIP() << "chattr +i is not supported where the test runs";
        }
        else
        {
            ASSERT_EQ(::chmod((drop() / "locked").c_str(), 0555), 0);
        }
        ASSERT_TRUE(wait_until([&] { return events().size() >= 2; })) << ::testing::PrintToString(event_lines());
        std::set<std::string> lines;
        for (const std::string& line : event_lines()) lines.insert(line);
        const std::string why = " the protected file cannot take the place of the original, which stays as it is";
        EXPECT_EQ(lines, (std::set<std::string>{"kept \\locked\\keep-a.txt" + why, "kept \\locked\\b.txt" + why}));
        // The originals stay as they were, and nothing is left beside them.
        EXPECT_EQ(read(drop() / "locked/keep-a.txt"), "Alice one");
        EXPECT_EQ(read(drop() / "locked/b.txt"), "Alice two");
        EXPECT_EQ(names_in(drop() / "locked"), (std::set<std::string>{"keep-a.txt", "b.txt"}));
        // A row for the folder "locked" is allowed, but neither file may have one, as neither was
        // protected.
        for (const folder_file& row : db().folder_files("drive")) EXPECT_EQ(row.state, "folder") << row.path;
        // The records made for the outputs are forgotten again.
        EXPECT_EQ(db().count_files(""), 0);
        ::chmod((drop() / "locked").c_str(), 0755);
    }

    TEST_F(drive_test, files_and_folders_copied_by_rsync_are_each_protected_once_under_their_final_name)
    {
        if (!have("rsync")) GTEST_SKIP() << "rsync is not installed";
        start();
        // A tree of small files and one file written slowly: rsync writes
        // each into a hidden temporary (.name.XXXXXX) and renames it.
        const fs::path source = box_ / "source/Alice";
        std::set<std::string> dropped;
        for (int i = 0; i < 12; ++i)
        {
            // Spreads the twelve files over three depths: 0 gives "f0.txt", 1 gives "one/f1.txt"
            // and 2 gives "one/two/f2.txt", then it starts over, so each depth gets four.
            const std::string rel = (i % 3 == 0 ? "" : i % 3 == 1 ? "one/" : "one/two/") + ("f" + std::to_string(i) + ".txt");
            write(source / rel, "Alice " + std::to_string(i) + "\n");
            dropped.insert(rel);
        }
        std::string slow = "Alice slow\n";
        while (slow.size() < 120000) slow += "filler line of the slow file\n";
        write(source / "one/slow.txt", slow);
        // The source has no trailing slash, so rsync creates the folder "Alice" itself inside the
        // drop folder. The limit of 30 KiB a second stretches the 120000 bytes over about four
        // seconds, so the hidden temporary is there long enough for the drive to come across it.
        const std::string command = "rsync -a --bwlimit=30 '" + source.string() + "' '" + drop().string() + "/'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_TRUE(wait_until([&] { return fs::exists(drop() / "Bella/one/p-slow.txt"); }, 60))
            << ::testing::PrintToString(names_in(drop())) << ::testing::PrintToString(event_lines());
        // Twelve small files and the slow one make 13 events.
        ASSERT_TRUE(wait_until([&] { return events().size() >= 13; }, 30));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::set<std::string> expected_events;
        for (const std::string& rel : dropped)
        {
            // On the disk the folder ends up renamed as well: "one/two/f2.txt" is expected at
            // "Bella/one/two/p-f2.txt".
            const fs::path out = fs::path("Bella") / fs::path(rel).parent_path() / ("p-" + fs::path(rel).filename().string());
            const std::string content = read(drop() / out);
            EXPECT_EQ(content.find("Alice"), std::string::npos) << out << ": " << content;
            // Events show the path at the time of the protection, when the folder still had its
            // dropped name, so the same file appears as "\Alice\one\two\p-f2.txt". Files at the
            // top have an empty parent path and get no second backslash.
            std::string shown = "\\Alice\\" + fs::path(rel).parent_path().string();
            if (!fs::path(rel).parent_path().empty()) shown += "\\";
            std::replace(shown.begin(), shown.end(), '/', '\\');
            expected_events.insert("protected " + shown + "p-" + fs::path(rel).filename().string() + " 1 values, 0 entries left out");
        }
        expected_events.insert("protected \\Alice\\one\\p-slow.txt 1 values, 0 entries left out");
        // One event per file, under the name rsync gave it; no temporary of
        // rsync's was ever protected, and none is left.
        std::multiset<std::string> seen;
        for (const std::string& line : event_lines()) seen.insert(line);
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected_events);
        // Turning the lines into a set hides repeats, so the sizes are compared too: a file
        // protected twice would make seen larger than the expected set.
        EXPECT_EQ(seen.size(), expected_events.size());
        std::size_t files = 0;
        for (const std::string& name : names_in(drop()))
        {
            EXPECT_EQ(fs::path(name).filename().string()[0] == '.', false) << name;
            // names_in also lists the folders "Bella", "one" and "two", so only regular files are
            // counted.
            if (fs::is_regular_file(drop() / name)) ++files;
        }
        EXPECT_EQ(files, dropped.size() + 1);
    }

    TEST_F(drive_test, empty_files_are_kept_under_their_protected_name)
    {
        start();
        write(drop() / "Alice.txt", "");
        // There is no content to protect, so the file is simply renamed by the values in its name.
        // It becomes "Bella.txt" without the "p-" of an engine output, and no event is raised.
        ASSERT_TRUE(wait_until([&] { return fs::exists(drop() / "Bella.txt"); }));
        EXPECT_FALSE(fs::exists(drop() / "Alice.txt"));
        // The new name can be visible before its row is written, so the row gets a wait of its
        // own.
        ASSERT_TRUE(wait_until([&] { return db().folder_files("drive").size() == 1; }));
        EXPECT_EQ(db().folder_files("drive")[0].state, "kept");
        EXPECT_TRUE(events().empty());
    }

    TEST_F(drive_test, refused_files_leave_for_their_owner_folder_at_their_place)
    {
        start();
        write(drop() / "sub/a.bin", "Alice");
        // The length is given because the text begins with a zero byte, at which a plain C string
        // would end: four control bytes and the six letters of "binary" make 10.
        write(drop() / "data.xyz", std::string("\0\1\2\3binary", 10));
        // 1 MB is 1024 * 1024 = 1048576 bytes here, so this file is one byte too large.
        write(drop() / "big.txt", std::string(1048577, 'a'));
        const std::string owner = platform::sid_of_uid(::geteuid());
        // Refused files are sorted by the owner of the file. The test wrote them itself, so the
        // folder carries the identifier of its effective user.
        const fs::path mine = refused() / owner;
        ASSERT_TRUE(wait_until([&] { return events().size() == 3; })) << ::testing::PrintToString(event_lines());
        EXPECT_EQ(read(mine / "sub/a.bin"), "Alice");
        EXPECT_TRUE(fs::exists(mine / "data.xyz"));
        EXPECT_TRUE(fs::exists(mine / "big.txt"));
        // Only the owner may enter the folders or read the files, including the subfolder made to
        // keep the file's place.
        EXPECT_EQ(mode_of(mine), 0700u);
        EXPECT_EQ(mode_of(mine / "sub"), 0700u);
        EXPECT_EQ(mode_of(mine / "sub/a.bin"), 0600u);
        std::set<std::string> lines;
        for (const std::string& line : event_lines()) lines.insert(line);
        EXPECT_EQ(lines, (std::set<std::string>{
                             "refused \\sub\\a.bin a.bin: this kind of file is not supported; moved to " +
                                 (mine / "sub").string(),
                             "refused \\data.xyz this kind of file is not processed; moved to " + mine.string(),
                             "refused \\big.txt the file is larger than 1 MB; moved to " + mine.string()}));
        EXPECT_TRUE(db().folder_files("drive").empty() ||
                    db().folder_files("drive").size() == 1);  // only the folder "sub" may be recorded
        // A second refused file of the same name is numbered.
        write(drop() / "sub/a.bin", "Alice again");
        // The number goes before the extension, so the second file keeps its type and the first is
        // not overwritten.
        ASSERT_TRUE(wait_until([&] { return fs::exists(mine / "sub/a (2).bin"); }));
        EXPECT_EQ(read(mine / "sub/a (2).bin"), "Alice again");
    }

    TEST_F(drive_test, a_file_that_cannot_leave_stays_kept_and_is_not_refused_again)
    {
        // A regular file in this place makes it impossible to create a folder below it, even for
        // root. It has to be there before the drive starts.
        write(refused(), "a file where the refused folder should be");
        start();
        write(drop() / "a.bin", "Alice");
        ASSERT_TRUE(wait_until([&] { return events().size() == 1; }));
        EXPECT_EQ(event_lines()[0], "refused \\a.bin a.bin: this kind of file is not supported; it could not leave the drive");
        EXPECT_TRUE(fs::exists(drop() / "a.bin"));
        ASSERT_EQ(db().folder_files("drive").size(), 1u);
        // The row in state "kept" remembers the file that could not be moved. The three seconds
        // that follow show that it is not refused a second time.
        EXPECT_EQ(db().folder_files("drive")[0].state, "kept");
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(events().size(), 1u);
    }

    TEST_F(drive_test, folders_take_their_protected_names_deepest_first_with_their_rows)
    {
        // The protected name of "Alice" is taken before the drop, so the renamed folder has to
        // become "Bella (2)" and must not be merged into this one.
        fs::create_directories(drop() / "Bella");
        start();
        write(drop() / "Alice/Alice Two/x.txt", "Alice");
        write(drop() / "Alice/y.txt", "Alice");
        ASSERT_TRUE(wait_until([&] { return fs::exists(drop() / "Bella (2)/Bella Two/p-x.txt"); }, 60))
            << ::testing::PrintToString(names_in(drop()));
        EXPECT_TRUE(fs::exists(drop() / "Bella (2)/p-y.txt"));
        std::set<std::string> paths;
        // Five rows: the folders "Bella", "Bella (2)" and "Bella (2)/Bella Two", and the two
        // outputs. The files were recorded under "Alice/...", so their rows must follow each
        // rename of a folder above them.
        ASSERT_TRUE(wait_until([&] { return db().folder_files("drive").size() == 5; }));
        for (const folder_file& row : db().folder_files("drive")) paths.insert(row.state + " " + row.path);
        EXPECT_EQ(paths, (std::set<std::string>{"folder Bella", "folder Bella (2)", "folder Bella (2)/Bella Two",
                                                "protected Bella (2)/Bella Two/p-x.txt", "protected Bella (2)/p-y.txt"}));
        const std::size_t protections = events().size();
        EXPECT_EQ(protections, 2u);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // A renamed folder gives its files new paths. If the rows had not moved along, the outputs
        // would look like new drops and be protected again.
        EXPECT_EQ(events().size(), protections);
    }

    TEST_F(drive_test, a_deleted_output_forgets_its_row_and_marks_its_record_removed)
    {
        start();
        write(drop() / "a.txt", "Alice");
        ASSERT_TRUE(wait_until([&] { return db().folder_files("drive").size() == 1; }));
        // The id is read now because the row that holds it is about to disappear.
        const std::int64_t record = db().folder_files("drive")[0].record;
        fs::remove(drop() / "p-a.txt");
        ASSERT_TRUE(wait_until([&] { return db().folder_files("drive").empty(); }));
        // The scan marks the record in a write of its own, after the row's.
        file_record r;
        // The record itself stays in the database and only gets a removal time, so it can still be
        // looked up by its id.
        EXPECT_TRUE(wait_until([&] { return db().file_by_id(record, r) && r.removed != 0; }))
            << "record " << record << (exists(record) ? " not marked removed" : " gone");
    }

    TEST_F(drive_test, many_files_and_a_restart_in_the_middle_lose_and_double_nothing)
    {
        constexpr int count = 300;
        // Spreads the files over the seven folders d0 to d6, so number 10 lands in "d3/f10.txt".
        // All of them are there before the drive starts.
        for (int i = 0; i < count; ++i) write(drop() / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i) + ".txt"),
                                              "Alice " + std::to_string(i));
        start();
        // Stopping after the first 20 or so events leaves the larger part of the 300 files for the
        // second drive, with outputs and untouched originals side by side.
        ASSERT_TRUE(wait_until([&] { return events().size() >= 20; }));
        drive_->stop();
        start();
        ASSERT_TRUE(wait_until([&] { return events().size() >= static_cast<std::size_t>(count); }, 90));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        int outputs = 0;
        for (const std::string& name : names_in(drop()))
        {
            // "p-p-" would be an output that the second drive took for a new drop. Together, 300
            // outputs and exactly 300 events mean that no file was lost or protected twice.
            EXPECT_EQ(name.find("p-p-"), std::string::npos) << name;
            if (name.find("/p-f") != std::string::npos) ++outputs;
        }
        EXPECT_EQ(outputs, count);
        EXPECT_EQ(events().size(), static_cast<std::size_t>(count));
    }
}

namespace morvantel::testing
{
    namespace
    {
        // A protection cut short after one of its steps, as the end of the
        // service's process leaves it, and what the drive then shows.
        struct interruption
        {
            // The drive halts after this step, and the test then stops it and starts a new one.
            protection_step step;
            const char* dropped;
            const char* output;
        };

        // GoogleTest finds this through the namespace of the type, so it has to stay next to
        // interruption. Without it a failure would show the raw bytes of the struct.
        void PrintTo(const interruption& cut, std::ostream* out)
        {
            *out << cut.dropped << " cut short at step " << static_cast<int>(cut.step);
        }

        std::string step_name(const ::testing::TestParamInfo<interruption>& info)
        {
            // Indexed by the numeric value of the step, so the names must stand in the order of
            // protection_step, and a new step needs its name at the same position.
            static const char* const names[] = {"started", "protected", "noted", "beside",
                                                "placed",  "recorded",  "evented"};
            const std::string dropped = info.param.dropped;
            // Test names must be unique and made of letters, digits and underscores, so the file
            // name cannot be used directly. "keep-a.txt" cut at placed becomes "placed_same_name".
            return std::string(names[static_cast<int>(info.param.step)]) +
                   (dropped.starts_with("keep-") ? "_same_name" : "_other_name");
        }
    }

    class drive_interrupted : public drive_test, public ::testing::WithParamInterface<interruption>
    {
    };

    TEST_P(drive_interrupted, a_protection_cut_short_ends_at_the_restart_with_one_record_one_row_and_one_event)
    {
        const interruption& cut = GetParam();
        const std::string content = "Dear Alice, hello.";
        // Dropped before the start, so the first scan finds it.
        write(drop() / cut.dropped, content);
        drive_ = std::make_unique<drive>(service_);
        // The halt has to be set before the drive starts, because the file is already waiting for
        // the first scan. The start helper builds and starts in one go, so it cannot be used here.
        drive_->halt_protection_for_testing(cut.step);
        std::string error;
        drive_->start("M", error);
        ASSERT_TRUE(wait_until([&] { return drive_->protection_halted_for_testing(); }))
            << ::testing::PrintToString(names_in(drop()));
        drive_->stop();
        // A fresh drive over the same records, as after a restart.
        start();
        const std::set<std::string> only_output{cut.output};
        // All three results are awaited together, because the output, the event and the row are
        // written one after another. Checking only the file could run ahead of the other two.
        ASSERT_TRUE(wait_until([&] {
            return names_in(drop()) == only_output && !events().empty() && db().folder_files("drive").size() == 1;
        })) << ::testing::PrintToString(names_in(drop())) << ::testing::PrintToString(event_lines());
        // Nothing more comes afterwards.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(names_in(drop()), only_output);
        const std::string output = read(drop() / cut.output);
        EXPECT_EQ(output.find("Alice"), std::string::npos) << output;
        EXPECT_EQ(event_lines(),
                  std::vector<std::string>{"protected \\" + std::string(cut.output) + " 1 values, 0 entries left out"});
        // Whatever the first drive had recorded before the cut must be either finished or dropped,
        // so that a single record remains.
        ASSERT_EQ(db().count_files(""), 1);
        const file_record record = db().list_files(1, 0, "")[0];
        EXPECT_EQ(record.removed, 0);
        EXPECT_EQ(record.original_name, cut.dropped);
        // The hash is compared with the file on the disk, so a record from the cut attempt cannot
        // be paired with an output made anew after the restart.
        EXPECT_EQ(record.output_sha256, sha256_of_text(output));
        // The vault holds the original of that record, and nothing else.
        std::string original;
        ASSERT_TRUE(vault().open(record.original_blob, original));
        EXPECT_EQ(original, content);
        // Exactly one blob: the original stored by a given-up attempt must be gone, and the one
        // the record points to must still open.
        EXPECT_EQ(vault().list(), std::vector<std::string>{record.original_blob});
        const auto rows = db().folder_files("drive");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].path, cut.output);
        EXPECT_EQ(rows[0].record, record.id);
        EXPECT_EQ(rows[0].state, "protected");
        // The notes about a protection under way are stored under this prefix. Once the work is
        // complete none may remain, or a later start would find an unfinished protection again.
        EXPECT_TRUE(db().values_with_prefix(protection_note_prefix).empty());
    }

    // Thirteen cases: each of the seven steps with an output under another name, and six with an
    // output that takes the original's own name. The step beside is listed only for a.txt.
    INSTANTIATE_TEST_SUITE_P(
        steps, drive_interrupted,
        ::testing::Values(interruption{protection_step::started, "a.txt", "p-a.txt"},
                          interruption{protection_step::protected_file, "a.txt", "p-a.txt"},
                          interruption{protection_step::noted, "a.txt", "p-a.txt"},
                          interruption{protection_step::beside, "a.txt", "p-a.txt"},
                          interruption{protection_step::placed, "a.txt", "p-a.txt"},
                          interruption{protection_step::recorded, "a.txt", "p-a.txt"},
                          interruption{protection_step::evented, "a.txt", "p-a.txt"},
                          interruption{protection_step::started, "keep-a.txt", "keep-a.txt"},
                          interruption{protection_step::protected_file, "keep-a.txt", "keep-a.txt"},
                          interruption{protection_step::noted, "keep-a.txt", "keep-a.txt"},
                          interruption{protection_step::placed, "keep-a.txt", "keep-a.txt"},
                          interruption{protection_step::recorded, "keep-a.txt", "keep-a.txt"},
                          interruption{protection_step::evented, "keep-a.txt", "keep-a.txt"}),
        step_name);

    TEST_F(drive_test, the_bookmark_waits_for_a_desktop_user_and_the_next_look_after_one_signs_in_writes_it)
    {
        platform::user_account user;
        std::string why;
        if (!desktop_account(user, why)) GTEST_SKIP() << why;
        const fs::path file = fs::path(user.home) / ".config/gtk-3.0/bookmarks";
        const std::string others = "file:///home/someone/Work\n";
        const std::string line = bookmark_uri(platform::drive_letter_path("M")) + " Morvantel (M:)\n";
        write(file, others);
        give(user, file);
        // Both are atomic because the drive calls the lookup from a thread of its own while the
        // test waits and reads them.
        std::atomic<bool> signed_in{false};
        std::atomic<int> looks{0};
        drive_ = std::make_unique<drive>(service_);
        // Replaces the search for the desktop user, so the test decides when someone signs in. It
        // is set before the start, so the first look already goes through it.
        drive_->set_desktop_user_lookup_for_testing(
            [&](uid_t& uid) {
                ++looks;
                if (!signed_in) return false;
                uid = user.uid;
                return true;
            },
            200);
        std::string error;
        drive_->start("M", error);
        // No one signed in: the drive keeps looking, and writes nothing.
        ASSERT_TRUE(wait_until([&] { return looks >= 3; }, 10)) << looks;
        EXPECT_EQ(read(file), others);
        signed_in = true;
        // The bookmark must appear while the same drive keeps running, with no restart in between.
        ASSERT_TRUE(wait_until([&] { return read(file) == others + line; }, 10)) << read(file);
        drive_->stop();
        EXPECT_EQ(read(file), others);
    }
}
