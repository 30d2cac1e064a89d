/*
 * Turns a TAR image into archive entries and back, working in blocks of 512 bytes. tar_read walks
 * the headers forward: a header of names leaves its long name, path or size pending, and the next
 * ordinary header builds an entry from those values and then clears them. tar_write makes the
 * reverse trip, putting a pax header in front of a long name. Both kinds of header come from
 * tar_header, which computes the checksum in the same way as tar_header_checksum_ok. Faults met
 * while reading are raised through fail, except that the pax parser just stops.
 */
#include "engine/formats/archive/tar.h"

#include <algorithm>

namespace morvantel
{
    namespace
    {
        constexpr std::size_t block_size = 512;
        constexpr std::uint64_t longest_name_header = 65536;

        [[noreturn]] void fail(const std::string& what) { throw archive_error("TAR: " + what); }

        // Header bytes are read as unsigned char so that values from 0x80 up count as positive in
        // the checksum and in base-256 numbers.
        const unsigned char* at(std::string_view s, std::size_t offset)
        {
            return reinterpret_cast<const unsigned char*>(s.data()) + offset;
        }

        // A numeric field: base-256 when the top bit of its first byte is
        // set (low 64 bits kept), otherwise octal digits, NULs and spaces
        // before the first non-zero digit skipped.
        std::uint64_t read_number(const unsigned char* field, std::size_t width)
        {
            std::uint64_t v = 0;
            if (field[0] & 0x80) {
                v = field[0] & 0x7F;
                for (std::size_t i = 1; i < width; ++i) v = v << 8 | field[i];
                return v;
            }
            // "0000644\0" gives 0644 (decimal 420): the NUL ends the number because v is no longer
            // zero. A field of only NULs and spaces gives 0.
            for (std::size_t i = 0; i < width; ++i) {
                const unsigned char c = field[i];
                if (c >= '0' && c <= '7') v = v * 8 + (c - '0');
                else if ((c == 0 || c == ' ') && v == 0) continue;
                else break;
            }
            return v;
        }

        // A field filled to its full width has no NUL; find then returns its end and the whole
        // width is the text.
        std::string field_text(const unsigned char* field, std::size_t width)
        {
            const auto* end = std::find(field, field + width, 0);
            return std::string(reinterpret_cast<const char*>(field), static_cast<std::size_t>(end - field));
        }

        bool is_zero_block(const unsigned char* b)
        {
            return std::all_of(b, b + block_size, [](unsigned char c) { return c == 0; });
        }

        // Rounds up to whole blocks: 0 stays 0, 1 becomes 512 and 513 becomes 1024.
        std::size_t padded(std::size_t n) { return (n + block_size - 1) / block_size * block_size; }

        std::size_t decimal_digits(std::size_t v)
        {
            std::size_t d = 1;
            while (v >= 10) {
                v /= 10;
                ++d;
            }
            return d;
        }
    }

    bool tar_header_checksum_ok(std::string_view bytes, std::size_t offset)
    {
        // The offset is compared first so that the subtraction cannot wrap.
        if (offset > bytes.size() || bytes.size() - offset < block_size) return false;
        const unsigned char* b = at(bytes, offset);
        std::uint64_t sum = 0;
        // The eight checksum bytes count as spaces, because the sum cannot include its own digits.
        for (std::size_t i = 0; i < block_size; ++i) sum += (i >= 148 && i < 156) ? 0x20 : b[i];
        // Padding before the first octal digit is skipped. A field without such a digit is
        // refused, so an all-zero block fails here and tar_read has to test for one beforehand.
        std::size_t i = 148;
        while (i < 156 && !(b[i] >= '0' && b[i] <= '7')) ++i;
        if (i == 156) return false;
        std::uint64_t stored = 0;
        for (; i < 156 && b[i] >= '0' && b[i] <= '7'; ++i) stored = stored * 8 + (b[i] - '0');
        return stored == sum;
    }

