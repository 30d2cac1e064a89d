// The names of worksheets and the formulas that refer to them. A sheet whose
// name holds a personal value takes a neutral name ("Sheet" and its
// position) and every reference to it (formulas, defined names, hyperlink
// locations, pivot sources) follows; the tag of the former name is kept in a
// marker property so that a restore gives it back. The string literals of
// formulas are protected and restored like any text.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/detect/frame/pii_detector.h"
#include "engine/formats/markup/html_tokenizer.h"
#include "engine/interface/document_report.h"
#include "engine/interface/text_runs.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_finder.h"

#include <set>

namespace dlib
{
    namespace
    {
        // Property names that start with this prefix are the sheet markers read_sheet_name_markers
        // takes from the privacy properties; it skips the rest.
        constexpr std::string_view sheet_marker_prefix = "dlib.privacy.sheet";

        bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

        bool is_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

        bool is_word_byte(char c) noexcept
        {
            // Bytes from 128 up count as word bytes, so a UTF-8 name outside ASCII stays in one
            // piece. The cast is needed because char may be signed, and such bytes would then
            // compare as negative.
            return is_letter(c) || is_digit(c) || c == '.' || c == '_' || static_cast<unsigned char>(c) >= 128;
        }

        // 1 to 3 letters followed by digits only: the form of a cell address.
        bool looks_like_cell_reference(std::string_view name) noexcept
        {
            // "AB12" has 2 letters and then digits, so it passes. "Sheet1" fails with 5 letters,
            // "ABC" because no digit follows, and "A1x" because of the last letter.
            std::size_t letters = 0;
            while (letters < name.size() && is_letter(name[letters]))
                ++letters;
            if (letters == 0 || letters > 3 || letters == name.size())
                return false;
            for (std::size_t i = letters; i < name.size(); ++i)
                if (!is_digit(name[i]))
                    return false;
            return true;
        }

        // The end of a quoted stretch opened at begin (the position after
        // its closing quote, or the text's end) and its content with every
        // doubled quote read as one.
        std::size_t read_quoted(std::string_view text, std::size_t begin, std::string& content, bool& closed)
        {
            // The byte at begin must be the opening quote, and it decides which quote closes the
            // stretch. For 'It''s'!A1 read from 0, the content is It's and the result is 7, the
            // position of the "!". When the text ends first, closed stays false and the content is
            // all that was read.
            const char quote = text[begin];
            content.clear();
            closed = false;
            std::size_t i = begin + 1;
            while (i < text.size()) {
                if (text[i] == quote) {
                    if (i + 1 < text.size() && text[i + 1] == quote) {
                        content += quote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    return i + 1;
                }
                content += text[i++];
            }
            return i;
        }

        std::size_t word_end(std::string_view text, std::size_t begin) noexcept
        {
            std::size_t i = begin;
            while (i < text.size() && is_word_byte(text[i]))
                ++i;
            return i;
        }
    }

    std::string sheet_name_in_formula(std::string_view name)
    {
        // A name may stand without quotes if it is not empty, does not start with a digit, cannot
        // be taken for a cell address and holds word bytes only. "Sheet1" stays bare, "Q1" becomes
        // 'Q1' and "It's" becomes 'It''s'. The range "Sheet1:Sheet3" is quoted as a whole because
        // of its colon.
        bool bare = !name.empty() && !is_digit(name.front()) && !looks_like_cell_reference(name);
        for (const char c : name)
            if (!is_word_byte(c))
                bare = false;
        if (bare)
            return std::string(name);
        std::string out = "'";
        for (const char c : name) {
            out += c;
            if (c == '\'')
                out += '\'';
        }
        out += "'";
        return out;
    }

