/*
 * Unpacks a gzip stream by walking its members one after another and joining their output. For
 * each member it steps over the header, hands the rest of the input to dlib::inflate_raw, which
 * reports how many bytes it used, and compares the CRC-32 in the trailer with the decoded bytes.
 * Every failure raised here leaves as an archive_error through fail.
 */
#include "engine/formats/archive/gzip.h"

#include "engine/formats/archive/crc32.h"
#include "engine/formats/archive/inflate.h"

namespace morvantel
{
    namespace
    {
        constexpr std::size_t most_members = 4096;
        constexpr std::size_t smallest_member = 18;  // header, empty DEFLATE stream, trailer

        [[noreturn]] void fail(const std::string& what) { throw archive_error("gzip: " + what); }

        // Builds the value from the highest byte down, so the bytes 78 56 34 12 give 0x12345678.
        // The caller must make sure that four bytes exist at that place.
        std::uint32_t le32(std::string_view s, std::size_t at)
        {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
            return v;
        }
    }

    std::string gzip_decompress(std::string_view bytes, std::size_t limit, std::string_view limit_name)
    {
        std::string output;
        std::size_t pos = 0, members = 0;
        // A member that decodes to nothing is a member all the same: what
        // follows it is judged as after any other member.
        bool read_one = false;
        for (;;) {
            // pos never passes the end of bytes, so the subtraction cannot wrap. Empty input gives
            // empty output.
            if (bytes.size() - pos < smallest_member) {
                if (read_one || bytes.empty()) return output;
                fail("the stream is cut short");
            }
            if (++members > most_members) fail("too many members");
            if (bytes.substr(pos, 3) != std::string_view("\x1F\x8B\x08", 3)) {
                if (read_one) return output;
                fail("not a gzip stream");
            }
            const auto flags = static_cast<unsigned char>(bytes[pos + 3]);
            std::size_t h = pos + 10;
            if (flags & 0x04) {
                if (bytes.size() - pos < 12) fail("damaged header");
                h += 2 + (static_cast<unsigned char>(bytes[pos + 10]) | static_cast<unsigned char>(bytes[pos + 11]) << 8);
            }
            // The optional fields have a fixed order: extra field, name, comment, header checksum.
            // Name and comment each end at a zero byte.
            for (unsigned char text_flag : {0x08, 0x10}) {
                if (!(flags & text_flag)) continue;
                const std::size_t nul = h < bytes.size() ? bytes.find('\0', h) : std::string_view::npos;
                if (nul == std::string_view::npos) fail("damaged header");
                h = nul + 1;
            }
            if (flags & 0x02) h += 2;
            if (h >= bytes.size()) fail("damaged header");

            std::string member;
            std::size_t used = 0;
            try {
                // Each member may fill only what earlier ones left of the limit, so the limit
                // holds for the sum.
                dlib::inflate_raw(bytes.data() + h, bytes.size() - h, limit - output.size(), &used, member);
            } catch (const dlib::inflate_limit_error& e) {
                if (limit_name.empty()) fail(e.what());
                fail("the archive expands beyond " + std::string(limit_name) + " (" + std::to_string(limit) + " bytes)");
            } catch (const dlib::deflate_error& e) {
                fail(e.what());
            }
            const std::size_t trailer = h + used;
            if (bytes.size() - trailer < 8) fail("the stream is cut short");
            if (le32(bytes, trailer) != dlib::crc32_of(member)) fail("the checksum does not match");
            if (output.empty()) output = std::move(member);
            else output += member;
            read_one = true;
            pos = trailer + 8;
        }
    }
}