    // Records applied before a malformed one keep their effect, and a later record of the same key
    // replaces an earlier one. Keys other than path and size are stepped over.
    void parse_pax_records(std::string_view data, std::string& path, std::uint64_t& size, bool& has_size)
    {
        std::size_t pos = 0;
        while (pos < data.size()) {
            const std::size_t space = data.find(' ', pos);
            if (space == std::string_view::npos) return;
            const std::string_view digits = data.substr(pos, space - pos);
            // At most 19 digits are taken, so the value stays below 10^19 and cannot overflow 64
            // bits.
            if (digits.empty() || digits.size() >= 20) return;
            std::uint64_t length = 0;
            for (char c : digits) {
                if (c < '0' || c > '9') return;
                length = length * 10 + static_cast<std::uint64_t>(c - '0');
            }
            // The length covers the whole record, its own digits included. Requiring more than the
            // digits and the space leaves room for the newline, keeps the size of body from
            // wrapping and makes every pass advance pos.
            if (length <= digits.size() + 1 || length > data.size() - pos) return;
            const std::string_view record = data.substr(pos, static_cast<std::size_t>(length));
            if (record.back() != '\n') return;
            // For "12 path=abc\n" the record has 12 bytes; dropping "12 " and the newline leaves
            // the 8 bytes "path=abc".
            const std::string_view body = record.substr(digits.size() + 1, record.size() - digits.size() - 2);
            const std::size_t equals = body.find('=');
            if (equals != std::string_view::npos) {
                const std::string_view key = body.substr(0, equals);
                const std::string_view value = body.substr(equals + 1);
                if (key == "path") {
                    path = std::string(value);
                } else if (key == "size") {
                    std::uint64_t v = 0;
                    for (char c : value) {
                        if (c < '0' || c > '9') break;
                        const auto d = static_cast<std::uint64_t>(c - '0');
                        // An overflowing size sticks at UINT64_MAX instead of wrapping to a small
                        // number, so tar_read refuses it as going past the end.
                        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
                    }
                    size = v;
                    has_size = true;
                }
            }
            pos += static_cast<std::size_t>(length);
        }
    }

    std::vector<archive_entry> tar_read(std::string_view bytes, const dlib::zip_limits& limits)
    {
        std::vector<archive_entry> entries;
        std::string long_name, pax_path;
        std::uint64_t pax_size = 0;
        bool has_pax_size = false;
        std::uint64_t total = 0;
        std::size_t pos = 0;
        // pos never exceeds bytes.size(), because next is capped below, so this subtraction cannot
        // wrap. The archive may end with a zero block or simply with fewer than 512 bytes left.
        while (bytes.size() - pos >= block_size) {
            const unsigned char* h = at(bytes, pos);
            if (is_zero_block(h)) break;
            if (!tar_header_checksum_ok(bytes, pos)) fail("damaged header at offset " + std::to_string(pos));
            const char type = static_cast<char>(h[156]);
            const bool names_header = type == 'x' || type == 'g' || type == 'L' || type == 'K';
            // A pending pax size belongs to the next entry, not to the
            // headers of names that may come between.
            std::uint64_t size = read_number(h + 124, 12);
            if (has_pax_size && !names_header) size = pax_size;
            const std::size_t after = bytes.size() - pos - block_size;
            // This must come before the narrowing to size_t and before padded(n), which could
            // otherwise wrap.
            if (size > after) fail("an entry goes past the end of the archive");
            const auto n = static_cast<std::size_t>(size);
            const std::string_view data = bytes.substr(pos + block_size, n);
            // The cap accepts a last entry whose padding is cut off.
            const std::size_t next = pos + block_size + std::min(padded(n), after);

            if (type == 'L' || type == 'x') {
                if (size > longest_name_header) fail("a header of names is too long");
                if (type == 'L') long_name = std::string(data.substr(0, data.find('\0')));
                else parse_pax_records(data, pax_path, pax_size, has_pax_size);
                pos = next;
                continue;
            }
            // The data of these headers is skipped unread: nothing from a "g" header is applied to
            // later entries.
            if (type == 'K' || type == 'g') {
                pos = next;
                continue;
            }

            archive_entry e;
            e.name = field_text(h, 100);
            const std::string prefix = field_text(h + 345, 155);
            if (std::string_view(reinterpret_cast<const char*>(h + 257), 5) == "ustar" && !prefix.empty())
                e.name = prefix + "/" + e.name;
            // The later assignment wins: a pax path overrides a GNU long name, which overrides the
            // header's own name and prefix.
            if (!long_name.empty()) e.name = long_name;
            if (!pax_path.empty()) e.name = pax_path;
            // Pending values apply to one entry only; left in place, they would rename or resize
            // the entries after it.
            long_name.clear();
            pax_path.clear();
            pax_size = 0;
            has_pax_size = false;

            e.mode = static_cast<std::int32_t>(read_number(h + 100, 8) & 0xFFFF & 0777);
            e.mtime = static_cast<std::int64_t>(read_number(h + 136, 12));
            e.is_directory = type == '5' || (!e.name.empty() && e.name.back() == '/');
            e.safe = (type == '0' || type == '7' || type == '\0' || e.is_directory) && !e.name.empty() &&
                     is_safe_entry_name(e.name);
            // Flagged entries and directories carry no data and add nothing to the total, but pos
            // still moves past their n bytes, and they count towards member_count.
            const std::size_t length = e.safe && !e.is_directory ? n : 0;
            // Both limits are checked before anything is copied.
            if (length > limits.largest_member || length > limits.total - std::min(total, limits.total))
                fail("the archive exceeds the size limits");
            total += length;
            if (entries.size() >= limits.member_count) fail("too many entries");
            e.data.assign(data.substr(0, length));
            entries.push_back(std::move(e));
            pos = next;
        }
        return entries;
    }

