// Folder runs of the command program against a running service of the
// tests: a tree of many files (MVT_FOLDER_RUN_FILES, 200 by default) with
// nested folders, links, litter and files of other kinds protected into a copy, in-place runs that rename the
// folders through the name routes and back, the depth limit, a folder name
// the service refuses, and a drive folder restored into itself.
#include "tests/clients/command/command_fixture.h"

#include <cstdlib>

#include "clients/command/shell_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvantel::testing
{
    namespace
    {
        using ::testing::HasSubstr;

        // Each letter carries exactly one address, so in the tests below the number of values
        // replaced equals the number of letters. The number i makes each text distinct, so
        // comparing a file with letter_of(i) also shows that it is the right file and not a
        // neighbour.
        std::string letter_of(int i)
        {
            return "Ticket " + std::to_string(i) + ": write to person" + std::to_string(i) +
                   "@example.com about it.\n";
        }

        std::size_t files_below(const fs::path& folder)
        {
            std::size_t n = 0;
            // The iterator does not descend into linked folders by default, but is_regular_file
            // follows a link to a file, so such a link in the tree would be counted.
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                n += entry.is_regular_file();
            return n;
        }

        // 200 files by default, so the suite stays quick; MVT_FOLDER_RUN_FILES=1000 for the full tree.
        int tree_size()
        {
            const char* n = std::getenv("MVT_FOLDER_RUN_FILES");
            // atoi gives 0 for text that is not a number, so an unset, unreadable, zero or
            // negative setting falls back to 200.
            return n && std::atoi(n) > 0 ? std::atoi(n) : 200;
        }

        TEST_F(command_fixture, a_tree_of_many_files_is_protected_into_a_copy)
        {
            const int count = tree_size();
            // The sampled letter scales with the tree and stays below count: 200 files give 70, in
            // part0/batch2, and 1000 give 350, in part3/batch2.
            const int pick = count * 7 / 20;
            const std::string pick_text = std::to_string(pick);
            const fs::path project = tree("project");
            for (int i = 0; i < count; ++i) {
                // A part holds up to 100 files in four batches of 25. File 130 goes to part1, and
                // 130 / 25 = 5, 5 % 4 = 1 puts it in batch1.
                const fs::path folder = project / ("part" + std::to_string(i / 100)) / ("batch" + std::to_string(i / 25 % 4));
                write_bytes(folder / ("ticket" + std::to_string(i) + ".txt"), letter_of(i));
            }
            for (const char* litter : {"desktop.ini", "Thumbs.db", ".DS_Store", "~$report.docx", "~morvantel-1a2b3c4d.tmp"})
                write_bytes(project / litter, "litter\n");
            // The length is passed because a string built from the literal alone would end at its
            // leading zero byte and leave the file empty.
            for (const char* other : {"a.bin", "b.bin", "c.bin", "d.bin"})
                write_bytes(project / other, std::string("\x00\x01\x02", 3));
            // This letter can be reached from the tree through the two links and nowhere else.
            // Following either link would raise the file and request counts checked below.
            write_bytes(tree("outside/secret.txt"), letter_of(5000));
            fs::create_directory_symlink(tree("outside"), project / "linked folder");
            fs::create_symlink(tree("outside/secret.txt"), project / "linked.txt");

            const program_run r = run({"protect", "--copy", project.string()});
            EXPECT_EQ(r.code, 0) << r.output;
            const std::string copy_name = stand_in_name("project") + " (anonymized)";
            // The sentence names three of the four files left out. The four dots are the three of
            // the ellipsis and the full stop, and d.bin shows in the count alone.
            EXPECT_EQ(r.output, copy_name +
                                    " is written: " + std::to_string(count) + " files anonymized, " + std::to_string(count) +
                                    " values replaced. 4 of another kind left "
                                    "out: a.bin, b.bin, c.bin....\n");
            const fs::path copy = tree(copy_name);
            // An exact count catches extra files as well as lost ones.
            EXPECT_EQ(files_below(copy), std::size_t(count));
            // The folder names went through the name route; the files keep theirs.
            const std::string part = "part" + std::to_string(pick / 100), batch = "batch" + std::to_string(pick / 25 % 4);
            const fs::path sample = copy / stand_in_name(part) / stand_in_name(batch) / ("ticket" + pick_text + ".txt");
            ASSERT_TRUE(fs::exists(sample));
            const std::string protected_text = read_bytes(sample);
            // The address must be gone while the words around it stay, which rules out an emptied
            // or wholly rewritten file.
            EXPECT_EQ(protected_text.find("person" + pick_text + "@example.com"), std::string::npos);
            EXPECT_THAT(protected_text, HasSubstr("Ticket " + pick_text + ": write to "));
            // The tree itself is untouched, litter and links left out.
            EXPECT_EQ(read_bytes(project / part / batch / ("ticket" + pick_text + ".txt")), letter_of(pick));
            for (const auto& entry : fs::recursive_directory_iterator(copy)) {
                const std::string name = entry.path().filename().string();
                EXPECT_FALSE(name == "desktop.ini" || name.starts_with("~") || name.starts_with("linked") ||
                             name.ends_with(".bin") || name == ".DS_Store" || name == "Thumbs.db")
                    << name;
            }
            EXPECT_EQ(read_bytes(tree("outside/secret.txt")), letter_of(5000));
            // One request per letter: files that are left out must not reach this route at all.
            EXPECT_EQ(requests("/v1/anonymize"), std::size_t(count));
        }

        TEST_F(command_fixture, copies_restore_as_copies_and_take_free_names)
        {
            const fs::path project = tree("project");
            for (int i = 0; i < 6; ++i)
                write_bytes(project / ("part" + std::to_string(i % 2)) / ("t" + std::to_string(i) + ".txt"), letter_of(i));
            write_bytes(project / "plain.txt", "nothing to see here\n");
            // The first protect run leaves this file out of the copy, which is why it is written
            // there by hand before the restore.
            write_bytes(project / "data.bin", std::string("\x00\x01", 2));
            ASSERT_EQ(run({"protect", "--copy", project.string()}).code, 0);
            const fs::path copy = tree(stand_in_name("project") + " (anonymized)");
            // Protected files, files without values and files of other
            // kinds all come into the restored copy.
            write_bytes(copy / "data.bin", std::string("\x00\x01", 2));
            const program_run back = run({"restore", "--copy", copy.string()});
            EXPECT_EQ(back.code, 0) << back.output;
            EXPECT_EQ(back.output, "project (restored) is written: 7 files restored.\n");
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(read_bytes(tree("project (restored)") / ("part" + std::to_string(i % 2)) /
                                     ("t" + std::to_string(i) + ".txt")),
                          letter_of(i));
            EXPECT_EQ(read_bytes(tree("project (restored)/data.bin")), std::string("\x00\x01", 2));
            // The first copy still stands beside the project, so this run has to take the next
            // free name, ending in (2), and not write into it.
            const program_run again = run({"protect", "--copy", project.string()});
            EXPECT_EQ(again.code, 0);
            // plain.txt came out as it went in: its copy is known already.
            EXPECT_EQ(again.output, stand_in_name("project") +
                                        " (anonymized) (2) is written: 6 files anonymized, 6 values replaced. 1 "
                                        "already anonymized. 1 of another kind left out: data.bin.\n");
        }

        TEST_F(command_fixture, in_place_runs_rename_folders_and_restore_them)
        {
            const fs::path folder = tree("Jane Martin");
            write_bytes(folder / "letter.txt", letter_of(1));
            write_bytes(folder / "Paul Durand/notes.txt", letter_of(2));
            write_bytes(folder / "plain.txt", "nothing to see here\n");
            program_run r = run({"protect", folder.string()});
            EXPECT_EQ(r.code, 0) << r.output;
            const std::string renamed = stand_in_name("Jane Martin");
            // plain.txt counts as a file but adds no value, hence three files and two values.
            EXPECT_EQ(r.output, renamed + ": 3 files anonymized, 2 values replaced.\n");
            ASSERT_TRUE(fs::exists(tree(renamed) / stand_in_name("Paul Durand") / "notes.txt"));
            EXPECT_FALSE(fs::exists(folder));

            // Protected again: every file is known already.
            r = run({"protect", "--no-tags", tree(renamed).string()});
            EXPECT_EQ(r.code, 0);
            // The match starts at the colon and leaves the folder's name open, but the restore
            // below still begins at the same path, so this run must not rename the folder again.
            EXPECT_THAT(r.output, HasSubstr(": 0 files anonymized without tags, 0 values replaced. 3 already anonymized."));

            r = run({"restore", tree(renamed).string()});
            EXPECT_EQ(r.code, 0) << r.output;
            ASSERT_TRUE(fs::exists(folder));
            EXPECT_EQ(read_bytes(folder / "Paul Durand/notes.txt"), letter_of(2));
            EXPECT_EQ(read_bytes(folder / "letter.txt"), letter_of(1));
        }

        TEST_F(command_fixture, limits_refused_names_and_a_copy_inside_its_folder)
        {
            // 66 levels: the 65th level and below are left untouched.
            fs::path deep = tree("deep");
            // The file is written before the step down, so f.txt of level n lies under n folders
            // named d. Levels 0 to 65 make 66 files, of which the limit lets 65 through.
            for (int level = 0; level <= 65; ++level) {
                write_bytes(deep / "f.txt", letter_of(level));
                deep /= "d";
            }
            // A refused folder keeps its name, yet the files in it are still anonymized.
            refused_names_ = {"d"};
            program_run r = run({"protect", tree("deep").string()});
            EXPECT_EQ(r.code, 1);
            EXPECT_THAT(r.output, HasSubstr(stand_in_name("deep") + ": 65 files anonymized, 65 values replaced."));
            // There are 65 folders named d, but the last lies past the limit and is not tried,
            // which leaves 64 refusals.
            EXPECT_THAT(r.output, HasSubstr(" 64 not processed, d among them: The file cannot be anonymized: no name for it"));
            EXPECT_THAT(r.output, HasSubstr(" The folders lie more than 64 levels deep.\n"));
            fs::path bottom = tree(stand_in_name("deep"));
            for (int level = 0; level < 65; ++level)
                bottom /= "d";
            EXPECT_EQ(read_bytes(bottom / "f.txt"), letter_of(65));

            // One failure names its item alone.
            write_bytes(tree("small/d/f.txt"), letter_of(1));
            r = run({"protect", tree("small").string()});
            EXPECT_EQ(r.code, 1);
            // The name d is still refused from above. With a single failure the sentence drops the
            // count and the "among them" wording.
            EXPECT_EQ(r.output, stand_in_name("small") + ": 1 file anonymized, 1 value replaced. d not processed: The file cannot be anonymized: no name for it\n");

            // A copy refused for the folder of the verb writes nothing.
            refused_names_ = {"small"};
            // The run before renamed the folder in place, so this creates small anew with a.txt as
            // its sole file.
            write_bytes(tree("small/a.txt"), letter_of(2));
            r = run({"protect", "--copy", tree("small").string()});
            EXPECT_EQ(r.code, 1);
            // A refused name further down is reported beside the work done, but here the copy
            // itself would need the name, so the whole run ends with this one sentence.
            EXPECT_EQ(r.output, "small: The file cannot be anonymized: no name for it\n");

            // A drive folder restored into a folder picked inside it.
            drive_["letter"] = "M";
            drive_["mounted"] = true;
            drive_["folder"] = (box_.root() / "drive").string();
            write_bytes(box_.root() / "drive/box/a.txt", letter_of(3));
            // The dialog's answer is the very folder being restored, so the target would lie
            // inside its own source.
            answer_dialog((box_.root() / "drive/box").string());
            r = run({"restore", (box_.root() / "drive/box").string()});
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.output, "box: box cannot be written: Invalid argument\n");
            // Cancelled: nothing said, nothing written.
            r = run({"restore", (box_.root() / "drive/box").string()});
            // The dialog was given one answer, used by the run before. Cancelling is not a
            // failure, so the exit code is 0.
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.output, "");
            // Checked after both runs: a.txt is still alone, so neither the failed nor the
            // cancelled restore left a partial copy behind.
            EXPECT_EQ(files_below(box_.root() / "drive"), 1u);
        }
    }
}
