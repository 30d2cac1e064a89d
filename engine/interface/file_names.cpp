/*
 * Protects, cleans and restores the text of file names while keeping the extension that tells the
 * file's class. Protection and restoring go through the job's text functions and leave their
 * records and counts in the report. Cleaning afterwards changes the recorded substitutes together
 * with the name, and safe_file_name fits a name and its suffix to the length limit.
 */
#include "engine/interface/file_names.h"

#include "engine/formats/archive/archive.h"
#include "engine/interface/document_job.h"
#include "engine/interface/file_classification.h"
#include "engine/interface/text_runs.h"

#include <array>

namespace morvantel
{
    namespace
    {
        std::size_t utf16_units(std::string_view text) noexcept
        {
            std::size_t units = 0;
            for (const char c : text) {
                const auto b = static_cast<unsigned char>(c);
                // Continuation bytes count nothing. A lead byte from 0xF0 starts a four-byte
                // character, which takes a surrogate pair: "é" is 1 unit, an emoji such as U+1F600
                // is 2.
                if ((b & 0xC0) != 0x80)
                    units += b >= 0xF0 ? 2 : 1;
            }
            return units;
        }

        bool is_reserved_device_name(std::string head)
        {
            // Trailing blanks are ignored, so "con .txt" is caught too. The head must come in
            // lower case.
            while (!head.empty() && head.back() == ' ')
                head.pop_back();
            if (head == "con" || head == "prn" || head == "aux" || head == "nul")
                return true;
            return head.size() == 4 && (head.starts_with("com") || head.starts_with("lpt")) && head[3] >= '1' &&
                   head[3] <= '9';
        }
    }

    std::pair<std::string_view, std::string_view> split_name(std::string_view name)
    {
        if (kind_of_file_name(name) == file_class_none)
            return {name, std::string_view()};
        const std::size_t length = file_extension(name).size();
        if (length >= name.size())
            return {name, std::string_view()};
        // Both parts are views into the caller's name and keep its case: "Report.PDF" gives
        // "Report" and ".PDF".
        return {name.substr(0, name.size() - length), name.substr(name.size() - length)};
    }

    std::string protect_name_text(const document_job& job, document_report& report, std::string_view name)
    {
        const std::size_t length = file_extension(name).size();
        if (length == 0 || length >= name.size())
            return job.protect_short_text(name, report);
        const std::string_view stem = name.substr(0, name.size() - length);
        const std::string_view extension = name.substr(name.size() - length);

        const std::size_t start = report.substitutions.size();
        // Both runs must start from the same report, so the copy is made before either. With 3
        // records at the start, 5 after the stem and 4 after the whole name, 2 beats 1 and the
        // copy replaces the report; on a tie the whole name wins.
        document_report copy = report;
        std::string by_stem = job.protect_short_text(stem, copy);
        by_stem += extension;
        std::string whole = job.protect_short_text(name, report);
        if (copy.substitutions.size() - start > report.substitutions.size() - start) {
            report = std::move(copy);
            return by_stem;
        }
        return whole;
    }

    std::string safe_file_name(std::string_view name, std::string_view suffix)
    {
        std::string out(name);
        // The device name is what precedes the first dot, so "con.tar.gz" becomes "con_.tar.gz".
        const std::size_t dot = out.find('.');
        if (is_reserved_device_name(to_lower_ascii(std::string_view(out).substr(0, dot))))
            out.insert(dot == std::string::npos ? out.size() : dot, "_");
        const std::size_t suffix_units = utf16_units(suffix);
        std::size_t units = utf16_units(out);
        // Drops one whole character per turn, stepping back over continuation bytes so that no
        // UTF-8 sequence is split. A suffix of ".docx" leaves 250 units for the name.
        while (!out.empty() && units + suffix_units > file_name_max_units) {
            std::size_t cut = out.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
                --cut;
            units -= utf16_units(std::string_view(out).substr(cut));
            out.resize(cut);
        }
        // Comes after the cut, which may have left a blank or dot at the end.
        while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
            out.pop_back();
        if (out.empty())
            out = "_";
        out += suffix;
        return out;
    }

    void clean_name_substitutes(document_report& report, std::size_t start, std::string& name,
                                std::vector<substitution>& substitutions)
    {
        for (std::size_t i = start; i < report.substitutions.size(); ++i) {
            substitution& record = report.substitutions[i];
            std::string cleaned = sanitize_entry_name(record.substitute);
            if (cleaned != record.substitute) {
                // Replaces the leftmost occurrence only. The record is cleaned even when the name
                // does not contain its text.
                const std::size_t at = name.find(record.substitute);
                if (at != std::string::npos)
                    name.replace(at, record.substitute.size(), cleaned);
                record.substitute = std::move(cleaned);
            }
            substitutions.push_back({record.substitute, record.tag, false});
        }
    }

    std::string restore_name_text(const document_job& job, std::string_view name, document_report& report)
    {
        const auto [stem, extension] = split_name(name);
        restore_counts counts;
        std::string out = restore_text(job.pseudonymizer, stem, job.resolver, &counts);
        report.substitutes_restored += counts.restored;
        out += extension;
        return out;
    }
}
