// The one pass over a document that gathers what the anonymizer and the
// rewriter need before anything changes: the pages in page-tree order
// with their boxes, rotations, text runs and counts, the catalog flags of
// the documents this engine wrote, the document-level parts, the
// information values and the notes of whatever could be read only in
// part. An error inside a page becomes a note of that page, unless the
// reader's budget for the whole document is spent.
#pragma once

#include "engine/formats/pdf/pdf_content_interpreter.h"
#include "engine/formats/pdf/pdf_document_parts.h"
#include "engine/formats/pdf/pdf_limits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dlib::pdf_impl
{
    struct walk_result
    {
        std::vector<page_record> pages;
        std::uint64_t missing_unicode = 0;
        bool privacy_flag = false;   // catalog /DlibPrivacy true
        bool layout_flag = false;    // catalog /DlibPrivacyLayout true
        std::vector<std::string> notes;
        std::vector<std::string> parts;
        std::vector<info_entry> info_entries;
    };

    // One leaf of the page tree with its inherited attributes; the objects
    // are the reader's.
    struct page_tree_entry
    {
        const object* page = nullptr;
        const object* resources = nullptr;
        const object* media_box = nullptr;
        const object* crop_box = nullptr;
        std::int32_t rotate = 0;
    };

    // Most page-tree nodes visited; past it the tree stops growing.
    inline constexpr std::size_t page_tree_nodes = 200000;

    // Walks the document. records (or nullptr) receives the positions of
    // text operators, images and appearances; page_entries (or nullptr) a
    // copy of the page-tree entries, aligned with the pages. Throws
    // dlib::pdf_error "PDF: missing document catalog", "PDF: missing page
    // tree", "PDF: the document holds more than N text runs" (N from caps),
    // or whatever a page threw once the reader's budget is spent.
    walk_result document_walk(pdf_reader& reader, rewrite_records* records, std::vector<page_tree_entry>* page_entries,
                              const limits::document_caps& caps = {});

    // The pages under the root in document order, each node at most once.
    std::vector<page_tree_entry> collect_pages(pdf_reader& reader, const object& root);

    // The decoded /Contents of a page; the streams of an array each end
    // with a line feed.
    std::string page_contents(pdf_reader& reader, const object& page_dictionary);
}
