// Opening, objects by number, object streams and the budget. The
// cross-reference sections and the rebuild by scanning live in
// pdf_reader_xref.cpp.
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_parser.h"
#include "engine/interface/engine_errors.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace dlib::pdf_impl
{
    namespace
    {
        // Takes a number out of the set of objects under way on every exit.
        class progress_mark
        {
        public:
            // The number must not be in the set yet, or the destructor would take away an outer
            // call's mark; object_at checks this first. A copy would likewise remove the mark too
            // early, so copying is deleted.
            progress_mark(std::set<std::int32_t>& set, std::int32_t number) : set_(set), number_(number)
            {
                set_.insert(number);
            }
            ~progress_mark() { set_.erase(number_); }
            progress_mark(const progress_mark&) = delete;
            progress_mark& operator=(const progress_mark&) = delete;

        private:
            std::set<std::int32_t>& set_;
            std::int32_t number_;
        };
    }

    // Keeps a pointer to bytes, as do the stream objects it reads, so the string must outlive them
    // all. The %PDF- marker may start up to header_search bytes in.
    pdf_reader::pdf_reader(const std::string& bytes) : bytes_(&bytes)
    {
        const std::size_t header = bytes.find("%PDF-");
        if (bytes.size() < 5 || header == std::string::npos || header > limits::header_search)
            throw pdf_error("PDF: missing %PDF header");
        load_cross_references();
        if (trailer.find("Encrypt"))
            throw pdf_error("PDF: the document is encrypted; decrypt it first, for instance with qpdf --decrypt");
    }

    pdf_reader::~pdf_reader() = default;

    // Tells handlers of pdf_error whether a budget ran out, which must end the work, or just one
    // object was broken, which they step over. Reaching a limit exactly is still allowed.
    bool pdf_reader::budget_exceeded() const
    {
        return decoded_bytes > limits::decoded_bytes || parsed_objects > limits::parsed_values ||
               content_operations > limits::content_operations || body_bytes > body_bytes_limit();
    }

    std::uint64_t pdf_reader::body_bytes_limit() const
    {
        return limits::body_bytes_per_document_byte * bytes_->size() + limits::body_bytes_allowance;
    }

    void pdf_reader::charge_body_bytes(std::uint64_t n)
    {
        // The sum stays above the limit after the throw, so budget_exceeded makes handlers further
        // out pass the error on; charge_decoded works the same way.
        body_bytes += n;
        if (body_bytes > body_bytes_limit())
            throw pdf_error("PDF: the objects of the document overlap beyond the work limit");
    }

    void pdf_reader::charge_decoded(std::uint64_t n)
    {
        decoded_bytes += n;
        if (decoded_bytes > limits::decoded_bytes)
            throw pdf_error("PDF: the decoded streams exceed the size limit");
    }

    const object& pdf_reader::object_at(int number)
    {
        if (const auto cached = cache_.find(number); cached != cache_.end()) return cached->second;
        const auto found = xref_.find(number);
        if (found == xref_.end() || found->second.type == 0) return null_object_;
        // Stops cycles: an object asked for again while it is being read, such as a stream whose
        // Length refers to itself, comes back as null, which is not cached. The size check bounds
        // how deep these nested reads go.
        if (in_progress_.count(number) || in_progress_.size() > limits::objects_in_progress) return null_object_;
        const xref_entry entry = found->second;

        if (entry.type == 2) {
            {
                progress_mark mark(in_progress_, number);
                // For type 2 the offset field holds the number of the containing object stream.
                // Unpacking it fills the cache, so the answer is looked up again; a number it did
                // not supply gives null.
                unpack_object_stream(clamp_to_int(static_cast<double>(entry.offset)));
            }
            const auto cached = cache_.find(number);
            return cached == cache_.end() ? null_object_ : cached->second;
        }

        object result;
        {
            progress_mark mark(in_progress_, number);
            try {
                result = read_object_at(entry.offset, number);
            } catch (const pdf_error&) {
                if (budget_exceeded()) throw;
                // The listed offset failed, so the one found by scanning is tried, unless it is
                // the same and would fail again.
                build_scan_index();
                const auto scanned = scan_index_.find(number);
                if (scanned != scan_index_.end() && scanned->second != entry.offset) {
                    try {
                        result = read_object_at(scanned->second, number);
                    } catch (const pdf_error&) {
                        if (budget_exceeded()) throw;
                        result = object();
                    }
                }
            }
        }
        // A broken object is cached as null too, so it is tried only once.
        return cache_.emplace(number, std::move(result)).first->second;
    }

    const object& pdf_reader::resolve(const object& obj, int level)
    {
        const object* current = &obj;
        while (current->is_reference()) {
            // References that lead round in a circle end here. Starting at level 1, at most
            // reference_chain of them are followed before the result becomes null.
            if (level > limits::reference_chain) return null_object_;
            current = &object_at(current->object_number);
            ++level;
        }
        return *current;
    }

    const object* pdf_reader::lookup(const object& dictionary, const std::string& key)
    {
        // A missing key, a null value and a reference that leads to null all give nullptr, so
        // callers need one test.
        const object* value = dictionary.find(key);
        if (!value) return nullptr;
        const object& resolved = resolve(*value, 1);
        return resolved.is_null() ? nullptr : &resolved;
    }

    // Reads the "N G obj" header, the body and, for a stream, the extent of its data. A negative
    // expected accepts any object number; the generation is read but not compared.
    object pdf_reader::read_object_at(std::uint64_t offset, std::int32_t expected)
    {
        const std::string_view document(*bytes_);
        // The header is read within a window after the offset, so that many
        // entries aimed into one long token or run of spaces cannot each
        // re-read it.
        const std::uint64_t window = std::min<std::uint64_t>(document.size(), offset + limits::object_header_window);
        pdf_parser header(document.substr(0, window), offset, &parsed_objects);
        object number, generation, keyword;
        try {
            number = header.parse_object(false, 0);
            generation = header.parse_object(false, 0);
            keyword = header.parse_object(false, 0);
        } catch (const pdf_error&) {
            // A failed read is charged as well, or entries that point at broken places would cost
            // this budget nothing. The min keeps the difference from wrapping when the cursor
            // stands before offset.
            charge_body_bytes(header.pos - std::min<std::uint64_t>(offset, header.pos));
            throw;
        }
        charge_body_bytes(header.pos - std::min<std::uint64_t>(offset, header.pos));
        if (!number.is_number() || !generation.is_number() || !keyword.is_keyword("obj"))
            throw pdf_error("PDF: bad object header");
        // An entry for 12 that lands on "13 0 obj" fails here, which sends object_at to the
        // scanned offset.
        if (expected >= 0 && clamp_to_int(number.number) != expected)
            throw pdf_error("PDF: the cross-reference data points to another object");

        pdf_parser parser(document, header.pos, &parsed_objects);
        object body;
        try {
            body = parser.parse_object(true, 0);
        } catch (const pdf_error&) {
            charge_body_bytes(parser.pos - header.pos);
            throw;
        }
        charge_body_bytes(parser.pos - header.pos);
        parser.skip_space();
        if (!body.is_dictionary() || !parser.looking_at("stream")) return body;

        // Passes the word's six bytes and then a CR, an LF or both: with "stream" at 100 and CR LF
        // after it, the data starts at 108.
        std::uint64_t start = parser.pos + 6;
        if (start < document.size() && document[start] == '\r') ++start;
        if (start < document.size() && document[start] == '\n') ++start;

        std::int64_t length = -1;
        if (const object* declared = body.find("Length")) {
            if (declared->is_number() && declared->number >= 0) {
                length = clamp_to_int64(declared->number);
            } else if (declared->is_reference()) {
                const object& target = object_at(declared->object_number);
                if (target.is_number() && target.number >= 0) length = clamp_to_int64(target.number);
            }
        }

        std::uint64_t end = 0;
        bool found = false;
        // Compared with size minus start, because start plus a huge length could wrap; the test
        // before it keeps the subtraction from going below zero.
        if (length >= 0 && start <= document.size() &&
            static_cast<std::uint64_t>(length) <= document.size() - start) {
            std::uint64_t after = start + static_cast<std::uint64_t>(length);
            while (after < document.size() && is_pdf_space(static_cast<unsigned char>(document[after]))) ++after;
            // The declared length counts if "endstream" follows it after optional white space, so
            // data that contains the word itself is still read whole. Otherwise the first
            // "endstream" from start on ends the data.
            if (document.substr(after).substr(0, 9) == "endstream") {
                end = start + static_cast<std::uint64_t>(length);
                found = true;
            }
        }
        if (!found) {
            const std::int64_t at = endstream_after(start);
            if (at < 0) throw pdf_error("PDF: unterminated stream");
            end = static_cast<std::uint64_t>(at);
            // One end of line before "endstream" belongs to the syntax.
            if (end > start && document[end - 1] == '\n') {
                // A CR before the LF belongs to the same line end: abc, CR, LF leaves abc, while
                // abc, LF, LF keeps one LF.
                --end;
                if (end > start && document[end - 1] == '\r') --end;
            } else if (end > start && document[end - 1] == '\r') {
                --end;
            }
        }
        body.kind = stream_kind;
        body.stream_start = start;
        body.stream_end = end;
        body.document_bytes = bytes_;
        return body;
    }

    std::int64_t pdf_reader::endstream_after(std::uint64_t position)
    {
        // The document is searched once and later calls use binary search, which relies on the
        // offsets being added in ascending order. The flag, unlike an empty list, also covers a
        // document without the word.
        if (!endstream_done_) {
            endstream_done_ = true;
            const std::string_view document(*bytes_);
            for (std::size_t at = document.find("endstream"); at != std::string_view::npos;
                 at = document.find("endstream", at + 9))
                endstream_offsets_.push_back(at);
        }
        const auto it = std::lower_bound(endstream_offsets_.begin(), endstream_offsets_.end(), position);
        return it == endstream_offsets_.end() ? -1 : static_cast<std::int64_t>(*it);
    }

    void pdf_reader::unpack_object_stream(std::int32_t number)
    {
        // Marked before the work, so a stream that fails or is already being unpacked is not
        // started again.
        if (!object_streams_tried_.insert(number).second) return;
        const object& stream = object_at(number);
        if (!stream.is_stream()) return;
        const object* count = stream.find("N");
        const object* first = stream.find("First");
        if (!count || !first || !count->is_number() || !first->is_number()) return;

        const std::string decoded = decode_stream(*this, stream);
        pdf_parser header(decoded, 0, &parsed_objects);
        std::vector<std::pair<std::int32_t, std::int64_t>> pairs;
        // The header is pairs of object number and offset, the offset counted from First: with
        // First 20, "7 0 8 15" puts object 7 at 20 and 8 at 35. A malformed pair ends the list but
        // keeps those before it.
        const int declared = clamp_to_int(count->number);
        for (int i = 0; i < declared && i < limits::object_stream_headers; ++i) {
            object a, b;
            try {
                a = header.parse_object(false, 0);
                b = header.parse_object(false, 0);
            } catch (const pdf_error&) {
                if (budget_exceeded()) throw;
                break;
            }
            if (!a.is_number() || !b.is_number()) break;
            pairs.emplace_back(clamp_to_int(a.number), clamp_to_int64(first->number + b.number));
        }

        // Each object is read within the bytes up to the next object's
        // position, and a position shared by several numbers is parsed once:
        // no header can make the same bytes be read again and again.
        std::vector<std::int64_t> positions;
        // Sorted and without duplicates, so that upper_bound finds where an object's bytes end:
        // positions 20, 35, 35 become 20 and 35, the object at 20 stops at 35 and the last runs to
        // the end of the data.
        positions.reserve(pairs.size());
        for (const auto& pair : pairs) positions.push_back(pair.second);
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        struct parsed_at
        {
            std::int32_t number;    // whose cached value came from here, or -1 after a failure
            std::uint64_t values;   // values that parse charged
        };
        std::unordered_map<std::int64_t, parsed_at> done;

        for (const auto& [object_number, position] : pairs) {
            if (cache_.count(object_number)) continue;
            // An object is taken if the cross-reference data names this stream for it or does not
            // list it. One listed elsewhere or as free is skipped, as a copy cached here would
            // hide the listed one from object_at.
            const auto listed = xref_.find(object_number);
            if (listed != xref_.end() &&
                (listed->second.type != 2 || clamp_to_int(static_cast<double>(listed->second.offset)) != number))
                continue;
            if (const auto seen = done.find(position); seen != done.end()) {
                if (seen->second.number < 0) continue;
                // A copy is charged like a fresh parse, and before it is made, so many numbers
                // sharing one large value still run into the limit.
                parsed_objects += seen->second.values;
                if (parsed_objects > limits::parsed_values)
                    throw pdf_error("PDF: the document holds too many objects");
                object copy = cache_.at(seen->second.number);
                cache_.emplace(object_number, std::move(copy));
                continue;
            }
            const auto next = std::upper_bound(positions.begin(), positions.end(), position);
            const std::size_t limit =
                next == positions.end() ? decoded.size()
                                        : static_cast<std::size_t>(std::min<std::int64_t>(
                                              *next, static_cast<std::int64_t>(decoded.size())));
            const std::uint64_t before = parsed_objects;
            try {
                pdf_parser parser(std::string_view(decoded).substr(0, limit), static_cast<std::uint64_t>(position),
                                  &parsed_objects);
                cache_.emplace(object_number, parser.parse_object(true, 0));
                done.emplace(position, parsed_at{object_number, parsed_objects - before});
            } catch (const pdf_error&) {
                // One broken object does not cost the others; its failure is noted so that numbers
                // sharing the position skip it.
                if (budget_exceeded()) throw;
                done.emplace(position, parsed_at{-1, 0});
            }
        }
    }
}
