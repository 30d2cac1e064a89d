// The drive's line in the GTK bookmarks file: added once at the end, taken
// out alone, every other line kept byte for byte.
#include "service/drive/drive_bookmark.h"

#include <gtest/gtest.h>

namespace morvantel::testing
{
    namespace
    {
        const std::string uri = "file:///run/morvantel/drives/M";

        // Slashes stay, as they separate the folders. Escaping goes byte by byte with upper-case
        // digits: é is C3 A9 in UTF-8 and becomes %C3%A9. A bare "#" or "?" would end the path
        // part of the address, and a bare "%" would read as an escape.
        TEST(drive_bookmark, the_address_escapes_every_byte_but_the_unreserved_ones)
        {
            EXPECT_EQ(bookmark_uri("/run/morvantel/drives/M"), uri);
            EXPECT_EQ(bookmark_uri("/tmp/a b/100%/\xC3\xA9t\xC3\xA9#x?y"),
                      "file:///tmp/a%20b/100%25/%C3%A9t%C3%A9%23x%3Fy");
        }

        TEST(drive_bookmark, the_line_is_added_once_and_other_lines_stay_as_they_were)
        {
            struct row
            {
                std::string before;
                std::string after;
                // The expected return value, which tells whether the content was altered.
                bool changed;
            };
            const row rows[] = {
                {"", uri + " Morvantel (M:)\n", true},
                {"file:///home/a/Work\n", "file:///home/a/Work\n" + uri + " Morvantel (M:)\n", true},
                // A last line without its line end gets one first.
                {"file:///home/a/Work Work", "file:///home/a/Work Work\n" + uri + " Morvantel (M:)\n", true},
                // The address is there, whatever its label: nothing is added.
                {"file:///x\n" + uri + " Renamed by the user\nfile:///y\n",
                 "file:///x\n" + uri + " Renamed by the user\nfile:///y\n", false},
                {uri + "\r\n", uri + "\r\n", false},
                // Another drive's address that begins the same is another line.
                {uri + "2 Other\n", uri + "2 Other\n" + uri + " Morvantel (M:)\n", true},
            };
            for (const row& r : rows)
            {
                // The functions edit the text in place, so each row works on a copy and r.before
                // can still label a failure.
                std::string content = r.before;
                EXPECT_EQ(add_bookmark_line(content, uri, "Morvantel (M:)"), r.changed) << r.before;
                EXPECT_EQ(content, r.after) << r.before;
            }
        }

        // A line counts only when the whole address is followed by a space, a line end or the end
        // of the text, so the "2 Other" and "/sub" lines stay. Every matching line goes, whatever
        // its label.
        TEST(drive_bookmark, only_the_lines_of_the_address_are_taken_out)
        {
            struct row
            {
                std::string before;
                std::string after;
                bool changed;
            };
            // A removed line takes its own line end along, "\r\n" included. Empty lines, double
            // spaces and the "\r\n" of other lines stay.
            const row rows[] = {
                {uri + " Morvantel (M:)\n", "", true},
                {"file:///a\n\n" + uri + " Morvantel (M:)\r\nfile:///b B  c\r\n", "file:///a\n\nfile:///b B  c\r\n", true},
                {"file:///a\n" + uri, "file:///a\n", true},
                {uri + " one\nfile:///a\n" + uri + " two\n", "file:///a\n", true},
                {"file:///a\n" + uri + "2 Other\n" + uri + "/sub\n", "file:///a\n" + uri + "2 Other\n" + uri + "/sub\n",
                 false},
                {"", "", false},
            };
            for (const row& r : rows)
            {
                std::string content = r.before;
                EXPECT_EQ(remove_bookmark_lines(content, uri), r.changed) << r.before;
                EXPECT_EQ(content, r.after) << r.before;
            }
        }
    }
}
