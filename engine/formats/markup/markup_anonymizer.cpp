/*
 * Replaces sensitive values in HTML or XML text, or puts the originals back, while bytes outside
 * the edits stay as they are. The document is tokenized, then its text is gathered into runs that
 * reach across inline tags, and its attribute values into a list, both decoded. Replacements are
 * found in the decoded text, divided among the segments a run was made of and mapped back to raw
 * offsets. All edits refer to the input and are applied together at the end. When protecting, the
 * detector is first given the whole document, and only then are spans asked for.
 */
#include "engine/formats/markup/markup_anonymizer.h"

#include "engine/formats/markup/html_entities.h"
#include "engine/formats/markup/html_tokenizer.h"
#include "engine/formats/markup/percent_encoding.h"
#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/markup/xml_tokenizer.h"
#include "engine/formats/text/document_spans.h"
#include "engine/interface/document_job.h"
#include "engine/interface/document_report.h"
#include "engine/interface/shifted_date_count.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_finder.h"

#include <algorithm>
#include <array>
#include <optional>

namespace
{
    using dlib::xml_token;
    using dlib::xml_token_kind;

    // Compares bytes exactly, so callers lower-case the name first.
    template <std::size_t N>
    bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) noexcept
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Tags of these elements do not interrupt a run: "Jo<b>hn</b>" is examined as "John". Any name
    // not listed, br included, ends the run, so words of separate paragraphs or cells are not
    // joined.
    bool is_inline_element(std::string_view lower_local) noexcept
    {
        static constexpr std::array<std::string_view, 32> names = {
            "a",    "abbr", "b",    "bdi",  "bdo",    "big",    "cite",  "code", "data", "dfn", "em",
            "font", "i",    "kbd",  "mark", "q",      "s",      "samp",  "small", "span", "strike", "strong",
            "sub",  "sup",  "time", "tt",   "u",      "var",    "wbr",   "ins",  "del",  "label"};
        return is_one_of(lower_local, names);
    }

    // Values of these attributes are not gathered in HTML mode, so they are neither examined when
    // protecting nor changed when restoring. Adding a name here leaves its values in the output as
    // they stand.
    bool is_kept_html_attribute(std::string_view lower_local) noexcept
    {
        static constexpr std::array<std::string_view, 69> names = {
            "id",          "class",       "style",       "type",         "rel",
            "lang",        "dir",         "width",       "height",       "colspan",
            "rowspan",     "align",       "valign",      "border",       "cellpadding",
            "cellspacing", "charset",     "encoding",    "version",      "standalone",
            "method",      "target",      "media",       "sizes",        "srcset",
            "role",        "tabindex",    "for",         "http-equiv",   "name",
            "viewbox",     "transform",   "fill",        "stroke",       "d",
            "x",           "y",           "cx",          "cy",           "r",
            "points",      "font-family", "font-size",   "color",        "bgcolor",
            "face",        "size",        "span",        "start",        "dx",
            "dy",          "rx",          "ry",          "x1",           "x2",
            "y1",          "y2",          "offset",      "stop-color",   "opacity",
            "preserveaspectratio",        "crossorigin", "integrity",    "async",
            "defer",       "nonce",       "referrerpolicy",              "loading",
            "decoding"};
        return is_one_of(lower_local, names);
    }

    // Replacements inside these values are percent-encoded when protecting, and restoring also
    // looks for substitutes in their percent-decoded form.
    bool is_url_attribute(std::string_view lower_local) noexcept
    {
        static constexpr std::array<std::string_view, 9> names = {
            "href", "src", "action", "cite", "data", "poster", "background", "formaction", "longdesc"};
        return is_one_of(lower_local, names);
    }

    // One attribute value to examine: the offsets delimit its raw bytes in the document, without
    // quotes, while value holds the decoded text. Spans found in value are therefore not document
    // offsets, and a changed value is written back as a whole.
    struct attribute_value
    {
        std::uint64_t value_begin = 0;
        std::uint64_t value_end = 0;
        bool url = false;
        std::string value;
    };

    // Both ranges are half-open, so ranges that only touch, such as [0, 3) and [3, 5), do not
    // overlap.
    bool overlaps(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) noexcept
    {
        return a < d && c < b;
    }

    // Appends a piece of the document to the run: its raw bytes start at
    // source_begin, and its text is them decoded (or the raw bytes when no
    // decoded form is given).
    void add_segment(markup_run& run, std::uint64_t token, markup_segment_kind kind, std::uint64_t source_begin,
                     std::string_view raw, std::optional<std::string> decoded = std::nullopt)
    {
        markup_segment segment;
        segment.token = token;
        segment.kind = kind;
        // Run offsets count decoded bytes and source offsets count raw ones, so the two lengths
        // differ where a reference was decoded. Segments adjoin in the run even when tags lie
        // between them in the document.
        segment.run_begin = run.text.size();
        segment.source_begin = source_begin;
        segment.source_end = source_begin + raw.size();
        // Tests whether a decoded form was given, not whether it is empty, so an empty decoded
        // form is not replaced by the raw bytes.
        if (decoded)
            run.text.append(*decoded);
        else
            run.text.append(raw);
        segment.run_end = run.text.size();
        run.segments.push_back(segment);
    }

    // The runs of the document: text and CDATA across inline elements,
    // comment bodies on their own. raw_after_tag marks the text token that
    // html_tokenize gives for the content of a script or style element.
    std::vector<markup_run> gather_runs(std::string_view text, const std::vector<xml_token>& tokens,
                                        bool html_tokens)
    {
        // Starts with one empty run so that back() is valid throughout. close_run opens a new run
        // only when the last has segments, which leaves at most an empty one at the end; anonymize
        // skips runs without text.
        std::vector<markup_run> runs(1);
        const auto close_run = [&runs] {
            if (!runs.back().segments.empty())
                runs.emplace_back();
        };
        bool raw_next = false;
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            const xml_token& token = tokens[t];
            // The mark holds for one token only. An empty script element is followed directly by
            // its end tag, which uses the mark up, so later text is not taken for script content.
            const bool raw = raw_next;
            raw_next = false;
            switch (token.kind) {
            case xml_token_kind::start_tag:
            case xml_token_kind::end_tag:
            case xml_token_kind::empty_tag: {
                const std::string lower = dlib::lower_ascii(dlib::xml_local_name(token.name));
                if (html_tokens && token.kind == xml_token_kind::start_tag) {
                    // The full name is tested here because html_tokenize also decides on the full
                    // name: a prefixed "svg:style" does not open raw text there. The inline test
                    // uses the local name instead.
                    const std::string full = dlib::lower_ascii(token.name);
                    raw_next = full == "script" || full == "style";
                }
                if (!is_inline_element(lower))
                    close_run();
                break;
            }
            case xml_token_kind::text: {
                const std::string_view raw_bytes = text.substr(token.begin, token.end - token.begin);
                if (raw) {
                    // Raw text is not decoded, since an "&" in script or style content is no
                    // reference. The start tag before it has already closed the preceding run, as
                    // neither element is inline, so this content forms a run of its own.
                    add_segment(runs.back(), t, markup_segment_kind::raw_text, token.begin, raw_bytes);
                    close_run();
                } else {
                    add_segment(runs.back(), t, markup_segment_kind::text, token.begin, raw_bytes,
                                dlib::html_unescape(raw_bytes));
                }
                break;
            }
            case xml_token_kind::cdata:
                // CDATA content joins the current run undecoded, so a value that is partly in
                // plain text and partly in a CDATA section is still found.
                add_segment(runs.back(), t, markup_segment_kind::cdata, token.inner_begin,
                            text.substr(token.inner_begin, token.inner_end - token.inner_begin));
                break;
            case xml_token_kind::comment:
            case xml_token_kind::processing_instruction:
            case xml_token_kind::declaration: {
                // These tokens end the run before them. Of the three only a comment's body is
                // examined; declarations and processing instructions pass through unchanged.
                close_run();
                const std::string_view whole = text.substr(token.begin, token.end - token.begin);
                // Seven bytes are the opening and closing of an empty comment. The test leaves out
                // unclosed comments and the five-byte "<!-->", for which whole.size() - 7 would
                // wrap around.
                if (token.kind == xml_token_kind::comment && whole.size() >= 7 && whole.ends_with("-->")) {
                    add_segment(runs.back(), t, markup_segment_kind::comment, token.begin + 4,
                                whole.substr(4, whole.size() - 7));
                    runs.emplace_back();
                }
                break;
            }
            }
        }
        return runs;
    }

    std::vector<attribute_value> gather_attributes(std::string_view text, const std::vector<xml_token>& tokens,
                                                   bool html_mode)
    {
        std::vector<attribute_value> values;
        for (const xml_token& token : tokens) {
            if (token.kind != xml_token_kind::start_tag && token.kind != xml_token_kind::empty_tag)
                continue;
            for (const dlib::xml_attribute& attribute : token.attributes) {
                const std::string full = dlib::lower_ascii(attribute.name);
                // Namespace declarations and the xml: attributes are left alone in both modes.
                if (full == "xmlns" || full.starts_with("xmlns:") || full.starts_with("xml:"))
                    continue;
                const std::string_view local = dlib::xml_local_name(full);
                // Depends on the document being HTML, not on the tokenizer used: for XML read
                // tolerantly the listed attributes are examined too.
                if (html_mode && is_kept_html_attribute(local))
                    continue;
                // Covers attributes without a value as well as empty ones; there is no text to
                // examine.
                if (attribute.value_end <= attribute.value_begin)
                    continue;
                attribute_value entry;
                entry.value_begin = attribute.value_begin;
                entry.value_end = attribute.value_end;
                entry.url = is_url_attribute(local);
                entry.value = dlib::html_unescape(
                    text.substr(attribute.value_begin, attribute.value_end - attribute.value_begin));
                values.push_back(std::move(entry));
            }
        }
        return values;
    }

    // The spans of a protected text that are replaced, counted by kind.
    std::vector<detected_span> protected_spans(document_job& job, std::string_view text, document_report& report)
    {
        const std::vector<detected_span> spans =
            filter_spans(job, text, job.detector->find_spans(text, detect_context()));
        std::vector<detected_span> kept;
        for (const detected_span& span : spans) {
            // Callers cut substrings with these offsets without checking again, so empty and
            // out-of-range spans are dropped here, together with kinds the job does not replace.
            if (span.begin >= span.end || span.end > text.size() || !is_replaced_kind(job, span.kind))
                continue;
            report.count(span.kind);
            kept.push_back(span);
        }
        // Works on the kept spans only, so a date that is not replaced is not counted as shifted.
        report.dates_shifted += shifted_date_count(job.pseudonymizer, text, kept, job.write_substitutes);
        return kept;
    }

    // "--" written "- -" wherever it touches an inserted text, until none is
    // left, so a new value never ends or breaks the comment; the bytes of the
    // body that no value touches stay as they are. A restored body is the
    // original one: only a "-->" that would close the comment early is
    // broken.
    void break_comment_dashes(std::string& out, std::vector<std::pair<std::size_t, std::size_t>> insertions,
                              bool restoring)
    {
        // Each inserted space is seen by the following steps, so longer rows are broken too: a
        // touched "---" becomes "- --" and then "- - -".
        for (std::size_t i = 0; i + 1 < out.size(); ++i) {
            if (out[i] != '-' || out[i + 1] != '-')
                continue;
            // The last two bytes of the body never match here while restoring, as no third byte
            // follows them.
            if (restoring && (i + 2 >= out.size() || out[i + 2] != '>'))
                continue;
            // The pair [i, i + 2) overlaps an inserted text, or straddles the
            // place of an erased one.
            const bool touches = std::any_of(insertions.begin(), insertions.end(), [&](const auto& range) {
                // An erased value leaves an empty range. Erasing the middle of "-x-" gives "--"
                // with the range (1, 1), and the pair at 0 is recognised because i + 1 equals 1.
                return range.first == range.second ? i + 1 == range.first
                                                   : i + 2 > range.first && i < range.second;
            });
            if (!touches)
                continue;
            out.insert(i + 1, 1, ' ');
            // Keeps the ranges in step with the longer text. With "a-" followed by the inserted
            // "-b", the pair at 1 is split to "a- -b" and the range [2, 4) becomes [3, 5).
            for (auto& range : insertions) {
                if (range.first > i)
                    ++range.first;
                if (range.second > i)
                    ++range.second;
            }
        }
    }

    // Percent-decoding with the raw offset of every decoded byte, and the raw
    // length last.
    std::string percent_decode_mapped(std::string_view text, std::vector<std::uint64_t>& map)
    {
        // Returns -1 for a byte that is no hexadecimal digit, so an incomplete or malformed escape
        // is copied as plain bytes. A "+" is not turned into a space.
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        std::string out;
        out.reserve(text.size());
        map.clear();
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
                out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
                // One entry per decoded byte: "a%20b" decodes to "a b" with the map 0, 1, 4, 5, so
                // the decoded range [1, 3) corresponds to the raw range [1, 5).
                map.push_back(i);
                i += 3;
            } else {
                out.push_back(text[i]);
                map.push_back(i);
                ++i;
            }
        }
        map.push_back(text.size());
        return out;
    }

    // The known substitutes of a URL value, which were written
    // percent-encoded, looked up in its decoded form and put back as values.
    std::string restore_url_substitutes(const document_job& job, std::string_view value, document_report& report)
    {
        // Without a "%" the decoded form equals the value itself, which the text restoration in
        // attribute_new_value has already been given.
        if (!job.substitution_resolver || value.find('%') == std::string_view::npos)
            return std::string(value);
        std::vector<std::uint64_t> map;
        const std::string decoded = percent_decode_mapped(value, map);
        const std::vector<tag_match> matches =
            find_restorations(job.pseudonymizer, decoded, job.substitution_resolver);
        if (matches.empty())
            return std::string(value);
        std::vector<text_replacement> edits;
        for (const tag_match& match : matches) {
            // Mapping both ends widens the edit to whole escapes, while the parts of the URL
            // around it keep their spelling. The value goes in without percent-encoding; escaping
            // for the attribute follows in anonymize.
            edits.push_back({map[match.begin], map[match.end], match.value, edits.size()});
            ++report.substitutes_restored;
        }
        return apply_span_replacements(edits, value);
    }

    std::string attribute_new_value(document_job& job, const attribute_value& entry, document_report& report,
                                    bool restore)
    {
        if (restore) {
            // Restored as a text run is, which counts one examined text.
            std::string out = job.anonymize_text_run(entry.value, report, true);
            // Runs on the result of the text restoration, so it deals with what is still
            // percent-encoded after it.
            if (entry.url)
                out = restore_url_substitutes(job, out, report);
            return out;
        }
        ++report.text_runs;
        const std::vector<detected_span> spans = protected_spans(job, entry.value, report);
        std::vector<detected_span> sorted = spans;
        // The loop below copies from left to right and needs the spans in order.
        std::sort(sorted.begin(), sorted.end(), span_order);
        std::string out;
        std::uint64_t last = 0;
        for (const detected_span& span : sorted) {
            // A span that begins inside one already replaced is skipped, so the earlier one in
            // span_order wins and no bytes are written twice.
            if (span.begin < last)
                continue;
            out.append(entry.value, last, span.begin - last);
            const std::string_view value = std::string_view(entry.value).substr(span.begin, span.end - span.begin);
            std::string inserted = replacement_of(job, span.kind, value, report);
            // A replacement equal to the value is not encoded, as that would alter a URL in which
            // nothing was replaced. Substitutes and tags use different encoders.
            if (entry.url && inserted != value)
                inserted = job.write_substitutes ? dlib::percent_encode_url(inserted)
                                                 : dlib::percent_encode_component(inserted);
            out.append(inserted);
            last = span.end;
        }
        // last is at most the value's length, because protected_spans drops spans that reach
        // beyond it; at exactly that length nothing is appended.
        out.append(entry.value, last);
        return out;
    }

    // The edits of one run's segments, CDATA sections that protection split
    // after a tag joined again when restoring.
    void run_edits(std::string_view text, const markup_run& run, const std::vector<markup_replacement>& replacements,
                   bool restore, std::vector<text_replacement>& edits)
    {
        const std::vector<std::vector<markup_replacement>> per_segment =
            split_replacements_by_segment(run, replacements);
        const std::size_t n = run.segments.size();
        // Segments without replacements are filled in with their raw bytes too, because a joined
        // edit needs the text of all its sections.
        std::vector<std::string> rebuilt(n);
        for (std::size_t k = 0; k < n; ++k) {
            const markup_segment& s = run.segments[k];
            const std::string_view raw = text.substr(s.source_begin, s.source_end - s.source_begin);
            rebuilt[k] = per_segment[k].empty() ? std::string(raw)
                                                : rewrite_markup_segment(raw, s.kind, per_segment[k], restore);
        }
        std::size_t k = 0;
        while (k < n) {
            std::size_t last = k;
            if (restore) {
                // Collects neighbouring CDATA sections for one edit. They qualify only if nothing
                // but a close and a new opening lies between them, which is the form
                // rewrite_markup_segment writes when it splits a section.
                while (last + 1 < n) {
                    const markup_segment& a = run.segments[last];
                    const markup_segment& b = run.segments[last + 1];
                    if (a.kind != markup_segment_kind::cdata || b.kind != markup_segment_kind::cdata ||
                        b.source_begin < a.source_end ||
                        text.substr(a.source_end, b.source_begin - a.source_end) != "]]><![CDATA[")
                        break;
                    const std::string_view raw_a = text.substr(a.source_begin, a.source_end - a.source_begin);
                    const std::string_view raw_b = text.substr(b.source_begin, b.source_end - b.source_begin);
                    // The split leaves "]]" at the end of one section and ">" at the start of the
                    // next. They are joined only if the restored text has no "]]>", which would
                    // end the joined section early: with the value before ">" restored to "Ann",
                    // the sections give "Ann>" and can be one again.
                    if (!raw_a.ends_with("]]") || !raw_b.starts_with(">") ||
                        (rebuilt[last] + rebuilt[last + 1]).find("]]>") != std::string::npos)
                        break;
                    ++last;
                }
            }
            bool changed = false;
            // A group in which no segment has a replacement gets no edit, so its bytes stay as
            // they were.
            for (std::size_t j = k; j <= last; ++j)
                changed = changed || !per_segment[j].empty();
            if (changed) {
                std::string joined;
                for (std::size_t j = k; j <= last; ++j)
                    joined += rebuilt[j];
                // The range reaches from the first segment's content to the end of the last one's,
                // so the section borders between them are removed along with the old text.
                edits.push_back({run.segments[k].source_begin, run.segments[last].source_end, std::move(joined),
                                 edits.size()});
            }
            k = last + 1;
        }
    }
}

