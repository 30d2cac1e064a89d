/*
 * Turns the stored bytes of a stream into the data its filters encode. decode_stream cuts the
 * bytes out of the document, pairs each filter name with its parameters and feeds the output of
 * one stage into the next; the Flate and LZW stages also pass through apply_predictor. Damaged
 * input mostly ends a stage early with what was decoded so far, while output beyond a limit
 * throws. Flate damage is counted in the reader, and the size of each stage's output is charged to
 * its budget.
 */
#include "engine/formats/pdf/pdf_filters.h"

#include "engine/formats/archive/inflate.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_parser.h"
#include "engine/formats/pdf/pdf_reader.h"
#include "engine/interface/engine_errors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace dlib::pdf_impl
{
    namespace
    {
        // A direct number of a parameter dictionary, else the default.
        int parameter(const object& parameters, const char* key, int fallback)
        {
            const object* value = parameters.find(key);
            return value && value->is_number() ? clamp_to_int(value->number) : fallback;
        }

        std::string flate_decode(pdf_reader& reader, std::string_view data)
        {
            // A zlib header is skipped; its checksum at the end is ignored.
            if (data.size() >= 2) {
                // Recognizes the header by method 8 in the low four bits and by the two bytes,
                // read as one big-endian number, being a multiple of 31: 0x78 0x9C is 30876, or 31
                // * 996. Data without such a header is inflated from its first byte.
                const unsigned b0 = static_cast<unsigned char>(data[0]);
                const unsigned b1 = static_cast<unsigned char>(data[1]);
                if ((b0 & 0x0F) == 8 && (b0 * 256 + b1) % 31 == 0) data.remove_prefix(2);
            }
            auto [out, ok] = try_inflate_raw(data, limits::stage_output);
            // What was inflated before the damage is still returned; the counter is the only sign
            // of it, and document_walk turns its increase into a note.
            if (!ok) ++reader.damaged_streams;
            // A structured binding is not moved implicitly on return, so without the move the
            // string would be copied.
            return std::move(out);
        }
    }

    // Reverses the per-row differences applied before compression. Below 2 there is nothing to
    // undo, 2 means the TIFF scheme, and every higher value is read as PNG rows, where a tag byte
    // in front of each row names the filter.
    std::string apply_predictor(std::string data, const object* parameters)
    {
        if (!parameters || !parameters->is_dictionary()) return data;
        const int predictor = parameter(*parameters, "Predictor", 1);
        if (predictor < 2) return data;
        // The lower bound of 1 on all three values keeps row_length at 1 or more; with 0 the loops
        // below would not advance properly. The upper bounds limit the size of the row buffers.
        const int colors = std::clamp(parameter(*parameters, "Colors", 1), 1, limits::predictor_colors);
        const int bits = std::clamp(parameter(*parameters, "BitsPerComponent", 8), 1, limits::predictor_bits);
        const int columns = std::clamp(parameter(*parameters, "Columns", 1), 1, limits::predictor_columns);
        // Rounds a row up to whole bytes: 1 color of 1 bit in 10 columns is 10 bits and takes 2
        // bytes.
        const std::size_t row_length =
            (static_cast<std::size_t>(colors) * static_cast<std::size_t>(columns) * static_cast<std::size_t>(bits) + 7) / 8;
        // Distance in bytes to the same component of the pixel on the left; at least 1, so pixels
        // smaller than a byte are predicted from the preceding byte.
        const std::size_t bpp = std::max<std::size_t>(1, static_cast<std::size_t>(colors * bits / 8));

        if (predictor == 2) {
            // Only components of 8 bits are undone for TIFF; other depths pass through unchanged.
            if (bits != 8) return data;
            // Works in place from left to right, because each byte needs its already restored left
            // neighbour: 10 5 5 with a distance of 1 becomes 10 15 20. An incomplete last row is
            // left as it is.
            for (std::size_t row = 0; row + row_length <= data.size(); row += row_length)
                for (std::size_t i = bpp; i < row_length; ++i)
                    data[row + i] = static_cast<char>(static_cast<unsigned char>(data[row + i]) +
                                                      static_cast<unsigned char>(data[row + i - bpp]));
            return data;
        }

        std::string out;
        // The row above the first one counts as all zeros.
        std::vector<unsigned char> previous(row_length, 0), current(row_length, 0);
        std::size_t at = 0;
        while (at < data.size()) {
            const unsigned type = static_cast<unsigned char>(data[at++]);
            const std::size_t available = std::min(row_length, data.size() - at);
            // A cut-off last row is filled up with zeros, and a full row is still written for it.
            std::fill(current.begin(), current.end(), 0);
            std::copy_n(reinterpret_cast<const unsigned char*>(data.data()) + at, available, current.begin());
            at += available;
            for (std::size_t j = 0; j < row_length; ++j) {
                // The neighbours are a on the left, b above and c above on the left; those left of
                // the row's start count as 0. The bytes of current before j are already restored.
                const unsigned a = j >= bpp ? current[j - bpp] : 0;
                const unsigned b = previous[j];
                const unsigned c = j >= bpp ? previous[j - bpp] : 0;
                unsigned x = current[j];
                switch (type) {
                case 1: x += a; break;
                case 2: x += b; break;
                case 3: x += (a + b) / 2; break;
                case 4: {
                    // Paeth picks the neighbour closest to a + b - c, with ties going to a, then
                    // b. For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and
                    // 6, and b is added. The signed type matters, since the estimate can be
                    // negative.
                    const int p = static_cast<int>(a + b) - static_cast<int>(c);
                    const int pa = std::abs(p - static_cast<int>(a));
                    const int pb = std::abs(p - static_cast<int>(b));
                    const int pc = std::abs(p - static_cast<int>(c));
                    x += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                // Type 0 and unknown tags leave the row's bytes as stored.
                default: break;
                }
                // Keeps the low 8 bits, as the sums are meant modulo 256.
                current[j] = static_cast<unsigned char>(x);
            }
            // Checked for each row, because a single tag byte at the end of the data can yield a
            // whole row.
            if (out.size() + row_length > limits::stage_output) throw pdf_error("PDF: stream too large");
            out.append(reinterpret_cast<const char*>(current.data()), row_length);
            // The restored row becomes the row above; the old buffer is cleared at the start of
            // the next round.
            std::swap(previous, current);
        }
        return out;
    }

    // Reads codes of 9 to 12 bits, highest bit first, and rebuilds the encoder's table while
    // decoding. early_change is 1 when the code width grows one entry before the table needs it,
    // else 0.
    std::string lzw_decode(std::string_view data, int early_change)
    {
        // The table holds each string as its prefix code and last byte, so
        // an entry costs a few bytes whatever its length.
        std::vector<std::int32_t> prefix(limits::lzw_table);
        std::vector<unsigned char> last(limits::lzw_table), first(limits::lzw_table);
        std::vector<std::uint32_t> length(limits::lzw_table);
        for (int i = 0; i < 256; ++i) {
            prefix[static_cast<std::size_t>(i)] = -1;
            last[static_cast<std::size_t>(i)] = first[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
            length[static_cast<std::size_t>(i)] = 1;
        }
        // Codes 256 (clear) and 257 (end) are reserved, so the first new string gets 258.
        std::size_t size = 258;
        int width = 9;
        std::int32_t previous = -1;  // code of the previous string, -1 when empty
        std::uint32_t buffer = 0;
        int held = 0;
        std::string out;

        for (const char byte : data) {
            buffer = buffer << 8 | static_cast<unsigned char>(byte);
            held += 8;
            while (held >= width) {
                const std::uint32_t code = (buffer >> (held - width)) & ((1u << width) - 1);
                held -= width;
                // Drops the bits already used. Fewer than 12 remain when the inner loop ends, so
                // the next byte always fits into the 32 bits.
                buffer &= (1u << held) - 1;
                if (code == 256) {
                    size = 258;
                    width = 9;
                    previous = -1;
                    continue;
                }
                if (code == 257) return out;
                std::uint32_t entry_length;
                unsigned char entry_first;
                bool extended = false;  // the entry is previous + its own first byte
                if (code < size) {
                    entry_length = length[code];
                    entry_first = first[code];
                } else if (code == size && previous >= 0) {
                    entry_length = length[static_cast<std::size_t>(previous)] + 1;
                    entry_first = first[static_cast<std::size_t>(previous)];
                    extended = true;
                } else {
                    // A code beyond the table, or an unknown one right after a clear, ends
                    // decoding and keeps the output so far.
                    return out;
                }
                if (out.size() + entry_length > limits::stage_output) throw pdf_error("PDF: LZW stream too large");
                const std::size_t start = out.size();
                out.resize(start + entry_length);
                std::size_t write = start + entry_length;
                if (extended) out[--write] = static_cast<char>(entry_first);
                // The prefix chain runs from the last byte to the first, so the string is written
                // backwards into the space just reserved; the length stored per entry makes it fit
                // exactly.
                for (std::int32_t c = extended ? previous : static_cast<std::int32_t>(code); c >= 0;
                     c = prefix[static_cast<std::size_t>(c)])
                    out[--write] = static_cast<char>(last[static_cast<std::size_t>(c)]);

                std::int32_t current = static_cast<std::int32_t>(code);
                // The new entry is the previous string plus the first byte of the current one.
                // Nothing is added for the first code after a clear or once the table is full.
                if (previous >= 0 && size < limits::lzw_table) {
                    prefix[size] = previous;
                    last[size] = entry_first;
                    first[size] = first[static_cast<std::size_t>(previous)];
                    length[size] = length[static_cast<std::size_t>(previous)] + 1;
                    if (extended) current = static_cast<std::int32_t>(size);
                    ++size;
                }
                previous = current;
                // With early_change 1 the width goes from 9 to 10 at 511 entries, with 0 at 512. A
                // width out of step with the encoder would misread every later code.
                if (size + static_cast<std::size_t>(early_change) >= (std::size_t{1} << width) && width < 12) ++width;
            }
        }
        return out;
    }

    std::string ascii_hex_decode(std::string_view data)
    {
        std::string out;
        // Two digits make one byte; the reservation is capped so that long input cannot claim more
        // than a stage may output.
        out.reserve(std::min(data.size() / 2 + 1, limits::stage_output));
        int high = -1;
        for (const char byte : data) {
            if (byte == '>') break;
            const int v = pdf_hex_digit(static_cast<unsigned char>(byte));
            // Characters that are not hex digits, such as line breaks, are skipped and do not
            // split a pair.
            if (v < 0) continue;
            if (high < 0) {
                high = v;
                continue;
            }
            if (out.size() >= limits::stage_output) throw pdf_error("PDF: ASCIIHex stream too large");
            out.push_back(static_cast<char>(high << 4 | v));
            high = -1;
        }
        // An odd last digit counts as if a 0 followed: 7 alone gives 0x70.
        if (high >= 0) {
            if (out.size() >= limits::stage_output) throw pdf_error("PDF: ASCIIHex stream too large");
            out.push_back(static_cast<char>(high << 4));
        }
        return out;
    }

    // Each group of five characters from ! to u is a number in base 85 that holds four bytes,
    // highest first.
    std::string ascii85_decode(std::string_view data)
    {
        if (data.substr(0, 2) == "<~") data.remove_prefix(2);
        std::string out;
        out.reserve(std::min(data.size(), limits::stage_output));
        std::uint32_t value = 0;
        int digits = 0;
        auto append = [&](std::uint32_t v, int count) {
            if (out.size() + static_cast<std::size_t>(count) > limits::stage_output)
                throw pdf_error("PDF: ASCII85 stream too large");
            const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                                   static_cast<char>(v)};
            out.append(bytes, static_cast<std::size_t>(count));
        };
        for (const char byte : data) {
            if (byte == '~') break;
            if (byte == 'z') {
                // Shorthand for four zero bytes, honoured only between groups; inside one the
                // character is ignored.
                if (digits == 0) append(0, 4);
                continue;
            }
            // Also skips bytes above 127, which are negative or larger than u depending on the
            // signedness of char.
            if (byte < '!' || byte > 'u') continue;
            value = value * 85 + static_cast<std::uint32_t>(byte - '!');
            if (++digits == 5) {
                append(value, 4);
                value = 0;
                digits = 0;
            }
        }
        if (digits >= 2) {
            // A last group of n digits yields n - 1 bytes and is padded with the highest digit,
            // 84, to make up for the digits cut off. The digits 5l are 20 and 75 and give a top
            // byte of 65, an A; padding with zeros would give 64. A single leftover digit yields
            // nothing.
            for (int k = digits; k < 5; ++k) value = value * 85 + 84;
            append(value, digits - 1);
        }
        return out;
    }

    // A length byte below 128 copies the next length + 1 bytes, one above 128 repeats the next
    // byte 257 - length times, and 128 ends the data. So 2 copies three bytes, and 254 repeats one
    // byte three times.
    std::string run_length_decode(std::string_view data)
    {
        std::string out;
        std::size_t at = 0;
        while (at < data.size()) {
            const unsigned length = static_cast<unsigned char>(data[at++]);
            if (length == 128) break;
            if (length < 128) {
                // A copy that runs past the end of the data is shortened to what is there.
                const std::size_t n = std::min<std::size_t>(length + 1, data.size() - at);
                if (out.size() + n > limits::stage_output) throw pdf_error("PDF: run length stream too large");
                out.append(data.substr(at, n));
                at += n;
            } else {
                if (at >= data.size()) break;
                const std::size_t n = 257 - length;
                if (out.size() + n > limits::stage_output) throw pdf_error("PDF: run length stream too large");
                out.append(n, data[at++]);
            }
        }
        return out;
    }

    std::string decode_stream(pdf_reader& reader, const object& stream)
    {
        if (!stream.is_stream() || !stream.document_bytes) return std::string();
        const std::string& document = *stream.document_bytes;
        // The offsets are clamped to the document, so a wrong stream length gives fewer bytes or
        // none instead of an access out of range.
        const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(stream.stream_start, document.size()));
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(stream.stream_end, document.size()));
        std::string data = end > start ? document.substr(start, end - start) : std::string();

        const object* filter = reader.lookup(stream, "Filter");
        if (!filter) {
            reader.charge_decoded(data.size());
            return data;
        }
        const object* parms = reader.lookup(stream, "DecodeParms");
        if (!parms) parms = reader.lookup(stream, "DP");

        std::vector<const object*> filters, parameters;
        if (filter->is_name()) {
            filters.push_back(filter);
            // Both vectors stay the same length, with nullptr for a stage without parameters,
            // because the loop below indexes them together.
            parameters.push_back(parms);
        } else if (filter->is_array()) {
            // The pointers stay valid: they point into the stream or into
            // the reader's cache, whose entries never move.
            const std::size_t count = filter->items.size();
            for (std::size_t i = 0; i < count; ++i) {
                filters.push_back(&reader.resolve(filter->items[i], 1));
                const object* p = nullptr;
                if (parms && parms->is_array() && parms->items.size() > i) p = &reader.resolve(parms->items[i], 1);
                else if (parms && parms->is_dictionary() && count == 1) p = parms;
                parameters.push_back(p);
            }
        }
        if (filters.empty()) return data;

        for (std::size_t i = 0; i < filters.size(); ++i) {
            if (!filters[i]->is_name()) return std::string();
            const std::string& name = filters[i]->text;
            if (name == "FlateDecode" || name == "Fl") {
                data = apply_predictor(flate_decode(reader, data), parameters[i]);
            } else if (name == "LZWDecode" || name == "LZW") {
                int early = 1;
                if (parameters[i] && parameters[i]->is_dictionary()) {
                    const object* e = parameters[i]->find("EarlyChange");
                    // Only an explicit number 0 turns the early change off; a missing or other
                    // value keeps 1.
                    if (e && e->is_number() && e->number == 0) early = 0;
                }
                data = apply_predictor(lzw_decode(data, early), parameters[i]);
            } else if (name == "ASCIIHexDecode" || name == "AHx") {
                data = ascii_hex_decode(data);
            } else if (name == "ASCII85Decode" || name == "A85") {
                data = ascii85_decode(data);
            } else if (name == "RunLengthDecode" || name == "RL") {
                data = run_length_decode(data);
            } else {
                // Bytes still encoded by an unknown filter are useless to callers, so the result
                // of the earlier stages is dropped too.
                return std::string();
            }
            // Intermediate stages are charged as well, so a long chain of filters uses up the
            // budget even if its final output is small.
            reader.charge_decoded(data.size());
        }
        return data;
    }
}
