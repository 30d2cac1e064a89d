#include "engine/interface/text_runs.h"

#include "engine/interface/document_job.h"
#include "engine/interface/document_report.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"

#include <algorithm>

namespace
{
    bool is_applied(const dlib::pseudonymizer& p, const detected_span& span, std::size_t size) noexcept
    {
        return span.begin < span.end && span.end <= size && span.kind != KIND_NONE &&
               !(span.kind == KIND_DATE && p.date_mode() == dlib::pseudonymizer::date_leave);
    }

    // The walk shared by both replacements: each applied span, in span order,
    // gets the text that make(kind, value) gives for it. A value that no tag
    // can carry stays as it is, with a note; any other error passes.
    template <typename Make>
    std::string replace_each(const dlib::pseudonymizer& p, std::string_view text,
                             const std::vector<detected_span>& spans, document_report& report, Make make)
    {
        std::vector<detected_span> sorted(spans);
        std::sort(sorted.begin(), sorted.end(), span_order);
        std::string out;
        out.reserve(text.size() + text.size() / 4);
        std::size_t pos = 0;
        for (const detected_span& span : sorted) {
            if (span.begin < pos || !is_applied(p, span, text.size()))
                continue;
            out.append(text.substr(pos, span.begin - pos));
            const std::string_view value = text.substr(span.begin, span.end - span.begin);
            try {
                out.append(make(span.kind, value));
            } catch (const dlib::unencodable_value_error&) {
                out.append(value);
                report.add_note(unencodable_value_note);
            }
            pos = span.end;
        }
        out.append(text.substr(pos));
        return out;
    }

    // Word bytes of the substitute search: ASCII letters and digits, and every
    // byte of a non-ASCII character.
    bool is_word_byte(unsigned char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
    }

    // Bytes a substitute may begin or end with besides word bytes: any
    // printable ASCII byte but white space ('+', '(', '-', ':', '.', ')',
    // '!' and the like).
    bool is_edge_byte(unsigned char c) noexcept { return c > 0x20 && c < 0x7F && !is_word_byte(c); }

    // Bytes that separate the pieces of a text: ASCII white space.
    bool is_blank(unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

    struct word_run
    {
        std::size_t begin;
        std::size_t end;
    };

    bool overlaps(std::uint64_t a_begin, std::uint64_t a_end, std::uint64_t b_begin, std::uint64_t b_end) noexcept
    {
        return a_begin < b_end && b_begin < a_end;
    }
}

bool span_order(const detected_span& a, const detected_span& b) noexcept
{
    if (a.begin != b.begin)
        return a.begin < b.begin;
    return a.end > b.end;
}

bool replacement_order(const text_replacement& a, const text_replacement& b) noexcept
{
    if (a.begin != b.begin)
        return a.begin < b.begin;
    const bool a_inserts = a.begin == a.end;
    const bool b_inserts = b.begin == b.end;
    if (a_inserts != b_inserts)
        return a_inserts;
    if (a.end != b.end)
        return a.end > b.end;
    return a.sequence < b.sequence;
}

std::string apply_span_replacements(const std::vector<text_replacement>& replacements, std::string_view text)
{
    std::vector<const text_replacement*> sorted;
    sorted.reserve(replacements.size());
    for (const text_replacement& r : replacements)
        sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(),
              [](const text_replacement* a, const text_replacement* b) { return replacement_order(*a, *b); });
    std::string out;
    out.reserve(text.size());
    std::uint64_t pos = 0;
    for (const text_replacement* r : sorted) {
        if (r->begin < pos || r->end < r->begin || r->end > text.size())
            continue;
        out.append(text.substr(pos, r->begin - pos));
        out.append(r->text);
        pos = r->end;
    }
    out.append(text.substr(pos));
    return out;
}

std::string replace_spans_with_tags(const dlib::pseudonymizer& p, std::string_view text,
                                    const std::vector<detected_span>& spans, document_report& report)
{
    return replace_each(p, text, spans, report,
                        [&p](entity_kind kind, std::string_view value) { return p.tag(kind, value); });
}