    // Only decides the new names and fills sheet_renames and sheet_name_tags; no piece changes
    // here. rewrite_sheet_pieces applies the names afterwards, so this has to run over all parts
    // before it.
    void ooxml_anonymizer::rename_sheets(std::vector<ooxml_part>& parts)
    {
        if (restoring || job.detector == nullptr)
            return;
        std::vector<std::string> names;
        // Holds the existing names and the new ones, lower-cased because spreadsheet programs
        // treat sheet names that differ only in case as the same. It is complete before the first
        // new name is chosen, so a new name cannot collide with a sheet further on.
        std::set<std::string> used;
        for (const ooxml_part& part : parts) {
            if (part.family != "workbook")
                continue;
            for (const ooxml_text_piece& piece : part.pieces)
                if (piece.role == 2 && !piece.text.empty()) {
                    names.push_back(piece.text);
                    used.insert(lower_ascii(piece.text));
                }
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            std::int32_t kind = 0;
            // The first span that counts gives the kind for the whole name. Dates are passed over
            // when the date mode leaves them, so a name that holds nothing but a date then stays.
            for (const detected_span& span : job.detector->find_spans(name, detect_context{})) {
                if (span.kind == KIND_DATE && job.pseudonymizer.date_mode() == pseudonymizer::date_leave)
                    continue;
                kind = span.kind;
                break;
            }
            if (kind == 0 || sheet_renames.count(name) != 0)
                continue;
            const std::string position = std::to_string(i + 1);
            // For the third sheet the first try is "Sheet3". If "sheet3" is taken, "Sheet3_2"
            // follows, then "Sheet3_3", until a free one is found.
            std::string fresh = "Sheet" + position;
            for (std::size_t n = 2; used.count(lower_ascii(fresh)) != 0; ++n)
                fresh = "Sheet" + position + "_" + std::to_string(n);
            used.insert(lower_ascii(fresh));
            sheet_renames[name] = fresh;
            // The tag covers the whole name and not just the detected span, so that restoring it
            // yields the complete former name.
            sheet_name_tags[name] = job.pseudonymizer.tag(kind, name);
            report.count(static_cast<entity_kind>(kind));
            report.add_note("sheet " + position + " renamed " + fresh + ": its name holds personal data");
        }
    }

    std::string ooxml_anonymizer::new_sheet_name(std::string_view name) const
    {
        // Compares without regard to case, since a formula may write a sheet's name in another
        // case than the workbook does. A lookup by key in sheet_renames would miss those. A name
        // with no rename comes back as it was passed.
        const std::string folded = lower_ascii(name);
        for (const auto& [from, to] : sheet_renames)
            if (lower_ascii(from) == folded)
                return to;
        return std::string(name);
    }

    std::string ooxml_anonymizer::sheet_reference(std::string_view name) const
    {
        // A leading "[" marks a sheet of another workbook, which the renames here do not concern.
        if (name.starts_with("["))
            return std::string(name);
        const std::size_t colon = name.find(':');
        // In a range of sheets each side is looked up by itself, so one end can change while the
        // other stays. With "Old" renamed to "Sheet1", "Old:Data" becomes "Sheet1:Data".
        if (colon != std::string_view::npos)
            return new_sheet_name(name.substr(0, colon)) + ":" + new_sheet_name(name.substr(colon + 1));
        return new_sheet_name(name);
    }

    std::string ooxml_anonymizer::replace_formula_spans(std::string_view text, const std::vector<detected_span>& spans)
    {
        if (!write_substitutes)
            return replace_spans_with_tags(job.pseudonymizer, text, spans, report);
        // With substitutes the text no longer shows the tag, so each pair of substitute and tag
        // goes into the report.
        substitute_pairs pairs;
        std::string out = replace_spans(job.pseudonymizer, text, spans, report, &pairs);
        for (auto& [substitute, tag] : pairs)
            report.substitutions.push_back({std::move(substitute), std::move(tag), true});
        return out;
    }

    std::string ooxml_anonymizer::restore_substitutes(std::string_view text)
    {
        // Without a resolver no substitute can be traced back, and the text returns unchanged.
        if (!call_resolver)
            return std::string(text);
        restore_counts counts;
        std::string out = restore_text(job.pseudonymizer, text, call_resolver, &counts);
        report.substitutes_restored += counts.restored;
        return out;
    }