// Returns replacements in offsets of the run's decoded text. When protecting, they come from the
// detected spans. When restoring, three sources are asked in order of precedence: ranges to
// remove, tags, then known substitutes; a later find that overlaps an earlier source is dropped.
// The report is updated on the way, so calling this twice for one run would count twice.
std::vector<markup_replacement> markup_run_replacements(document_job& job, std::string_view text,
                                                        document_report& report, bool restore)
{
    std::vector<markup_replacement> replacements;
    if (!restore) {
        for (const detected_span& span : protected_spans(job, text, report))
            replacements.push_back(
                {span.begin, span.end, replacement_of(job, span.kind, text.substr(span.begin, span.end - span.begin), report)});
        return replacements;
    }

    if (job.removal_finder) {
        for (const auto& [b, e] : job.removal_finder(text, report)) {
            // Empty or out-of-range results are ignored and not counted. An accepted range is
            // replaced by nothing.
            if (b < e && e <= text.size()) {
                replacements.push_back({b, e, std::string()});
                ++report.pictures_removed;
            }
        }
    }
    // Marks where the removals end. Tags are compared with these entries only, not with the tags
    // added behind them.
    const std::size_t removed = replacements.size();
    restore_counts counts;
    std::vector<tag_match> tags;
    dlib::find_marked_regions(job.pseudonymizer, text, dlib::tag_open, dlib::tag_close, false, &counts, tags);
    std::uint64_t dropped = 0;
    for (tag_match& tag : tags) {
        const bool over_removed = std::any_of(replacements.begin(), replacements.begin() + removed,
                                              [&](const markup_replacement& r) {
                                                  return overlaps(tag.begin, tag.end, r.begin, r.end);
                                              });
        if (over_removed) {
            ++dropped;
            continue;
        }
        replacements.push_back({tag.begin, tag.end, std::move(tag.value)});
    }
    // The finder counted every tag it restored, including those dropped above as part of a removed
    // range. With 3 restored and 1 dropped the report gains 2; the comparison keeps the unsigned
    // difference from wrapping.
    report.tags_restored += counts.restored > dropped ? counts.restored - dropped : 0;
    report.tags_rejected += counts.rejected;
    if (job.substitution_resolver) {
        for (tag_match& known : find_restorations(job.pseudonymizer, text, job.substitution_resolver)) {
            // Checks everything gathered so far, so a substitute that lies in a removed range, a
            // tag or an earlier substitute is not restored a second time.
            const bool over_earlier = std::any_of(replacements.begin(), replacements.end(),
                                                  [&](const markup_replacement& r) {
                                                      return overlaps(known.begin, known.end, r.begin, r.end);
                                                  });
            if (over_earlier)
                continue;
            replacements.push_back({known.begin, known.end, std::move(known.value)});
            ++report.substitutes_restored;
        }
    }
    // rewrite_markup_segment walks from left to right and skips what begins before the previous
    // end, so the three sources have to be merged by position.
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const markup_replacement& a, const markup_replacement& b) { return a.begin < b.begin; });
    return replacements;
}