namespace
{
    // True when the search for known substitutes finds the substitute whole
    // where it stands alone. A substitute of more than twelve words spread
    // over more than twelve blank-separated pieces (a long postal address) is
    // beyond its reach; it is checked by running the search itself.
    bool substitute_is_findable(const dlib::pseudonymizer& p, const std::string& substitute, const std::string& tag)
    {
        std::size_t words = 0;
        for (std::size_t i = 0; i < substitute.size() && words <= substitute_max_words;) {
            if (!is_word_byte(static_cast<unsigned char>(substitute[i]))) {
                ++i;
                continue;
            }
            ++words;
            while (i < substitute.size() && is_word_byte(static_cast<unsigned char>(substitute[i])))
                ++i;
        }
        if (words <= substitute_max_words)
            return true;
        const morvantel::resolver_function alone = [&](std::string_view asked) {
            return asked == substitute ? std::vector<std::string>{tag} : std::vector<std::string>{};
        };
        const std::vector<tag_match> found = find_restorations(p, substitute, alone);
        return found.size() == 1 && found[0].begin == 0 && found[0].end == substitute.size();
    }
}

std::string replace_spans(const dlib::pseudonymizer& p, std::string_view text,
                          const std::vector<detected_span>& spans, document_report& report,
                          substitute_pairs* pairs)
{
    return replace_each(p, text, spans, report, [&p, pairs](entity_kind kind, std::string_view value) {
        std::string tag;
        std::string substitute = dlib::substitute_of(p, kind, value, &tag);
        // A substitute that could not be found again would lose its value on
        // restoring: the value gets its tag instead.
        if (!tag.empty() && !substitute_is_findable(p, substitute, tag))
            return tag;
        if (pairs != nullptr)
            pairs->emplace_back(substitute, std::move(tag));
        return substitute;
    });
}

std::vector<tag_match> find_tags(const dlib::pseudonymizer& p, std::string_view text)
{
    std::vector<tag_match> tags;
    dlib::find_marked_regions(p, text, dlib::tag_open, dlib::tag_close, false, nullptr, tags);
    return tags;
}

std::vector<detected_span> merge_existing_tag_spans(const dlib::pseudonymizer& p, std::string_view text,
                                                    const std::vector<detected_span>& spans)
{
    if (text.size() < 2 || text.find("[[") == std::string_view::npos)
        return spans;
    const std::vector<tag_match> tags = find_tags(p, text);
    if (tags.empty())
        return spans;
    std::vector<detected_span> sorted(spans);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const detected_span& a, const detected_span& b) { return a.begin < b.begin; });
    std::vector<detected_span> merged;
    merged.reserve(sorted.size() + tags.size());
    std::size_t i = 0;
    std::uint64_t furthest = 0;
    for (const tag_match& tag : tags) {
        while (i < sorted.size() && sorted[i].begin < tag.end) {
            furthest = std::max(furthest, sorted[i].end);
            merged.push_back(sorted[i++]);
        }
        if (tag.begin >= furthest) {
            merged.push_back({tag.begin, tag.end, tag.kind, 1.0});
            furthest = tag.end;
        }
    }
    merged.insert(merged.end(), sorted.begin() + static_cast<std::ptrdiff_t>(i), sorted.end());
    return merged;
}

