/*
 * Decides which class a file belongs to, from its extension and its bytes. The path helpers reduce
 * a name to a lower-case extension, and the extension lists turn that into a family or class.
 * classify_file then checks the announced class against the sniffed bytes, and falls back on
 * content classification when the name announces nothing known. Everything works on its arguments
 * alone, with no shared state.
 */
#include "engine/interface/file_classification.h"

#include "engine/formats/archive/archive.h"
#include "engine/formats/text/content_class.h"
#include "engine/interface/pictures.h"

#include <algorithm>
#include <array>

namespace morvantel
{
    namespace
    {
        constexpr std::size_t extension_max_bytes = 16;

        // The entries of these lists are lower case and include the dot, because they are compared
        // byte for byte with what file_extension returns. ".svg" stands here, so an SVG file is a
        // document and not a picture.
        constexpr std::array<std::string_view, 28> text_extensions = {
            ".txt", ".text", ".log", ".md", ".markdown", ".rst", ".csv", ".tsv", ".tab", ".json",
            ".jsonl", ".ndjson", ".xml", ".html", ".htm", ".xhtml", ".svg", ".yaml", ".yml", ".toml",
            ".ini", ".cfg", ".conf", ".properties", ".sql", ".tex", ".srt", ".vtt"};
        constexpr std::array<std::string_view, 14> office_extensions = {
            ".docx", ".docm", ".dotx", ".dotm", ".xlsx", ".xlsm", ".xltx",
            ".xltm", ".pptx", ".pptm", ".potx", ".potm", ".ppsx", ".ppsm"};
        constexpr std::array<std::string_view, 10> picture_extensions = {
            ".png", ".jpg", ".jpeg", ".jpe", ".jfif", ".gif", ".bmp", ".tif", ".tiff", ".webp"};
        constexpr std::array<std::string_view, 4> archive_extensions = {".zip", ".tar", ".tgz", ".tar.gz"};

        template <std::size_t N>
        bool listed(const std::array<std::string_view, N>& list, std::string_view extension)
        {
            return std::find(list.begin(), list.end(), extension) != list.end();
        }

        bool extension_byte(char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        }
    }

    const char* document_format_name(dlib::document_format format) noexcept
    {
        switch (format) {
        case dlib::document_format::txt: return "txt";
        case dlib::document_format::csv: return "csv";
        case dlib::document_format::xml: return "xml";
        case dlib::document_format::docx: return "docx";
        case dlib::document_format::xlsx: return "xlsx";
        case dlib::document_format::pptx: return "pptx";
        case dlib::document_format::pdf: return "pdf";
        case dlib::document_format::legacy_office: return "legacy-office";
        default: return "unknown";
        }
    }

    int document_family(dlib::document_format format) noexcept
    {
        switch (format) {
        case dlib::document_format::txt:
        case dlib::document_format::csv:
        case dlib::document_format::xml: return document_family_text;
        case dlib::document_format::docx:
        case dlib::document_format::xlsx:
        case dlib::document_format::pptx: return document_family_office;
        case dlib::document_format::pdf: return document_family_pdf;
        // legacy_office also ends here: it has a name but no family, which is why classify_file
        // tests for it separately.
        default: return document_family_none;
        }
    }

    int document_family_of_name(std::string_view base_name)
    {
        const std::string extension = file_extension(base_name);
        if (extension == ".pdf")
            return document_family_pdf;
        if (listed(text_extensions, extension))
            return document_family_text;
        if (listed(office_extensions, extension))
            return document_family_office;
        return document_family_none;
    }

    int kind_of_file_name(std::string_view base_name)
    {
        if (document_family_of_name(base_name) != document_family_none)
            return file_class_document;
        const std::string extension = file_extension(base_name);
        if (listed(picture_extensions, extension))
            return file_class_picture;
        if (listed(archive_extensions, extension))
            return file_class_archive;
        return file_class_none;
    }

