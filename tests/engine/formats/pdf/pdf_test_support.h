// Helpers of the PDF tests: documents written object by object with a
// correct cross-reference table, and the reference tools.
#pragma once

#include "tests/engine/formats/archive/archive_test_support.h"

#include "engine/interface/engine_errors.h"
#include "tests/engine/formats/pdf/pdf_document_writer.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pdf_test
{
    using archive_test::have_tool;
    using archive_test::quoted;
    using archive_test::read_file;
    using archive_test::run;
    using archive_test::temp_folder;
    using archive_test::write_file;

    // The bytes in hexadecimal digits of the case given.
    inline std::string hex(const std::string& bytes, bool upper = true)
    {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        std::string out;
        for (const unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

    // The message of the dlib::pdf_error that f raises, or "" when none.
    inline std::string error_of(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const dlib::pdf_error& e) {
            return e.what();
        }
        return "";
    }

    // The command with its diagnostics dropped, so that only its standard
    // output is kept (run() merges the two otherwise).
    inline std::string quiet(const std::string& command) { return "(" + command + " 2>/dev/null)"; }

    // A catalog and an empty page tree, as objects 1 and 2.
    inline document minimal_document()
    {
        document d;
        d.add("<< /Type /Catalog /Pages 2 0 R >>");
        d.add("<< /Type /Pages /Kids [] /Count 0 >>");
        return d;
    }

    // The blank-separated words of a text.
    inline std::vector<std::string> words_of(const std::string& text)
    {
        std::vector<std::string> out;
        std::string word;
        for (const char c : text + " ") {
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
                if (!word.empty()) out.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        return out;
    }

    // The text pdftotext reads from the file, in UTF-8.
    inline std::string pdftotext_of(const std::filesystem::path& file)
    {
        std::string text;
        run(quiet("pdftotext -enc UTF-8 " + quoted(file) + " -"), &text);
        return text;
    }

    // The PDF file with every stream decoded and every object written apart
    // (qpdf writes it into scratch, a file of dir), for byte searches.
    inline std::string pdf_scan_of(const std::filesystem::path& file, const temp_folder& dir)
    {
        const auto qdf = dir / "scan.pdf";
        run(quiet("qpdf --qdf --object-streams=disable --decode-level=all " + quoted(file) + " " + quoted(qdf)));
        return read_file(qdf);
    }

    // True when the scanned bytes hold the value, as bytes or as hexadecimal
    // digits of either case.
    inline bool scan_holds(const std::string& scan, const std::string& value)
    {
        return scan.find(value) != std::string::npos || scan.find(hex(value)) != std::string::npos ||
               scan.find(hex(value, false)) != std::string::npos;
    }

    // True when any decoded stream or string of the PDF file holds the value.
    inline bool pdf_file_holds(const std::filesystem::path& file, const std::string& value, const temp_folder& dir)
    {
        return scan_holds(pdf_scan_of(file, dir), value);
    }

    // Debian's interpreter, which has the python3-reportlab module (an
    // interpreter earlier on the PATH may lack it).
    inline std::string debian_python()
    {
        return std::system("/usr/bin/python3 -c 'import reportlab' >/dev/null 2>&1") == 0 ? "/usr/bin/python3" : "";
    }
}

#define PDF_REQUIRE_TOOL(name) \
    if (!pdf_test::have_tool(name)) GTEST_SKIP() << name << " is not installed"
