/*
 * Checks how files are sorted into kinds by name and by content, which paths count as being on the
 * drive, and how entries are renamed and copied without taking a name in use. The first tests
 * compare plain return values. The rename and copy tests work in the sandbox and pass a tally
 * along, which gathers failures over several calls while the calls themselves go on.
 */
#include "clients/common/file_kinds.h"

#include "clients/common/text_table.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
    using namespace morvantel;
    namespace fs = std::filesystem;

    class file_kinds_test : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        fs::path dir = box.root() / "run";

        void SetUp() override
        {
            // The failure texts are compared word for word below, so the language has to be fixed
            // first.
            choose_language("en");
            fs::create_directories(dir);
        }
        std::string make(const std::string& name, const std::string& content) const
        {
            std::ofstream(dir / name, std::ios::binary) << content;
            return (dir / name).string();
        }
        static bool text(const std::string& s)
        {
            return is_text_content(reinterpret_cast<const unsigned char*>(s.data()), s.size());
        }
        // Writes the low byte first whatever the machine's own order: 'H', 0x0048, becomes 48 00.
        static std::string utf16le(const std::u16string& s)
        {
            std::string out;
            for (char16_t u : s) {
                out += static_cast<char>(u & 0xFF);
                out += static_cast<char>(u >> 8);
            }
            return out;
        }
    };

    TEST_F(file_kinds_test, kinds_by_name)
    {
        // The columns are the name, the result of file_kind_by_extension and that of file_kind.
        // The two number their kinds differently: "report.PDF" is 3 for one and 1 for the other.
        // Case is ignored, and ".txt" is a name without an extension.
        const std::tuple<const char*, int, int> cases[] = {
            {"report.PDF", 3, 1}, {"notes.txt", 1, 1}, {"a.ppsm", 2, 1}, {"archive.tar.gz", 0, 3}, {"archive.tgz", 0, 3},
            {"photo.JPEG", 0, 2}, {"x.exe", 0, 0}, {"noext", 0, 0}, {".txt", 0, 0}};
        for (const auto& [name, by_extension, kind] : cases) {
            EXPECT_EQ(file_kind_by_extension(name), by_extension) << name;
            EXPECT_EQ(file_kind(name), kind) << name;
        }
    }

    TEST_F(file_kinds_test, unknown_extensions_are_told_by_their_content)
    {
        EXPECT_TRUE(is_processable(make("data.xyz", "plain ASCII text\r\n\tand more"), "data.xyz"));
        EXPECT_FALSE(is_processable(make("bin.xyz", std::string("a\0b", 3)), "bin.xyz"));
        // Without an extension even NUL bytes pass, while the same sort of content under an
        // unknown extension was refused just above.
        EXPECT_TRUE(is_processable(make("data", std::string("\0\1\2", 3)), "data"));
        // A file that cannot be read is not ruled out here.
        EXPECT_TRUE(is_processable((dir / "absent.xyz").string(), "absent.xyz"));
        // Only the first 64 KiB count.
        EXPECT_TRUE(is_processable(make("late.xyz", std::string(kind_probe_size, 'a') + '\0'), "late.xyz"));

        EXPECT_TRUE(text(""));
        EXPECT_FALSE(text("a\x7f"));
        EXPECT_TRUE(text("caf\xc3\xa9"));
        EXPECT_TRUE(text(utf16le(u"Hello, world")));
        // In UTF-16 a surrogate counts only as a pair: a lone low half and a high half followed by
        // a space are refused, D83D DE01 is accepted.
        EXPECT_FALSE(text(utf16le(u"Hello \xDC00 world")));
        EXPECT_TRUE(text(utf16le(u"emoji \xD83D\xDE01 here")));
        EXPECT_FALSE(text(utf16le(u"broken \xD83D here")));
        EXPECT_TRUE(text("\xFF\xFE" + utf16le(u"hi")));
        // A byte order mark does not excuse control characters; U+0085 is one.
        EXPECT_FALSE(text("\xFF\xFE" + utf16le(u"h\x0085")));
        // The big-endian mark, then 00 68 00 69 for "hi". The length is given because of the NULs.
        EXPECT_TRUE(text(std::string("\xFE\xFF\0h\0i", 6)));
    }

    TEST_F(file_kinds_test, paths_on_the_drive)
    {
        drive_information drive{"M", false, "/srv/drive"};
        EXPECT_TRUE(is_on_drive(drive, "/srv/drive/a.txt"));
        EXPECT_FALSE(is_on_drive(drive, "/srv/drive"));
        // "/srv/drive2" begins with the same characters, so the match must end at a separator.
        EXPECT_FALSE(is_on_drive(drive, "/srv/drive2/a.txt"));
        EXPECT_FALSE(is_on_drive(drive, "/srv/Drive/a.txt"));
        // Without a letter there is no drive, though the folder is still set.
        drive.letter.clear();
        EXPECT_FALSE(is_on_drive(drive, "/srv/drive/a.txt"));
    }

    TEST_F(file_kinds_test, entries_are_renamed_to_free_names)
    {
        folder_tally tally;
        const std::string path = make("report.txt", "x");
        make("taken.txt", "y");
        // The number goes before the extension, and the caller must go on with the returned path,
        // as the old one is gone.
        EXPECT_EQ(rename_entry(path, "taken.txt", tally), (dir / "taken (2).txt").string());
        EXPECT_EQ(tally.failures, 0);
        EXPECT_TRUE(fs::exists(dir / "taken.txt"));

        // Names that would leave the folder are refused; the first failure is kept.
        for (const char* bad : {"../out.txt", "", "..", "a/b", "."})
            EXPECT_EQ(rename_entry((dir / "taken (2).txt").string(), bad, tally), (dir / "taken (2).txt").string()) << bad;
        // One failure for each of the five names; the successful rename before them added none.
        EXPECT_EQ(tally.failures, 5);
        EXPECT_EQ(tally.first_name, "taken (2).txt");
        EXPECT_TRUE(tally.first_text.starts_with("it keeps its name: ")) << tally.first_text;
        EXPECT_FALSE(fs::exists(box.root() / "out.txt"));

        folder_tally missing;
        // When the rename fails, the old path comes back.
        EXPECT_EQ(rename_entry((dir / "gone.txt").string(), "new.txt", missing), (dir / "gone.txt").string());
        EXPECT_EQ(missing.first_text, "it keeps its name: No such file or directory");
    }

    TEST_F(file_kinds_test, copies_never_replace_a_file)
    {
        const fs::path out = box.root() / "out";
        fs::create_directories(out);
        std::ofstream(out / "a.bin", std::ios::binary) << "existing";
        folder_tally tally;
        // The source lies in "run" and the name is taken in "out", so the copy has to land as "a
        // (2).bin".
        copy_into_folder(make("a.bin", "copied"), "a.bin", out.string(), tally);
        EXPECT_EQ(tally.failures, 0);
        std::ifstream first(out / "a.bin"), second(out / "a (2).bin");
        std::stringstream a, b;
        a << first.rdbuf();
        b << second.rdbuf();
        EXPECT_EQ(a.str(), "existing");
        EXPECT_EQ(b.str(), "copied");
        // A missing source is reported through the tally under the name passed in.
        copy_into_folder((dir / "absent").string(), "absent", out.string(), tally);
        EXPECT_EQ(tally.failures, 1);
        EXPECT_EQ(tally.first_name, "absent");
    }
}