    // One pass from left to right that handles quoted stretches, then words, and copies any other
    // byte. The same pass serves both directions: the sheet names follow sheet_renames, whichever
    // way it was filled, and only the treatment of string literals depends on restoring.
    std::string ooxml_anonymizer::rewrite_formula(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        std::string content;
        std::size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '\'' || c == '"') {
                bool closed = false;
                const std::size_t after = read_quoted(text, i, content, closed);
                // A quoted stretch is a sheet name only if it is closed and "!" follows directly.
                // Otherwise it falls through and is written back with its quotes doubled again.
                if (c == '\'' && closed && after < text.size() && text[after] == '!') {
                    // A name no rename touches keeps its quotes as written.
                    const std::string renamed = sheet_reference(content);
                    if (renamed == content)
                        out.append(text.substr(i, after + 1 - i));
                    else
                        out += sheet_name_in_formula(renamed) + "!";
                    i = after + 1;
                    continue;
                }
                if (c == '"') {
                    if (restoring) {
                        restore_counts counts;
                        // Tags are restored first, then substitutes are looked for in the result.
                        // Both work on the content with single quotes, and the loop below doubles
                        // them again, so a restored value that holds a quote cannot end the
                        // literal early.
                        content = restore_tags_in_text(job.pseudonymizer, content, &counts);
                        report.tags_restored += counts.restored;
                        report.tags_rejected += counts.rejected;
                        content = restore_substitutes(content);
                    } else if (job.detector != nullptr && !content.empty()) {
                        // The replacing counts every value it replaces.
                        content = replace_formula_spans(
                            content, filter_spans(content, job.detector->find_spans(content, detect_context{})));
                    }
                }
                out += c;
                for (const char k : content) {
                    out += k;
                    if (k == c)
                        out += c;
                }
                // A stretch that ran to the end of the text gets no closing quote, so an
                // unfinished literal keeps its form.
                if (closed)
                    out += c;
                i = after;
                continue;
            }
            if (is_word_byte(c) && (i == 0 || !is_word_byte(text[i - 1]))) {
                const std::size_t end = word_end(text, i);
                const std::string_view word = text.substr(i, end - i);
                // A name right after "]" belongs to another workbook.
                const bool foreign = i > 0 && text[i - 1] == ']';
                // A word counts as a sheet name only with "!" right behind it. Function names,
                // cell addresses and defined names fail this test and are copied as they are.
                if (!foreign && end < text.size() && text[end] == '!') {
                    out += sheet_name_in_formula(sheet_reference(word)) + "!";
                    i = end + 1;
                    continue;
                }
                // An unquoted range of sheets: both names follow their sheets.
                if (!foreign && end + 1 < text.size() && text[end] == ':' && is_word_byte(text[end + 1])) {
                    const std::size_t second = word_end(text, end + 1);
                    if (second < text.size() && text[second] == '!') {
                        const std::string_view range = text.substr(i, second - i);
                        const std::string renamed = sheet_reference(range);
                        // With "Jan" renamed to "Sheet1", Jan:Mar!A1 becomes 'Sheet1:Mar'!A1. If
                        // nothing is renamed, only the first word is copied and the scan goes on
                        // at the colon.
                        if (renamed != range) {
                            out += sheet_name_in_formula(renamed) + "!";
                            i = second + 1;
                            continue;
                        }
                    }
                }
                out.append(word);
                i = end;
                continue;
            }
            out += c;
            ++i;
        }
        return out;
    }

    void ooxml_anonymizer::rewrite_sheet_pieces(ooxml_part& part)
    {
        for (ooxml_text_piece& piece : part.pieces) {
            // Pieces of role 0 hold no sheet name or formula for this step. Pieces inside a
            // removed range are left out because their text goes away with the range.
            if (piece.role == 0 || piece.text.empty() || inside_removed_range(part, piece.begin, piece.end))
                continue;
            // A role 2 piece is the sheet's name itself and is looked up whole. The other roles
            // are read as formulas, where a name needs its "!".
            std::string fresh = piece.role == 2 ? new_sheet_name(piece.text) : rewrite_formula(piece.text);
            // A pivot source names its sheet bare, with no "!" after it.
            if (piece.role == 3 && fresh == piece.text)
                fresh = sheet_reference(piece.text);
            // Only a real difference marks the piece as changed.
            if (fresh != piece.text) {
                piece.changed = true;
                piece.replacement = fresh;
            }
        }
    }

    // Fills sheet_renames in the opposite direction, from the neutral name to the former one.
    // new_sheet_name and rewrite_formula then restore names with the same code that replaced them,
    // so this must run before the pieces are rewritten.
    void ooxml_anonymizer::read_sheet_name_markers()
    {
        for (const auto& [name, value] : privacy_properties) {
            if (!name.starts_with(sheet_marker_prefix))
                continue;
            // A marker reads as the current name, "=", then the tag, as in "Sheet2=" and a tag.
            // The split is at the first "=", and a value without one is counted as rejected.
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos) {
                ++report.tags_rejected;
                continue;
            }
            const std::string left = value.substr(0, equals);
            const std::string right = value.substr(equals + 1);
            restore_counts counts;
            const std::string restored = restore_tags_in_text(job.pseudonymizer, right, &counts);
            // Exactly one tag must resolve and the text must really change. Otherwise the sheet
            // keeps its neutral name, rather than taking an unresolved tag as its name.
            if (counts.restored == 1 && restored != right) {
                sheet_renames[left] = restored;
                ++report.tags_restored;
            } else {
                ++report.tags_rejected;
            }
        }
    }
}