    void tar_octal_field(std::string& block, std::size_t offset, std::size_t width, std::uint64_t value)
    {
        // Digits are written from the right: width 8 and value 0644 give "0000644" and a NUL.
        for (std::size_t i = width - 1; i-- > 0;) {
            block[offset + i] = static_cast<char>('0' + (value & 7));
            value >>= 3;
        }
        block[offset + width - 1] = '\0';
    }

    std::string tar_header(std::string_view name, std::uint64_t size, char typeflag, std::int32_t mode,
                           std::int64_t mtime)
    {
        std::string b(block_size, '\0');
        // A name of 100 bytes or more fills the field and leaves no NUL, which field_text accepts.
        b.replace(0, std::min<std::size_t>(100, name.size()), name.substr(0, 100));
        tar_octal_field(b, 100, 8, static_cast<std::uint64_t>(mode) & 0777);
        // The explicit length 8 keeps the NUL. Without it the replacement would be one byte short
        // and shift every later field.
        b.replace(108, 8, std::string("0000000\0", 8));
        b.replace(116, 8, std::string("0000000\0", 8));
        tar_octal_field(b, 124, 12, size);
        tar_octal_field(b, 136, 12, mtime < 0 ? 0 : static_cast<std::uint64_t>(mtime));
        b[156] = typeflag;
        b.replace(257, 6, std::string("ustar\0", 6));
        b.replace(263, 2, "00");
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < block_size; ++i)
            sum += (i >= 148 && i < 156) ? 0x20 : static_cast<unsigned char>(b[i]);
        // This runs last, when all other fields are final. The sum is at most 504 * 255 + 256 =
        // 128776, which fits six octal digits; a NUL and the space below fill the rest.
        tar_octal_field(b, 148, 7, sum);
        b[155] = ' ';
        return b;
    }

    std::string tar_write(const std::vector<archive_entry>& entries)
    {
        std::string out;
        for (const auto& e : entries) {
            // An entry whose safe flag is not set is left out without an error, so callers
            // building entries must set it.
            if (!e.safe) continue;
            std::string name = e.name;
            if (e.is_directory && (name.empty() || name.back() != '/')) name += '/';
            const char type = e.is_directory ? '5' : '0';
            const std::size_t size = e.is_directory ? 0 : e.data.size();
            // A file mode of 0 is taken as not given and becomes 0644.
            const std::int32_t mode = e.is_directory ? 0755 : (e.mode == 0 ? 0644 : e.mode);
            if (name.size() > 100) {
                const std::size_t base = std::string(" path=").size() + name.size() + 1;
                // The record's length includes its own digits, so it is found by repetition. For a
                // name of 990 bytes base is 997: 997 has three digits and gives 1000, 1000 has
                // four and gives 1001, which is stable.
                std::size_t length = base;
                while (length != base + decimal_digits(length)) length = base + decimal_digits(length);
                const std::string record = std::to_string(length) + " path=" + name + "\n";
                const std::string tail = name.size() > 80 ? name.substr(name.size() - 80) : name;
                out += tar_header("PaxHeaders/" + tail, record.size(), 'x', 0644, e.mtime);
                out += record;
                out.append(padded(record.size()) - record.size(), '\0');
            }
            // The header keeps the last 100 bytes of a long name, including a directory's final
            // slash; tar_read takes the full name from the pax path.
            out += tar_header(name.size() > 100 ? std::string_view(name).substr(name.size() - 100) : name, size, type,
                              mode, e.mtime);
            if (!e.is_directory) {
                out += e.data;
                out.append(padded(size) - size, '\0');
            }
        }
        // Two zero blocks mark the end of the archive; tar_read stops at the first.
        out.append(2 * block_size, '\0');
        return out;
    }
}
