/*
 * Gathers in one pass what later steps need from a document, without stopping at a faulty page.
 * document_walk starts at the trailer's catalog, reads its flags and document parts, lets
 * collect_pages flatten the page tree into leaves with inherited attributes, then interprets each
 * leaf's contents and annotations into a page record. The reader is shared by all steps and
 * carries the decoding budget and the count of damaged streams, so the order of calls decides
 * which page a damage note names. One font cache serves every page of the walk.
 */
#include "engine/formats/pdf/pdf_document_walk.h"

#include "engine/formats/pdf/pdf_annotations.h"
#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/interface/engine_errors.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace dlib::pdf_impl
{
    namespace
    {
        // True only for a boolean that holds true; an absent key or a value of another kind, such
        // as the number 1, counts as false.
        bool own_true(const object& catalog, const char* key)
        {
            const object* value = catalog.find(key);
            return value && value->kind == boolean_kind && value->boolean;
        }

        // Orders the corners, since a box may name any two opposite ones: [612 792 0 0] becomes x
        // 0 to 612 and y 0 to 792. An entry that is not a number counts as 0, and a missing, short
        // or less than 1 unit wide or high box leaves the page's default untouched.
        void set_box(pdf_reader& reader, const object* media_box, page_record& page)
        {
            if (!media_box || !media_box->is_array() || media_box->items.size() < 4) return;
            double a[4];
            for (int i = 0; i < 4; ++i) {
                const object& v = reader.resolve(media_box->items[static_cast<std::size_t>(i)], 1);
                a[i] = v.is_number() ? v.number : 0;
            }
            const double x0 = std::min(a[0], a[2]), x1 = std::max(a[0], a[2]);
            const double y0 = std::min(a[1], a[3]), y1 = std::max(a[1], a[3]);
            // Not-a-number fails both tests and keeps the default box.
            if (!(x1 - x0 >= 1) || !(y1 - y0 >= 1)) return;
            page.x0 = x0;
            page.y0 = y0;
            page.x1 = x1;
            page.y1 = y1;
        }

        // Page numbers here start at 1, so page 0 stands for the whole document and gets no
        // prefix.
        std::string count_note(std::uint64_t page, std::uint64_t k, const char* what)
        {
            std::string note = page ? "page " + std::to_string(page) + ": " : std::string();
            return note + std::to_string(k) + what;
        }
    }

    // Walks depth first with an explicit stack instead of recursion, so a deeply nested tree
    // cannot exhaust the call stack. Each entry is a copy of its parent's with the node's own
    // attributes laid over it, which is how inheritance works here.
    std::vector<page_tree_entry> collect_pages(pdf_reader& reader, const object& root)
    {
        std::vector<page_tree_entry> pages;
        std::vector<page_tree_entry> stack;
        std::unordered_set<const object*> visited;
        page_tree_entry start;
        start.page = &root;
        stack.push_back(start);
        while (!stack.empty()) {
            page_tree_entry node = stack.back();
            stack.pop_back();
            // An attribute replaces the inherited one only when it has the expected kind;
            // otherwise the parent's value stays in force.
            if (const object* r = reader.lookup(*node.page, "Resources"); r && r->is_dictionary()) node.resources = r;
            if (const object* b = reader.lookup(*node.page, "MediaBox"); b && b->is_array()) node.media_box = b;
            if (const object* b = reader.lookup(*node.page, "CropBox"); b && b->is_array()) node.crop_box = b;
            if (const object* r = reader.lookup(*node.page, "Rotate"); r && r->is_number()) node.rotate = clamp_to_int(r->number);
            const object* kids = reader.lookup(*node.page, "Kids");
            const object* type = reader.lookup(*node.page, "Type");
            // A node marked as a Page is a leaf even if it has Kids, and a node without a Kids
            // array is a leaf whatever its type.
            if (kids && kids->is_array() && !(type && type->is_name("Page"))) {
                // Pushed in reverse because the stack hands back the last one first: kids A, B, C
                // are pushed C, B, A and visited A, B, C.
                for (auto it = kids->items.rbegin(); it != kids->items.rend(); ++it) {
                    const object& kid = reader.resolve(*it, 1);
                    if (!kid.is_dictionary() || visited.size() >= page_tree_nodes) continue;
                    // Identity is the object's address, so a kid listed twice or a cycle among the
                    // kids adds nothing the second time.
                    if (!visited.insert(&kid).second) continue;
                    page_tree_entry child = node;
                    child.page = &kid;
                    stack.push_back(child);
                }
            } else {
                pages.push_back(node);
            }
        }
        return pages;
    }

    std::string page_contents(pdf_reader& reader, const object& page_dictionary)
    {
        const object* contents = reader.lookup(page_dictionary, "Contents");
        if (!contents) return {};
        if (contents->is_stream()) return decode_stream(reader, *contents);
        std::string out;
        if (contents->is_array())
            for (const object& item : contents->items) {
                const object& part = reader.resolve(item, 1);
                if (part.is_stream()) out += decode_stream(reader, part);
                // Added after every item, so that tokens of two parts cannot run together: a part
                // ending in 12 and one starting with 3 would otherwise read as 123.
                out += '\n';
            }
        return out;
    }

    walk_result document_walk(pdf_reader& reader, rewrite_records* records, std::vector<page_tree_entry>* page_entries,
                              const limits::document_caps& caps)
    {
        walk_result result;
        const object* catalog = reader.lookup(reader.trailer, "Root");
        if (!catalog || !catalog->is_dictionary()) throw dlib::pdf_error("PDF: missing document catalog");
        result.privacy_flag = own_true(*catalog, "DlibPrivacy");
        result.layout_flag = own_true(*catalog, "DlibPrivacyLayout");
        collect_document_parts(reader, *catalog, result.parts, result.info_entries);
        const object* root = reader.lookup(*catalog, "Pages");
        if (!root || !root->is_dictionary()) throw dlib::pdf_error("PDF: missing page tree");
        const object* default_resources = nullptr;
        if (const object* form = reader.lookup(*catalog, "AcroForm"); form && form->is_dictionary())
            default_resources = reader.lookup(*form, "DR");

        const std::vector<page_tree_entry> entries = collect_pages(reader, *root);
        font_cache fonts;
        // Damage counted up to here belongs to no page. From now on this holds the count already
        // reported, and each page is charged only with the increase.
        std::uint64_t damaged = reader.damaged_streams;
        std::uint64_t runs = 0;
        if (damaged != 0) result.notes.push_back(count_note(0, damaged, " damaged stream(s) read up to the damage"));

        for (const page_tree_entry& entry : entries) {
            const std::uint64_t n = result.pages.size() + 1;
            page_record page;
            set_box(reader, entry.media_box, page);
            // Brings the angle into 0 to 270 in steps of 90, rounding down: -90 becomes 270, 450
            // becomes 90 and 100 becomes 90. The added 360 is needed because % keeps the sign of a
            // negative angle.
            page.rotation = ((entry.rotate % 360) + 360) % 360 / 90 * 90;
            const std::string prefix = "page " + std::to_string(n) + ": ";
            try {
                const std::string contents = page_contents(reader, *entry.page);
                content_interpreter context(reader, fonts, page, &result.missing_unicode);
                if (records) {
                    records->page_index = n - 1;
                    context.records = records;
                    // The complement makes a negative id that differs for every page: the first
                    // page gets -1, the second -2.
                    context.stream_id = ~static_cast<std::int64_t>(n - 1);
                }
                context.interpret(contents, entry.resources, matrix{}, 0);
                draw_annotations(reader, context, *entry.page, page, default_resources);
                if (context.runs_without_font)
                    result.notes.push_back(count_note(n, context.runs_without_font, " text run(s) use a font missing from the resources"));
                if (context.long_strings)
                    result.notes.push_back(count_note(n, context.long_strings, " shown string(s) longer than 1 MiB read in part"));
            } catch (const dlib::pdf_error& e) {
                // With the document's budget spent the walk cannot go on, so the error leaves the
                // function instead of becoming a note.
                if (reader.budget_exceeded()) throw;
                result.notes.push_back(prefix + e.what());
            } catch (const std::exception& e) {
                result.notes.push_back(prefix + e.what());
            }
            if (reader.damaged_streams > damaged) {
                result.notes.push_back(count_note(n, reader.damaged_streams - damaged, " damaged stream(s) read up to the damage"));
                damaged = reader.damaged_streams;
            }
            if (reader.lookup(*entry.page, "Thumb")) result.parts.push_back("page " + std::to_string(n) + " thumbnail");
            runs += page.runs.size();
            // Checked after each page, so the walk stops at the first page that takes the total
            // over the cap.
            if (runs > caps.runs)
                throw dlib::pdf_error("PDF: the document holds more than " + std::to_string(caps.runs) +
                                      " text runs");
            // Reached after a page error as well; skipping the page would shift the numbers of
            // later pages and break the alignment with page_entries.
            result.pages.push_back(std::move(page));
        }
        // Filled last, so a walk that throws leaves the caller's vector as it was.
        if (page_entries) *page_entries = entries;
        return result;
    }
}
