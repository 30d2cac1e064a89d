// The cross-reference data of pdf_reader: the chain of sections from the
// last startxref, tables and streams, and the rebuild by scanning the file
// for object headers when that data is missing or damaged.
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_parser.h"
#include "engine/interface/engine_errors.h"

#include <limits>
#include <string_view>

namespace dlib::pdf_impl
{
    namespace
    {
        bool is_digit(char c) { return c >= '0' && c <= '9'; }
        // The cast keeps bytes above 127 from reaching is_pdf_space as negative values where char
        // is signed.
        bool is_space(char c) { return is_pdf_space(static_cast<unsigned char>(c)); }

        // Takes the result of find directly: a missing key gives nullptr and counts as no number.
        bool is_nonnegative_number(const object* o) { return o && o->is_number() && o->number >= 0; }
    }

    // The chain is accepted only when at least one section was read and Root leads to a
    // dictionary. Everything else, from a missing startxref to a damaged first section, ends in
    // the scan.
    void pdf_reader::load_cross_references()
    {
        const std::string_view document(*bytes_);
        if (document.size() >= 9) {
            const std::size_t at = document.rfind("startxref");
            if (at != std::string_view::npos) {
                bool chain = false;
                try {
                    pdf_parser parser(document, at + 9, nullptr);
                    const object offset = parser.parse_object(false, 0);
                    if (offset.is_number() && offset.number >= 0)
                        chain = read_section_chain(static_cast<std::uint64_t>(clamp_to_int64(offset.number)));
                } catch (const pdf_error&) {
                    // An exhausted budget must end the opening; the scan would only spend more.
                    // Other parse errors just mean that the chain is unusable.
                    if (budget_exceeded()) throw;
                    chain = false;
                }
                if (chain && root_is_catalog()) return;
            }
        }
        rebuild_from_scan();
    }

    // Goes through object_at, so the check also proves that the gathered entries can locate the
    // object. A Root written as a direct dictionary fails, and the dictionary's Type is not looked
    // at.
    bool pdf_reader::root_is_catalog()
    {
        const object* root = trailer.find("Root");
        return root && root->is_reference() && object_at(root->object_number).is_dictionary();
    }

    // Walks from the newest section to the oldest and returns true once one section was read. A
    // damaged older section ends the walk but keeps what the newer ones supplied.
    bool pdf_reader::read_section_chain(std::uint64_t offset)
    {
        std::set<std::uint64_t> visited;
        // A hybrid stream already merged holds nothing new: it is read once.
        std::set<std::uint64_t> hybrid_read;
        bool any = false;
        for (;;) {
            // A Prev that leads back to an offset already visited ends the walk here, and the
            // limit bounds a long chain of distinct offsets.
            if (!visited.insert(offset).second || visited.size() >= limits::xref_sections) break;
            object section_trailer;
            // Entries are collected per section and merged only after it was read completely, so a
            // section that fails halfway leaves nothing in xref_.
            std::vector<std::pair<std::int32_t, xref_entry>> entries;
            try {
                if (!read_section(offset, section_trailer, entries)) break;
            } catch (const pdf_error&) {
                if (budget_exceeded()) throw;
                break;
            }
            if (!any) {
                trailer = section_trailer;
                any = true;
            } else {
                // The newest trailer is taken whole; older ones only fill in these keys where they
                // are still missing. A newer Root is therefore never replaced by an older one.
                for (const char* key : {"Root", "Info", "Encrypt", "ID"}) {
                    const object* value = section_trailer.find(key);
                    if (value && !trailer.find(key)) trailer.entries.emplace(key, *value);
                }
            }
            const object* hybrid = section_trailer.find("XRefStm");
            if (is_nonnegative_number(hybrid)) {
                const auto at = static_cast<std::uint64_t>(clamp_to_int64(hybrid->number));
                if (hybrid_read.insert(at).second) {
                    object ignored;
                    std::vector<std::pair<std::int32_t, xref_entry>> stream_entries;
                    try {
                        // Only the entries of the hybrid stream are used. Its dictionary is
                        // dropped, so its own Prev is not followed.
                        if (read_section(at, ignored, stream_entries)) add_entries(stream_entries);
                    } catch (const pdf_error&) {
                        if (budget_exceeded()) throw;
                    }
                }
            }
            // Must come after the hybrid stream. In a hybrid file the table lists the compressed
            // objects as free, and since the first entry for a number is kept, adding the table
            // first would hide them.
            add_entries(entries);
            const object* previous = section_trailer.find("Prev");
            if (!is_nonnegative_number(previous)) break;
            offset = static_cast<std::uint64_t>(clamp_to_int64(previous->number));
        }
        return any;
    }

