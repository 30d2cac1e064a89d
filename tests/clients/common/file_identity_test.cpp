/*
 * Checks how input files are read whole along with a record of their identity, how that record is
 * compared with the path afterwards, and how object identifiers are kept with a file. Each test
 * gets a new fixture, so it works on real files in an empty folder of its own sandbox. An identity
 * filled by a read is held against the same path after the file has been changed, renamed over or
 * removed. The last test covers the plain helpers for error texts and percent encoding and needs
 * no files.
 */
#include "clients/common/file_identity.h"

#include "platform/object_id.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    namespace fs = std::filesystem;

    class file_identity_test : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        fs::path dir = box.root() / "in";

        void SetUp() override { fs::create_directories(dir); }
        std::string make(const std::string& name, const std::string& content) const
        {
            // The temporary stream closes at the end of this statement, so the bytes are in the
            // file before its path is returned. A file already there is truncated in place and
            // stays the same file.
            std::ofstream(dir / name, std::ios::binary) << content;
            return (dir / name).string();
        }
    };

    TEST_F(file_identity_test, files_are_read_whole_with_their_identity)
    {
        std::string bytes;
        file_identity identity;
        int error = 0;
        const std::string empty = make("empty", "");
        ASSERT_TRUE(read_input_file(empty, bytes, identity, error));
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(identity.size, 0u);

        // Three bytes more than one piece, so the read has to join a full piece and a short tail.
        const std::string content(input_read_piece + 3, 'q');
        const std::string path = make("big", content);
        ASSERT_TRUE(read_input_file(path, bytes, identity, error));
        EXPECT_EQ(bytes, content);
        EXPECT_EQ(identity.size, content.size());
        EXPECT_TRUE(same_identity(path, identity));

        EXPECT_FALSE(read_input_file((dir / "absent").string(), bytes, identity, error));
        EXPECT_EQ(error, ENOENT);
        // Linux lets a folder be opened for reading, so a successful open is not enough to accept
        // the path.
        EXPECT_FALSE(read_input_file(dir.string(), bytes, identity, error));
        EXPECT_EQ(error, EISDIR);
    }

    TEST_F(file_identity_test, a_file_over_the_limit_is_not_read)
    {
        const std::string path = make("huge", "");
        fs::resize_file(path, input_file_limit + 1); // sparse: nothing is written
        // The marker shows that a refused read leaves the caller's bytes alone.
        std::string bytes = "kept";
        file_identity identity;
        int error = 0;
        EXPECT_FALSE(read_input_file(path, bytes, identity, error));
        EXPECT_EQ(error, EFBIG);
        EXPECT_EQ(bytes, "kept");
    }

    TEST_F(file_identity_test, a_file_changed_after_the_read_has_another_identity)
    {
        const std::string path = make("doc.txt", "one");
        std::string bytes;
        file_identity identity;
        int error = 0;
        ASSERT_TRUE(read_input_file(path, bytes, identity, error));

        // A new modification time alone.
        struct timespec times[2] = {{0, UTIME_OMIT}, {identity.modified_seconds + 5, 0}};
        // UTIME_OMIT leaves the access time as it is. Size and content stay too, so the five
        // seconds alone must break the match.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        EXPECT_FALSE(same_identity(path, identity));
        // Reading again renews the identity; without it the next mismatch would prove nothing.
        ASSERT_TRUE(read_input_file(path, bytes, identity, error));
        EXPECT_TRUE(same_identity(path, identity));

        // Another file renamed over it, with the same size and time.
        const std::string other = make("other", "two");
        struct timespec same[2] = {{0, UTIME_OMIT}, {identity.modified_seconds, identity.modified_nanoseconds}};
        // "two" is as long as "one" and gets the same time to the nanosecond, so size and
        // modification time cannot tell the files apart.
        ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), same, 0), 0);
        fs::rename(other, path);
        EXPECT_FALSE(same_identity(path, identity));

        // Content of another size.
        ASSERT_TRUE(read_input_file(path, bytes, identity, error));
        // Written in place, so it is still the same file, now with five bytes instead of three.
        make("doc.txt", "three");
        EXPECT_FALSE(same_identity(path, identity));
        // A path that is gone counts as a mismatch.
        fs::remove(path);
        EXPECT_FALSE(same_identity(path, identity));
    }

    TEST_F(file_identity_test, object_identifiers_are_made_once)
    {
        const std::string path = make("doc.txt", "x");
        char probe = 0;
        // Not all file systems take user attributes, and the identifier is stored in one, so the
        // test asks first with a harmless attribute.
        if (::setxattr(path.c_str(), "user.probe", &probe, 1, 0) != 0)
            GTEST_SKIP() << "no user extended attributes here";
        const std::string id = file_object_id(path);
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
        EXPECT_EQ(file_object_id(path), id);
        // It stays with the file when the file moves, and another file has its own.
        fs::rename(path, dir / "moved.txt");
        EXPECT_EQ(file_object_id((dir / "moved.txt").string()), id);
        EXPECT_NE(file_object_id(make("second", "y")), id);
        EXPECT_EQ(file_object_id((dir / "absent").string()), "");
        // A value this program did not make is not taken as an identifier.
        const std::string odd = make("odd", "z");
        // Three characters are not the 32 hex digits expected, and the answer is empty, not a new
        // identifier.
        ASSERT_EQ(::setxattr(odd.c_str(), platform::object_id_attribute, "abc", 3, 0), 0);
        EXPECT_EQ(file_object_id(odd), "");
    }

    TEST_F(file_identity_test, error_texts_and_percent_encoding)
    {
        EXPECT_EQ(system_error_text(ENOENT), "No such file or directory");
        EXPECT_EQ(system_error_text(99999), "error 99999");
        // Encoding goes byte by byte with upper-case digits, so a two-byte letter gives two
        // escapes. The NUL case passes its length because a plain literal would end there.
        const std::pair<std::string, std::string> cases[] = {
            {"a b", "a%20b"}, {"a/b", "a%2Fb"}, {"~x-y_z.1", "~x-y_z.1"}, {"\xc3\xa9", "%C3%A9"}, {"", ""},
            {std::string("\0%", 2), "%00%25"}};
        for (const auto& [text, encoded] : cases)
            EXPECT_EQ(percent_encode(text), encoded);
    }
}