// Cuts replacements at segment borders and makes the offsets relative to each segment. The first
// segment touched gets the whole new text, the others only lose their part. For "Jo<b>hn</b>" the
// segments are [0, 2) and [2, 4); replacing [0, 4) by T gives "T<b></b>", so the tags survive and
// the text appears once.
std::vector<std::vector<markup_replacement>> split_replacements_by_segment(
    const markup_run& run, const std::vector<markup_replacement>& replacements)
{
    std::vector<std::vector<markup_replacement>> out(run.segments.size());
    for (const markup_replacement& r : replacements) {
        bool first = true;
        for (std::size_t k = 0; k < run.segments.size(); ++k) {
            const markup_segment& s = run.segments[k];
            if (!(r.begin < s.run_end && r.end > s.run_begin))
                continue;
            // Clamps the range to the segment before its start is subtracted, so the unsigned
            // offsets cannot wrap.
            const std::uint64_t b = std::max(r.begin, s.run_begin) - s.run_begin;
            const std::uint64_t e = std::min(r.end, s.run_end) - s.run_begin;
            out[k].push_back({b, e, first ? r.text : std::string()});
            first = false;
        }
    }
    return out;
}

// Applies replacements, given in the segment's decoded offsets and in ascending order, to its raw
// bytes. Untouched stretches are copied raw, so references there keep their spelling. Afterwards
// the result is adjusted to its kind, so that new text cannot end the surrounding construct:
// brackets in text, section ends in CDATA, dashes in comments.
std::string rewrite_markup_segment(std::string_view raw, markup_segment_kind kind,
                                   const std::vector<markup_replacement>& replacements, bool restoring)
{
    std::vector<std::uint64_t> map;
    std::string decoded;
    if (kind == markup_segment_kind::text) {
        decoded = dlib::html_unescape(raw, &map);
    } else {
        // Kinds that are not decoded get an identity map with the same closing entry, so one loop
        // serves all kinds.
        map.resize(raw.size() + 1);
        for (std::size_t i = 0; i <= raw.size(); ++i)
            map[i] = i;
    }
    const std::uint64_t decoded_size = map.size() - 1;

    std::string out;
    out.reserve(raw.size() + 64);
    std::vector<std::size_t> insertion_ends;
    std::vector<std::pair<std::size_t, std::size_t>> insertions;
    std::uint64_t raw_pos = 0;
    std::uint64_t previous_end = 0;
    bool any = false;
    for (const markup_replacement& r : replacements) {
        // Ranges that overlap an accepted one, are reversed or reach past the decoded text are
        // skipped, and the raw text there is kept.
        if ((any && r.begin < previous_end) || r.begin > r.end || r.end > decoded_size)
            continue;
        any = true;
        previous_end = r.end;
        const std::uint64_t raw_begin = map[r.begin];
        // Keeps the unsigned length in the copy below from wrapping.
        if (raw_begin < raw_pos)
            continue;
        out.append(raw.substr(raw_pos, raw_begin - raw_pos));
        const std::size_t inserted_at = out.size();
        // Only text is escaped, because only there are references decoded; in CDATA, comments and
        // scripts an escape would show up literally.
        out.append(kind == markup_segment_kind::text ? dlib::xml_escape_text(r.text) : r.text);
        insertion_ends.push_back(out.size());
        insertions.emplace_back(inserted_at, out.size());
        // Skips the raw bytes of the replaced range. In "J&eacute;r" the accented letter is the
        // decoded range [1, 3), and map[3] is 9, so copying resumes at the r.
        raw_pos = map[r.end];
    }
    if (raw_pos < raw.size())
        out.append(raw.substr(raw_pos));

    switch (kind) {
    case markup_segment_kind::text:
        // No "]]>" may form where a tag's closing brackets meet a ">".
        for (auto it = insertion_ends.rbegin(); it != insertion_ends.rend(); ++it) {
            // Walking from the last insertion back keeps the remaining positions valid, as each
            // change makes the string longer behind them.
            const std::size_t pos = *it;
            if (pos == 0 || out[pos - 1] != ']')
                continue;
            // Two layouts give the forbidden sequence: the inserted text ends in "]]" before a
            // ">", or it ends in one "]" before "]>". In both its last bracket is written as a
            // character reference, which reads the same when decoded.
            const bool double_then_gt = pos >= 2 && out[pos - 2] == ']' && pos < out.size() && out[pos] == '>';
            const bool then_bracket_gt = pos + 1 < out.size() && out[pos] == ']' && out[pos + 1] == '>';
            if (double_then_gt || then_bracket_gt)
                out.replace(pos - 1, 1, "&#93;");
        }
        break;
    case markup_segment_kind::cdata: {
        std::string split;
        split.reserve(out.size() + 16);
        std::size_t from = 0;
        // Divides the sequence between two sections: content "a]]>b" becomes one section holding
        // "a]]" and another holding ">b", which read together as the same text. run_edits joins
        // them again when restoring.
        for (std::size_t at = out.find("]]>"); at != std::string::npos; at = out.find("]]>", from)) {
            split.append(out, from, at - from);
            split.append("]]]]><![CDATA[>");
            from = at + 3;
        }
        split.append(out, from);
        out = std::move(split);
        break;
    }
    case markup_segment_kind::comment:
        break_comment_dashes(out, insertions, restoring);
        break;
    case markup_segment_kind::raw_text:
        break;
    }
    return out;
}