    // Free entries are stored too and so hide older ones: if the newest section frees object 7, an
    // older offset of 900 for it is ignored. Negative numbers, which a damaged section can
    // produce, are dropped here.
    void pdf_reader::add_entries(const std::vector<std::pair<std::int32_t, xref_entry>>& entries)
    {
        // First come, first kept: newer sections are read before older ones.
        for (const auto& [number, entry] : entries)
            if (number >= 0) xref_.emplace(number, entry);
    }

    // Tells the two forms apart by the keyword: a table is read from just after "xref", while a
    // stream is read again from the original offset, because its object header is needed. An
    // offset past the end, as a bad Prev may give, is refused before any parsing.
    bool pdf_reader::read_section(std::uint64_t offset, object& section_trailer,
                                  std::vector<std::pair<std::int32_t, xref_entry>>& entries)
    {
        if (offset >= bytes_->size()) return false;
        pdf_parser parser(*bytes_, offset, &parsed_objects);
        parser.skip_space();
        if (parser.looking_at("xref")) return read_xref_table(parser.pos + 4, section_trailer, entries);
        return read_xref_stream(offset, section_trailer, entries);
    }

    // Reads values rather than fixed-width lines, so irregular spacing does no harm. "0 2"
    // followed by "0000000000 65535 f" and "0000000017 00000 n" gives object 0 as free and object
    // 1 at offset 17. Success requires reaching a trailer dictionary.
    bool pdf_reader::read_xref_table(std::uint64_t offset, object& section_trailer,
                                     std::vector<std::pair<std::int32_t, xref_entry>>& entries)
    {
        pdf_parser parser(*bytes_, offset, &parsed_objects);
        parser.skip_space();
        for (;;) {
            if (parser.looking_at("trailer")) {
                parser.pos += 7;
                object value = parser.parse_object(true, 0);
                if (!value.is_dictionary()) return false;
                section_trailer = std::move(value);
                return true;
            }
            const object first = parser.parse_object(false, 0);
            const object count = parser.parse_object(false, 0);
            // The negated comparison also rejects a count that is not a number in the
            // floating-point sense. The upper limit is tested on the double, before it is narrowed
            // to int.
            if (!first.is_number() || !count.is_number() || !(count.number >= 0) ||
                count.number > limits::xref_subsection_entries)
                return false;
            const int base = clamp_to_int(first.number);
            const int n = clamp_to_int(count.number);
            for (int i = 0; i < n; ++i) {
                const object position = parser.parse_object(false, 0);
                const object generation = parser.parse_object(false, 0);
                const object keyword = parser.parse_object(false, 0);
                // A subsection that announces more entries than it has runs into whatever follows
                // and normally fails here, which rejects the section as a whole.
                if (!position.is_number() || keyword.kind != keyword_kind) return false;
                xref_entry entry;
                // Any keyword other than "n" makes the entry free, not only "f".
                entry.type = keyword.text == "n" ? 1 : 0;
                entry.offset = static_cast<std::uint64_t>(clamp_to_int64(position.number));
                entry.generation = clamp_to_int(generation.number);
                entries.emplace_back(base + i, entry);
            }
            parser.skip_space();
        }
    }