// Runs of one to twelve words are tried from each word, longest first, after
// the longer runs that end with one of the twelve blank-separated pieces from
// the first word on (links and e-mail addresses are single pieces of many
// words). Each run may also begin with a few punctuation bytes that stand
// directly before its first word, and end with a few that follow its last
// word, so that
// substitutes such as "+33 6 12 34 56 78", "-33.86", "::1" or "12)" are found:
// a side where the run ends on a word byte is always a word boundary of the
// text (words are maximal runs of word bytes), and a side where it ends on
// punctuation needs none, because the substitute itself begins or ends there.
// For each run the wider forms are asked first, so the longest known one wins.
std::vector<tag_match> find_restorations(const dlib::pseudonymizer& p, std::string_view text,
                                         const morvantel::resolver_function& resolver, restore_counts* counts)
{
    std::vector<tag_match> found;
    if (!resolver || text.empty())
        return found;

    // Words, each with the blank-separated piece it stands in, and the last
    // word of each piece.
    std::vector<word_run> words;
    std::vector<std::size_t> piece_of_word;
    std::vector<std::size_t> last_word_of_piece;
    bool blank_since_last_word = false;
    for (std::size_t i = 0; i < text.size();) {
        if (!is_word_byte(static_cast<unsigned char>(text[i]))) {
            blank_since_last_word = blank_since_last_word || is_blank(static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < text.size() && is_word_byte(static_cast<unsigned char>(text[i])))
            ++i;
        if (words.empty() || blank_since_last_word)
            last_word_of_piece.push_back(words.size());
        else
            last_word_of_piece.back() = words.size();
        piece_of_word.push_back(last_word_of_piece.size() - 1);
        words.push_back({begin, i});
        blank_since_last_word = false;
    }

    // Tries one range; true when the resolver knows it as the substitute of
    // a tag that restores under this key.
    dlib::region_memo memo;
    auto try_range = [&](std::size_t s, std::size_t g) {
        const std::vector<std::string> tags = resolver(text.substr(s, g - s));
        for (const std::string& tag : tags) {
            entity_kind kind = KIND_NONE;
            std::string value;
            if (tag.size() > 8 && tag.compare(0, 2, "[[") == 0 && tag.compare(tag.size() - 2, 2, "]]") == 0 &&
                memo.restore(p, std::string_view(tag).substr(2, tag.size() - 4), kind, value)) {
                found.push_back({s, g, kind, std::move(value)});
                if (counts != nullptr)
                    ++counts->restored;
                return true;
            }
            if (counts != nullptr)
                ++counts->rejected;
        }
        return false;
    };

    std::size_t last_end = 0;  // no match may begin before it
    std::vector<std::size_t> lasts;  // the last words of the runs tried from word i
    std::size_t i = 0;
    while (i < words.size()) {
        // Punctuation directly before the first word, not inside an earlier match.
        const std::size_t first = words[i].begin;
        std::size_t lead = first;
        while (lead > last_end && first - lead < substitute_max_edge_bytes &&
               is_edge_byte(static_cast<unsigned char>(text[lead - 1])))
            --lead;

        // The last words to try, longest run first: the ends of the pieces
        // that reach past the twelfth word, then each of the twelve words.
        const std::size_t longest = std::min(substitute_max_words, words.size() - i);
        lasts.clear();
        const std::size_t last_piece =
            std::min(piece_of_word[i] + substitute_max_pieces, last_word_of_piece.size()) - 1;
        for (std::size_t piece = last_piece + 1; piece-- > piece_of_word[i];) {
            if (last_word_of_piece[piece] < i + longest)
                break;
            lasts.push_back(last_word_of_piece[piece]);
        }
        for (std::size_t n = longest; n >= 1; --n)
            lasts.push_back(i + n - 1);

        bool matched = false;
        for (std::size_t k = 0; k < lasts.size() && !matched; ++k) {
            const std::size_t n = lasts[k] - i + 1;
            const std::size_t e = words[i + n - 1].end;
            std::size_t trail = e;
            while (trail < text.size() && trail - e < substitute_max_edge_bytes &&
                   is_edge_byte(static_cast<unsigned char>(text[trail])))
                ++trail;
            for (std::size_t s = lead; s <= first && !matched; ++s) {
                for (std::size_t g = trail + 1; g-- > e;) {
                    if (try_range(s, g)) {
                        matched = true;
                        last_end = g;
                        i += n;
                        break;
                    }
                }
            }
        }
        if (!matched)
            ++i;
        // A match that took punctuation up to the next word's bytes cannot
        // end inside a word, so the next run starts on a whole word.
        while (matched && i < words.size() && words[i].begin < last_end)
            ++i;
    }
    return found;
}

std::string restore_text(const dlib::pseudonymizer& p, std::string_view text,
                         const morvantel::resolver_function& resolver, restore_counts* counts)
{
    const std::vector<tag_match> matches = find_restorations(p, text, resolver, counts);
    if (matches.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (const tag_match& m : matches) {
        out.append(text.substr(pos, m.begin - pos));
        out.append(m.value);
        pos = m.end;
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<detected_span> drop_spans_over_known_substitutes(const document_job& job, std::string_view text,
                                                             const std::vector<detected_span>& spans)
{
    if (!job.substitution_resolver || spans.empty())
        return spans;
    const std::vector<tag_match> known = find_restorations(job.pseudonymizer, text, job.substitution_resolver);
    if (known.empty())
        return spans;
    std::vector<detected_span> kept;
    kept.reserve(spans.size());
    for (const detected_span& span : spans) {
        const bool touches = std::any_of(known.begin(), known.end(), [&](const tag_match& m) {
            return overlaps(span.begin, span.end, m.begin, m.end);
        });
        if (!touches)
            kept.push_back(span);
    }
    return kept;
}

std::string remove_excluded_ranges(const document_job& job, std::string_view text, document_report& report)
{
    if (!job.removal_finder)
        return std::string(text);
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = job.removal_finder(text, report);
    if (ranges.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::uint64_t pos = 0;
    for (const auto& [begin, end] : ranges) {
        if (begin < pos || end > text.size() || begin >= end)
            continue;
        out.append(text.substr(pos, begin - pos));
        pos = end;
        ++report.pictures_removed;
    }
    out.append(text.substr(pos));
    return out;
}