namespace markup_anonymizer
{
    std::string anonymize(document_job& job, std::string_view text, document_report& report, bool restore)
    {
        // Only protecting uses the detector, so restoring works without one.
        if (!restore && job.detector == nullptr)
            throw dlib::error("markup_anonymizer::anonymize(): a detector is required");
        const bool html_mode = dlib::is_html_markup(text);
        std::vector<xml_token> tokens;
        // Kept apart from html_mode: this one tells which tokenizer made the tokens and so whether
        // script content is raw text, while html_mode decides which attributes are exempt.
        bool html_tokens = html_mode;
        if (html_mode) {
            tokens = dlib::html_tokenize(text);
        } else {
            try {
                tokens = dlib::xml_tokenize(text);
            } catch (const dlib::xml_error&) {
                // Text that is not HTML and fails the strict XML reading is still processed, with
                // a note in the report. The tokens are made anew from the start, so nothing of the
                // failed attempt is used.
                report.add_note(tolerant_reading_note);
                tokens = dlib::html_tokenize(text);
                html_tokens = true;
            }
        }
        const std::vector<markup_run> runs = gather_runs(text, tokens, html_tokens);
        const std::vector<attribute_value> values = gather_attributes(text, tokens, html_mode);

        // A complete pass of its own: the detector is given all runs and attribute values before
        // the first replacement is looked for, so what it learns near the end can also count at
        // the beginning.
        if (!restore) {
            job.detector->reset_memory();
            const detect_context context;
            for (const markup_run& run : runs)
                if (!run.text.empty())
                    learn_text(*job.detector, run.text, context);
            for (const attribute_value& entry : values)
                learn_text(*job.detector, entry.value, context);
        }

        std::vector<text_replacement> edits;
        for (const markup_run& run : runs) {
            if (run.text.empty())
                continue;
            ++report.text_runs;
            // The replacements refer to the decoded run; run_edits turns them into document
            // offsets.
            const std::vector<markup_replacement> replacements = markup_run_replacements(job, run.text, report, restore);
            if (!replacements.empty())
                run_edits(text, run, replacements, restore, edits);
        }
        for (const attribute_value& entry : values) {
            // The comparison is made on decoded text, so an unchanged value keeps its raw
            // spelling. A changed one is escaped anew as a whole, which can respell references in
            // parts that were not replaced.
            const std::string value = attribute_new_value(job, entry, report, restore);
            if (value != entry.value)
                edits.push_back(
                    {entry.value_begin, entry.value_end, dlib::xml_escape_attribute(value), edits.size()});
        }
        // Attribute edits were added after those of the runs, so the list is not in document
        // order. Every offset refers to the unmodified input, which is why the edits are applied
        // in one step.
        return apply_span_replacements(edits, text);
    }
}