    // Decodes rows of three big-endian fields whose byte widths come from W. With W [1 2 1], the
    // row 01 00 11 00 means type 1 at offset 17, and 02 00 05 03 means index 3 in object stream 5.
    bool pdf_reader::read_xref_stream(std::uint64_t offset, object& section_trailer,
                                      std::vector<std::pair<std::int32_t, xref_entry>>& entries)
    {
        // The number of the stream object is not known from an offset alone, so any number is
        // accepted and the Type decides.
        const object stream = read_object_at(offset, -1);
        const object* type = stream.find("Type");
        if (!stream.is_stream() || !type || !type->is_name("XRef")) return false;
        const std::string data = decode_stream(*this, stream);

        const object* widths = stream.find("W");
        if (!widths || !widths->is_array() || widths->items.size() < 3) return false;
        int w[3];
        for (int j = 0; j < 3; ++j) {
            const object& item = widths->items[static_cast<std::size_t>(j)];
            const double v = item.is_number() ? item.number : 0;
            // The range is tested before narrowing; a width that is not a number has already
            // become 0, meaning an absent field.
            if (v > 1e9 || v < -1e9) return false;
            w[j] = clamp_to_int(v);
            if (w[j] < 0 || w[j] > limits::xref_field_width) return false;
        }

        std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
        if (const object* index = stream.find("Index"); index && index->is_array()) {
            // Index holds pairs of first number and count: [0 1 20 2] covers objects 0, 20 and 21.
            // A last value without a partner is ignored. Without Index, one range runs from 0 to
            // Size.
            for (std::size_t i = 0; i + 1 < index->items.size(); i += 2)
                ranges.emplace_back(clamp_to_int(index->items[i].number), clamp_to_int(index->items[i + 1].number));
        } else if (const object* size = stream.find("Size"); size && size->is_number()) {
            ranges.emplace_back(0, clamp_to_int(size->number));
        }
        const std::size_t row = static_cast<std::size_t>(w[0] + w[1] + w[2]);
        // Rows of no bytes would never use up the data, so the end-of-data test below could not
        // stop the loop.
        if (row == 0) return false;

        auto field = [&](std::size_t at, int width) {
            std::uint64_t value = 0;
            // Most significant byte first: the bytes 01 2C give 1 * 256 + 44 = 300.
            for (int k = 0; k < width; ++k) value = value << 8 | static_cast<unsigned char>(data[at + k]);
            return value;
        };
        std::size_t at = 0;
        for (const auto& [base, count] : ranges) {
            for (std::int64_t i = 0; i < count; ++i) {
                // Counts may promise more rows than the data holds; the complete rows are kept and
                // a partial last one is dropped. The position never passes the size, so the
                // subtraction cannot wrap.
                if (row > data.size() - at) goto done;
                // A row costs like a parsed value, so that a small stream
                // that inflates to millions of rows meets the same budget as
                // a table of as many entries.
                if (++parsed_objects > limits::parsed_values)
                    throw pdf_error("PDF: the document holds too many objects");
                xref_entry entry;
                // A type field of width 0 means type 1, an object at a byte offset; the other two
                // fields default to 0.
                entry.type = w[0] == 0 ? 1 : static_cast<std::int32_t>(field(at, w[0]) & 0xFF);
                entry.offset = w[1] == 0 ? 0 : field(at + static_cast<std::size_t>(w[0]), w[1]);
                entry.generation =
                    w[2] == 0 ? 0 : static_cast<std::int32_t>(field(at + static_cast<std::size_t>(w[0] + w[1]), w[2]) & 0xFFFF);
                at += row;
                // Computed in 64 bits, so a large base plus the row index cannot overflow before
                // the range test.
                const std::int64_t number = base + i;
                if (number <= std::numeric_limits<std::int32_t>::max())
                    entries.emplace_back(static_cast<std::int32_t>(number), entry);
            }
        }
    done:
        // Hands the stream's dictionary back as a plain one, so the chain finds Root and Prev the
        // same way as in a table's trailer.
        section_trailer = object();
        section_trailer.kind = dictionary_kind;
        section_trailer.entries = stream.entries;
        return true;
    }

