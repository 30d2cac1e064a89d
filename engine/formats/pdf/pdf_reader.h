// The reader of one PDF document. It finds the cross-reference data from
// the last startxref, follows tables and streams through /Prev and /XRefStm,
// reads compressed objects out of object streams, caches every object it
// reads and guards against reference cycles. When the cross-reference data
// is missing or damaged it rebuilds it by scanning the file for object
// headers. It refuses encrypted documents, and it holds the budget that
// bounds the work of everything that reads the document.
//
// The reader borrows the document bytes, and the streams it returns point
// into them: the caller keeps the bytes alive as long as the reader and
// every object copied from it. One reader serves one thread.
#pragma once

#include "engine/formats/pdf/pdf_object.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dlib::pdf_impl
{
    struct xref_entry
    {
        std::int32_t type = 0;        // 0 free, 2 in an object stream, anything else at a byte offset
        std::uint64_t offset = 0;     // byte offset, or the number of the object stream
        std::int32_t generation = 0;  // or the index in the object stream; kept, never used
    };

    class pdf_reader
    {
    public:
        // Opens the document. Throws dlib::pdf_error when the header is
        // missing, the document is encrypted, no catalog can be found, the
        // budget is exceeded, or an object stream cannot be decoded.
        explicit pdf_reader(const std::string& bytes);
        pdf_reader(const pdf_reader&) = delete;
        pdf_reader& operator=(const pdf_reader&) = delete;
        virtual ~pdf_reader();

        // The object of this number: the cached one, or the null object when
        // it is absent, free, damaged or part of a cycle. Passes on budget
        // errors and the decoding errors of object streams. The reference
        // stays valid as long as the reader.
        const object& object_at(int number);

        // Follows references from obj, one level per step; past level 32 the
        // result is the null object. Callers pass level 1.
        const object& resolve(const object& obj, int level);

        // The value under key, references followed; nullptr when absent or
        // when it resolves to null.
        const object* lookup(const object& dictionary, const std::string& key);

        // True once decoded bytes, parsed values, content operations or the
        // bytes read by object bodies are beyond their limits. No recovery absorbs an error raised then.
        bool budget_exceeded() const;

        // Charges decoded stream bytes; throws past 1 GiB per document.
        void charge_decoded(std::uint64_t n);

        // Charges bytes of the file read by object headers and bodies; throws past
        // four times the file's size (and an allowance).
        void charge_body_bytes(std::uint64_t n);

        // The offset of the first "endstream" at or after position, or -1.
        std::int64_t endstream_after(std::uint64_t position);

        // The style bits of a font dictionary (bold, italic, family) from
        // its name and its font descriptor; defined with the fonts.
        std::uint32_t font_style(const object& font_dictionary);

        const std::string& bytes() const { return *bytes_; }
        const std::map<std::int32_t, xref_entry>& xref() const { return xref_; }

        object trailer;
        std::uint64_t decoded_bytes = 0;
        std::uint64_t parsed_objects = 0;
        std::uint64_t content_operations = 0;
        std::uint64_t forms_invoked = 0;
        std::uint64_t damaged_streams = 0;
        std::uint64_t body_bytes = 0;

    protected:
        // Reads "N G obj" and the body at offset; expected -1 accepts any
        // number. A dictionary followed by "stream" becomes a stream.
        object read_object_at(std::uint64_t offset, std::int32_t expected);

    private:
        std::uint64_t body_bytes_limit() const;
        void load_cross_references();
        bool read_section_chain(std::uint64_t offset);
        bool read_section(std::uint64_t offset, object& section_trailer,
                          std::vector<std::pair<std::int32_t, xref_entry>>& entries);
        bool read_xref_table(std::uint64_t offset, object& section_trailer,
                             std::vector<std::pair<std::int32_t, xref_entry>>& entries);
        bool read_xref_stream(std::uint64_t offset, object& section_trailer,
                              std::vector<std::pair<std::int32_t, xref_entry>>& entries);
        void add_entries(const std::vector<std::pair<std::int32_t, xref_entry>>& entries);
        bool root_is_catalog();
        void unpack_object_stream(std::int32_t number);
        void build_scan_index();
        void rebuild_from_scan();

        const std::string* bytes_;
        std::map<std::int32_t, xref_entry> xref_;
        std::map<std::int32_t, object> cache_;
        std::set<std::int32_t> in_progress_;
        std::set<std::int32_t> object_streams_tried_;
        std::map<std::int32_t, std::uint64_t> scan_index_;
        bool scan_done_ = false;
        std::vector<std::uint64_t> endstream_offsets_;
        bool endstream_done_ = false;
        object null_object_;
    };
}