    std::string file_extension(std::string_view name)
    {
        const std::string base = to_lower_ascii(file_name_of_path(name));
        // The size test asks for at least one byte before ".tar.gz". "backup.tar.gz" gives
        // ".tar.gz", while a file named just ".tar.gz" goes on to the last dot and gives ".gz".
        if (base.size() > 7 && base.ends_with(".tar.gz"))
            return ".tar.gz";
        const std::size_t dot = base.rfind('.');
        // A dot at 0 is a hidden name such as ".profile", not an extension. The count leaves out
        // the dot, so the result is at most 17 bytes long.
        if (dot == std::string::npos || dot == 0 || dot + 1 == base.size() ||
            base.size() - dot - 1 > extension_max_bytes)
            return std::string();
        // The base is already in lower case, so extension_byte need not accept capitals. "v1.final
        // draft" has no extension because of its blank.
        if (!std::all_of(base.begin() + static_cast<std::ptrdiff_t>(dot) + 1, base.end(), extension_byte))
            return std::string();
        return base.substr(dot);
    }

    std::string_view file_name_of_path(std::string_view name) noexcept
    {
        const std::size_t cut = name.find_last_of("/\\");
        return cut == std::string_view::npos ? name : name.substr(cut + 1);
    }

    std::string_view directory_of_path(std::string_view name) noexcept
    {
        // Keeps the separator, so this result followed by file_name_of_path gives back the name
        // unchanged.
        const std::size_t cut = name.find_last_of("/\\");
        return cut == std::string_view::npos ? std::string_view() : name.substr(0, cut + 1);
    }

    std::string to_lower_ascii(std::string_view text)
    {
        std::string out(text);
        // Only A to Z change, so UTF-8 sequences stay intact and the length is the same. Callers
        // rely on that when they cut an extension off the original name by its size.
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return out;
    }

    int classify_file(std::string_view data, std::string_view base_name, int& verdict)
    {
        // Set first so that every return before the content classification leaves this value in
        // verdict.
        verdict = dlib::content_class_not_text;
        if (!file_extension(base_name).empty()) {
            switch (kind_of_file_name(base_name)) {
            case file_class_document: {
                const int family = document_family_of_name(base_name);
                const dlib::document_format format = dlib::sniff_document_format(data, base_name);
                // Only the family has to agree: a ".docx" name with bytes sniffed as xlsx is
                // accepted, with bytes sniffed as pdf it is not.
                if (document_family(format) == family)
                    return file_class_document;
                // A binary or protected Office file reaches the format switch,
                // which says what to do with it.
                if (family == document_family_office && format == dlib::document_format::legacy_office)
                    return file_class_document;
                // A known extension that the bytes contradict ends here; the content
                // classification is not tried as a second chance.
                return file_class_none;
            }
            case file_class_picture:
                return picture_kind(data).empty() ? file_class_none : file_class_picture;
            case file_class_archive:
                return sniff_archive_kind(data) != archive_none ? file_class_archive : file_class_none;
            default:
                break;
            }
        } else {
            if (!picture_kind(data).empty())
                return file_class_picture;
            // Office formats are tested before archives because a docx, xlsx or pptx file is
            // itself a ZIP container and could otherwise be taken for a plain archive.
            const dlib::document_format format = dlib::sniff_document_format(data, base_name);
            if (document_family(format) == document_family_office || format == dlib::document_format::legacy_office)
                return file_class_document;
            if (sniff_archive_kind(data) != archive_none)
                return file_class_archive;
            if (document_family(format) == document_family_pdf)
                return file_class_document;
        }
        // Reached by names with an unknown extension, and by names without one whose bytes matched
        // none of the tests above. A sniffed txt, csv or xml format alone does not make such a
        // file a document; the content verdict does.
        verdict = dlib::classify_content(data, base_name);
        return verdict == dlib::content_class_text ? file_class_document : file_class_none;
    }
}