    // Finds each "obj" and steps backwards over the generation to the object number. For "12 0
    // obj" starting at offset 100, the keyword is at 105 and the index gets 12 at 100.
    void pdf_reader::build_scan_index()
    {
        if (scan_done_) return;
        scan_done_ = true;
        const std::string_view d(*bytes_);
        // Starts at 1 because the byte before the match is read; that byte must be a space, which
        // also rules out "endobj".
        for (std::size_t at = d.find("obj", 1); at != std::string_view::npos; at = d.find("obj", at + 1)) {
            if (!is_space(d[at - 1])) continue;
            if (at + 3 < d.size() && !is_space(d[at + 3]) && !is_pdf_delimiter(static_cast<unsigned char>(d[at + 3])))
                continue;
            std::size_t p = at;
            while (p > 0 && is_space(d[p - 1])) --p;
            const std::size_t generation_end = p;
            while (p > 0 && is_digit(d[p - 1])) --p;
            if (p == generation_end || p == 0 || !is_space(d[p - 1])) continue;
            while (p > 0 && is_space(d[p - 1])) --p;
            const std::size_t number_end = p;
            // Goes one digit past the limit on purpose: an overlong number is then seen as too
            // long and skipped, instead of its last digits passing for a valid number.
            while (p > 0 && is_digit(d[p - 1]) && number_end - p <= static_cast<std::size_t>(limits::scanned_number_digits))
                --p;
            const std::size_t digits = number_end - p;
            if (digits < 1 || digits > static_cast<std::size_t>(limits::scanned_number_digits)) continue;
            std::int32_t number = 0;
            for (std::size_t k = p; k < number_end; ++k) number = number * 10 + (d[k] - '0');
            // Overwrites an earlier find, so the last definition in the file wins, as incremental
            // updates append newer versions at the end.
            scan_index_[number] = p;
        }
    }

    // Drops what a failed chain left behind, then proceeds in a fixed order: scanned objects,
    // object streams, trailer, Root. The scan index itself depends only on the bytes and is kept.
    void pdf_reader::rebuild_from_scan()
    {
        xref_.clear();
        cache_.clear();
        object_streams_tried_.clear();
        build_scan_index();
        for (const auto& [number, offset] : scan_index_) xref_[number] = xref_entry{1, offset, 0};

        std::vector<std::int32_t> xref_streams;
        for (const auto& [number, offset] : scan_index_) {
            // Loading every scanned object also fills the cache, which the catalog search at the
            // end relies on.
            const object& found = object_at(number);
            if (!found.is_stream()) continue;
            const object* type = found.find("Type");
            // Objects inside an object stream have no header of their own, so the scan cannot find
            // them until the stream is unpacked.
            if (type && type->is_name("ObjStm")) unpack_object_stream(number);
            else if (type && type->is_name("XRef")) xref_streams.push_back(number);
        }

        trailer = object();
        trailer.kind = dictionary_kind;
        const std::string_view document(*bytes_);
        if (document.size() >= 7) {
            const std::size_t at = document.rfind("trailer");
            if (at != std::string_view::npos) {
                try {
                    pdf_parser parser(document, at + 7, &parsed_objects);
                    object value = parser.parse_object(true, 0);
                    if (value.is_dictionary()) trailer = std::move(value);
                } catch (const pdf_error&) {
                    if (budget_exceeded()) throw;
                }
            }
        }
        // Documents with only cross-reference streams have no trailer keyword; their stream
        // dictionaries carry Root instead. The lowest-numbered stream that has one is used.
        if (!trailer.find("Root")) {
            for (const std::int32_t number : xref_streams) {
                const object& stream = object_at(number);
                if (!stream.find("Root")) continue;
                trailer = object();
                trailer.kind = dictionary_kind;
                trailer.entries = stream.entries;
                break;
            }
        }
        if (root_is_catalog()) return;
        // Last resort: the cached dictionary of Type Catalog with the lowest number. It is stored
        // as a reference because root_is_catalog accepts no other form.
        for (const auto& [number, value] : cache_) {
            const object* type = value.find("Type");
            if (value.is_dictionary() && type && type->is_name("Catalog")) {
                object root;
                root.kind = reference_kind;
                root.number = number;
                root.object_number = number;
                trailer.entries.insert_or_assign("Root", std::move(root));
                return;
            }
        }
        throw pdf_error("PDF: no document catalog found");
    }
}
