// Relative paths of the drive, their keys, ignored names, numbered names and
// the listing of the tree.
#include "service/drive/drive_paths.h"

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace morvantel::testing
{
    namespace fs = std::filesystem;

    // A bare name has an empty parent, and joining to an empty parent adds no slash. Joining
    // parent_relative and last_component therefore gives back the path: "a/b" and "c.txt" make
    // "a/b/c.txt".
    TEST(drive_paths, relative_paths_split_and_join)
    {
        EXPECT_EQ(last_component("a/b/c.txt"), "c.txt");
        EXPECT_EQ(last_component("c.txt"), "c.txt");
        EXPECT_EQ(parent_relative("a/b/c.txt"), "a/b");
        EXPECT_EQ(parent_relative("c.txt"), "");
        EXPECT_EQ(join_relative("", "c.txt"), "c.txt");
        EXPECT_EQ(join_relative("a/b", "c.txt"), "a/b/c.txt");
    }

    // Paths that differ only in case get the same key, accented and Greek letters included.
    TEST(drive_paths, keys_are_upper_case_beyond_ascii_and_keep_their_length)
    {
        EXPECT_EQ(path_key(""), "");
        EXPECT_EQ(path_key("Dossier/été/Résumé.docx"), "DOSSIER/ÉTÉ/RÉSUMÉ.DOCX");
        EXPECT_EQ(path_key("straße"), "STRAßE");  // one to one: no "SS"
        EXPECT_EQ(path_key("Ωμέγα"), "ΩΜΈΓΑ");
    }

    // The form is the prefix, exactly eight lower-case hex digits and ".part", with nothing before
    // or after. The rows break one condition at a time: upper case, seven digits, nine digits, a
    // further extension, a "g".
    TEST(drive_paths, the_drive_own_temporary_names_are_told_from_like_names)
    {
        const struct
        {
            const char* name;
            bool own;
        } rows[] = {
            {".morvantel-0123abcd.part", true},
            {".morvantel-0123ABCD.part", false},
            {".morvantel-0123abc.part", false},
            {".morvantel-0123abcde.part", false},
            {".morvantel-0123abcd.part.txt", false},
            {".morvantel-notes.part", false},
            {"x.morvantel-0123abcd.part", false},
            {".morvantel-0123abcg.part", false},
        };
        for (const auto& r : rows) EXPECT_EQ(is_own_temporary_name(r.name), r.own) << r.name;
        // Ties the maker to both checks: a name it makes must be known as the drive's own and be
        // ignored. Several are made because one name alone could pass by chance.
        for (int i = 0; i < 20; ++i)
        {
            const std::string made = own_temporary_name();
            EXPECT_TRUE(is_own_temporary_name(made)) << made;
            EXPECT_TRUE(is_ignored_name(made)) << made;
        }
    }

    // The ending is compared without regard to case, so "X.TMP" is ignored, but something must
    // stand before it: ".tmp" alone is not.
    TEST(drive_paths, ignored_names)
    {
        const struct
        {
            const char* name;
            bool ignored;
        } rows[] = {
            {".morvantel-1a2b3c4d.part", true}, {"~$draft.docx", true}, {"~old", true},  {"x.tmp", true},
            {"X.TMP", true},   {".tmp", false}, {".~lock.a.odt#", true}, {"Desktop.ini", true}, {"Thumbs.db", true},
            {"ehthumbs.db", true}, {".DS_Store", true}, {"report.txt", false}, {"tmp", false}, {"a.tmpx", false},
        };
        for (const auto& row : rows) EXPECT_EQ(is_ignored_name(row.name), row.ignored) << row.name;
    }

    // The number goes before the extension. Two endings can count as one extension, as in
    // ".tar.gz" or ".jpg.txt", but ".old" is taken as part of the name.
    TEST(drive_paths, numbered_names_keep_their_extensions)
    {
        EXPECT_EQ(numbered_name("report.docx", 2), "report (2).docx");
        EXPECT_EQ(numbered_name("photo.jpg.txt", 3), "photo (3).jpg.txt");
        EXPECT_EQ(numbered_name("notes.old.txt", 2), "notes.old (2).txt");
        EXPECT_EQ(numbered_name("archive.tar.gz", 2), "archive (2).tar.gz");
        EXPECT_EQ(numbered_name("README", 2), "README (2)");
        EXPECT_EQ(numbered_name("Name", 9999), "Name (9999)");
    }

    // The unit is 100 ns and the first value is the start of 1970. One second adds 10000000 units,
    // and 250 ns add 2, the rest being dropped.
    TEST(drive_paths, file_times_count_from_1601)
    {
        EXPECT_EQ(windows_file_time(0, 0), 116444736000000000);
        EXPECT_EQ(windows_file_time(1, 250), 116444736010000002);
    }

    TEST(drive_paths, the_listing_leaves_out_links_and_ignored_files_but_not_ignored_folders)
    {
        sandbox box;
        const fs::path root = box / "drop";
        // As a file "~old" would be ignored; as a folder it must be listed and entered.
        fs::create_directories(root / "~old/inner");
        // The temporary stream closes at the end of the statement, so the content is written
        // before the listing reads the size.
        std::ofstream(root / "a.txt") << "12345";
        std::ofstream(root / "~old/inner/b.txt") << "1";
        std::ofstream(root / "~$draft.docx") << "1";
        std::ofstream(root / "Thumbs.db") << "1";
        fs::create_symlink(root / "a.txt", root / "link.txt");
        // If the listing followed this link, the inner folder would show up a second time under
        // "linked".
        fs::create_directory_symlink(root / "~old", root / "linked");
        std::set<std::string> listed;
        for (const list_entry& e : list_tree(root.string()))
        {
            // The prefix puts the kind into the comparison, and the set makes the order of the
            // listing irrelevant.
            listed.insert((e.is_folder ? "d " : "f ") + e.path);
            if (e.path == "a.txt")
            {
                EXPECT_EQ(e.size, 5u);
                // A time counted from 1970 instead of 1601 would fall below this bound.
                EXPECT_GT(e.written, file_time_of_1970);
            }
        }
        EXPECT_EQ(listed, (std::set<std::string>{"f a.txt", "d ~old", "d ~old/inner", "f ~old/inner/b.txt"}));
    }
}
