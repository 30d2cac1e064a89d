/*
 * Checks how output files get their names and how their content reaches the disk without harming a
 * file already there. Names are built in steps: the extension is split off, a suffix word is added
 * or stripped, and a number is put in when the name is taken. A name found free may be taken
 * before it is used, so the writing side has to refuse an existing file by itself. Replacement is
 * tested separately, for what it leaves behind when it works and when it fails.
 */
#include "clients/common/output_names.h"

#include "clients/common/text_table.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace
{
    using namespace morvantel;
    namespace fs = std::filesystem;

    class output_names_test : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        fs::path dir = box.root() / "out";

        void SetUp() override
        {
            choose_language("en");
            fs::create_directories(dir);
        }
        void touch(const std::string& name, const std::string& content = "") const
        {
            std::ofstream(dir / name, std::ios::binary) << content;
        }
        static std::string content_of(const fs::path& p)
        {
            std::ifstream in(p, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            return s.str();
        }
        // Counts the entries with the prefix of temporary files; each match adds one, as true
        // converts to 1. Zero means a replacement has tidied up after itself.
        std::size_t leftovers() const
        {
            std::size_t n = 0;
            for (const auto& entry : fs::directory_iterator(dir))
                n += entry.path().filename().string().starts_with("~morvantel-");
            return n;
        }
    };

    TEST_F(output_names_test, extensions)
    {
        // The result is in lower case. A double extension needs a name before it, so ".tar.gz"
        // alone gives ".gz". Sixteen characters after the dot are accepted and seventeen are not.
        // Both slash and backslash end a folder name, so a dot before them does not count.
        const std::pair<const char*, const char*> cases[] = {
            {"archive.TAR.GZ", ".tar.gz"}, {".tar.gz", ".gz"}, {"notes.", ""}, {".profile", ""},
            {"a.abcdefghijklmnopq", ""}, {"a.abcdefghijklmnop", ".abcdefghijklmnop"}, {"a.b-c_d", ".b-c_d"},
            {"a.b+c", ""}, {"old.dir\\file", ""}, {"old.dir/file", ""}, {"dir/Report.DOCX", ".docx"},
            {"x.\xc3\xa9", ""}, {"plain", ""}};
        for (const auto& [name, ext] : cases)
            EXPECT_EQ(extension_of(name), ext) << name;
    }

    TEST_F(output_names_test, suffixed_and_stripped_names)
    {
        // The arguments are the source name, the output name and the word. If the output name is
        // the source name plus an extension, the word goes before both: "photo.jpg.txt" becomes
        // "photo (anonymized).jpg.txt". Otherwise it goes before the output's own extension, whose
        // case is kept.
        EXPECT_EQ(suffixed_name("report.docx", "report.docx", "anonymized"), "report (anonymized).docx");
        EXPECT_EQ(suffixed_name("photo.jpg", "photo.jpg.txt", "anonymized"), "photo (anonymized).jpg.txt");
        EXPECT_EQ(suffixed_name("a.tar.gz", "a.tar.gz", "restored"), "a (restored).tar.gz");
        EXPECT_EQ(suffixed_name("x.txt", "other.CSV", "anonymized"), "other (anonymized).CSV");

        // A number is dropped only along with the word, so "report (2).docx" stays. The French and
        // German words are recognized although English is chosen. A name that would become empty
        // is left alone, and "()" is no number.
        const std::pair<const char*, const char*> cases[] = {
            {"report (anonymized) (2).docx", "report.docx"}, {"report (anonymized).docx", "report.docx"},
            {"report (2).docx", "report (2).docx"}, {"report.docx", "report.docx"},
            {"Report (anonymized).DOCX", "Report.docx"}, {"rapport (anonymisé).pdf", "rapport.pdf"},
            {"Bericht (anonymisiert) (12).txt", "Bericht.txt"}, {" (anonymized).txt", " (anonymized).txt"},
            {"report (anonymized) ().txt", "report (anonymized) ().txt"}, {"notes (anonymized)", "notes"}};
        for (const auto& [name, stripped] : cases)
            EXPECT_EQ(strip_copy_suffix(name), stripped) << name;
    }

    TEST_F(output_names_test, taken_names_get_a_number)
    {
        const std::string folder = dir.string();
        EXPECT_EQ(free_name_in_folder(folder, "report.docx"), "report.docx");
        touch("report.docx");
        touch("report (2).docx");
        EXPECT_EQ(free_name_in_folder(folder, "report.docx"), "report (3).docx");
        touch("photo.jpg.txt");
        // The number goes before both extensions, as the suffix word does.
        EXPECT_EQ(free_name_in_folder(folder, "photo.jpg.txt"), "photo (2).jpg.txt");
        touch("Report.DOCX");
        // The numbered name gets its extension in lower case. "report (2).docx" exists already but
        // differs in case, so it does not stand in the way.
        EXPECT_EQ(free_name_in_folder(folder, "Report.DOCX"), "Report (2).docx");
        // A dangling link takes its name too.
        fs::create_symlink(dir / "nowhere", dir / "link.txt");
        // A check that follows links would find nothing at the target and call the name free.
        EXPECT_EQ(free_name_in_folder(folder, "link.txt"), "link (2).txt");

        touch("n.txt");
        // Takes the numbers up to 9998, so that one candidate is left, the last that is tried.
        for (int n = 2; n <= 9998; ++n)
            touch("n (" + std::to_string(n) + ").txt");
        EXPECT_EQ(free_name_in_folder(folder, "n.txt"), "n (9999).txt");
        touch("n (9999).txt");
        // With all numbers used up the wanted name comes back although it is taken. The caller
        // learns of it from the write, which fails with EEXIST.
        EXPECT_EQ(free_name_in_folder(folder, "n.txt"), "n.txt");
        int error = 0;
        EXPECT_FALSE(write_new_file((dir / "n.txt").string(), "new", false, error));
        EXPECT_EQ(error, EEXIST);
    }

    TEST_F(output_names_test, paths)
    {
        EXPECT_EQ(leaf_name("/a/b/c.txt"), "c.txt");
        EXPECT_EQ(leaf_name("c.txt"), "c.txt");
        EXPECT_EQ(leaf_name("/a/"), "");
        // Dots are resolved although these folders need not exist.
        EXPECT_EQ(full_path("/a/./b/../c"), "/a/c");
        EXPECT_EQ(full_path("x"), (fs::current_path() / "x").string());
    }

    TEST_F(output_names_test, new_files_never_overwrite)
    {
        const std::string path = (dir / "new.txt").string();
        int error = 0;
        // Empty content still has to create the file.
        ASSERT_TRUE(write_new_file(path, "", false, error));
        EXPECT_EQ(fs::file_size(path), 0u);
        fs::remove(path);
        // Five bytes more than one piece, so the write needs a second, short round.
        const std::string big(output_write_piece + 5, 'x');
        ASSERT_TRUE(write_new_file(path, big, false, error));
        EXPECT_EQ(content_of(path), big);
        EXPECT_FALSE(write_new_file(path, "other", false, error));
        EXPECT_EQ(error, EEXIST);
        EXPECT_EQ(content_of(path), big);
        // Nor through a link.
        fs::create_symlink(dir / "target", dir / "link");
        // The link points to nothing, so a write that followed it would create "target".
        EXPECT_FALSE(write_new_file((dir / "link").string(), "x", false, error));
        EXPECT_FALSE(fs::exists(dir / "target"));
        // Missing folders are not created on the way.
        EXPECT_FALSE(write_new_file((dir / "missing" / "a").string(), "x", false, error));
        EXPECT_EQ(error, ENOENT);
    }

    TEST_F(output_names_test, replacement_keeps_the_original_until_it_succeeds)
    {
        const fs::path path = dir / "doc.txt";
        touch("doc.txt", "old");
        // Mode 0640, which the new file has to take over from the old one.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // A second name for the same file tells the two ways of replacing apart: writing in place
        // would change both names.
        fs::create_hard_link(path, dir / "other-name");
        int error = 0;
        ASSERT_TRUE(replace_safely(path.string(), "new content", error));
        EXPECT_EQ(content_of(path), "new content");
        // A new file took the name: the original stays whole under its other name.
        EXPECT_EQ(content_of(dir / "other-name"), "old");
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(leftovers(), 0u);

        // A replacement that cannot happen leaves the original and nothing else.
        fs::create_directory(dir / "sub");
        // A file cannot take the place of a folder. Which error is given is left open; it must
        // only be set.
        EXPECT_FALSE(replace_safely((dir / "sub").string(), "x", error));
        EXPECT_NE(error, 0);
        EXPECT_TRUE(fs::is_directory(dir / "sub"));
        EXPECT_EQ(leftovers(), 0u);
        // Replacing is not creating: there has to be a file to replace.
        EXPECT_FALSE(replace_safely((dir / "absent").string(), "x", error));
        EXPECT_EQ(error, ENOENT);
        EXPECT_FALSE(fs::exists(dir / "absent"));
    }

    TEST_F(output_names_test, replacement_in_a_folder_without_write_access_fails_cleanly)
    {
        // Permission bits do not hold root back, so the refusal expected below would not come.
        if (::geteuid() == 0)
            GTEST_SKIP() << "root writes everywhere";
        touch("doc.txt", "old");
        // The folder can be listed and entered, but no name can be added to it. The file itself
        // stays writable, so EACCES also shows that there is no fallback to writing in place.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        int error = 0;
        EXPECT_FALSE(replace_safely((dir / "doc.txt").string(), "new", error));
        EXPECT_EQ(error, EACCES);
        // Deleting entries needs write access to their folder, so it is given back before the
        // sandbox goes.
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(content_of(dir / "doc.txt"), "old");
    }
}
