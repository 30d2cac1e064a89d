#include "engine/interface/text_runs.h"

#include "engine/detect/dates/date_candidates.h"
#include "engine/detect/dates/month_names.h"
#include "engine/interface/document_job.h"
#include "engine/interface/document_report.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/utf8_text.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"
#include "engine/pseudonymize/tag_cache_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace
{
    bool is_applied(const dlib::pseudonymizer& p, const detected_span& span, std::size_t size) noexcept
    {
        return span.begin < span.end && span.end <= size && span.kind != KIND_NONE &&
               !(span.kind == KIND_DATE && p.date_mode() == dlib::pseudonymizer::date_leave);
    }

    // Counts of replaced values kept by kind code during a walk and added
    // to the report in one go (flush), when the walk ends or leaves by an
    // exception: the report ends as counting each value in turn leaves it.
    // Where the report has a tally of its own (a text run walked block by
    // block), the counts go there and whoever set it adds them.
    class kind_counts
    {
    public:
        explicit kind_counts(document_report& report) noexcept : report_(report), tally_(report.value_tally)
        {
            if (tally_ == nullptr)
                tally_ = &own_.emplace();
        }
        void flush()
        {
            if (own_)
                own_->add_to(report_.values);
        }
        void count(entity_kind kind)
        {
            if (!tally_->count(kind))
                report_.count(kind);
        }

    private:
        document_report& report_;
        std::optional<kind_tally> own_;
        kind_tally* tally_;
    };

    // True for a make that appends its text and returns nothing.
    template <typename Make>
    constexpr bool appends =
        std::is_void_v<std::invoke_result_t<Make&, entity_kind, std::string_view, std::string&, std::size_t>>;

    // The walk shared by both replacements: the text, each applied span, in
    // span order, given the text that make gives for it and counted in the
    // report, appended to out. make either returns the text, make(kind,
    // value, written so far, span end), where what is written so far is
    // what this walk appended, or appends it, make(kind, value, out, span
    // end). A value that no tag can carry stays as it is, uncounted, with a
    // note naming its kind; any other error passes.
    template <typename Make>
    void replace_each(const dlib::pseudonymizer& p, std::string_view text, const std::vector<detected_span>& spans,
                      document_report& report, std::string& out, Make make)
    {
        std::vector<detected_span> copy;
        const std::vector<detected_span>& sorted = in_span_order(spans, copy);
        const std::size_t start = out.size();
        out.reserve(start + text.size() + text.size() / 4);
        kind_counts counts(report);
        std::size_t pos = 0;
        try {
            for (const detected_span& span : sorted) {
                if (span.begin < pos || !is_applied(p, span, text.size()))
                    continue;
                out.append(text.substr(pos, span.begin - pos));
                const std::string_view value = text.substr(span.begin, span.end - span.begin);
                const std::size_t before = out.size();
                try {
                    if constexpr (appends<Make>) {
                        make(span.kind, value, out, span.end);
                    } else {
                        const std::string made =
                            make(span.kind, value, std::string_view(out).substr(start), span.end);
                        out.append(made);
                    }
                    counts.count(span.kind);
                } catch (const dlib::unencodable_value_error&) {
                    out.resize(before);
                    out.append(value);
                    report.add_note(std::string(unencodable_value_note) + ": " + entity_kind_name(span.kind));
                }
                pos = span.end;
            }
        } catch (...) {
            counts.flush();
            throw;
        }
        counts.flush();
        out.append(text.substr(pos));
    }

    // Code points that are no word characters of the substitute search,
    // beyond ASCII: blanks, punctuation, symbols and invisible format
    // characters. Letters, digits and marks of every script are word
    // characters; so is anything not listed here.
    constexpr std::pair<std::uint32_t, std::uint32_t> non_word_ranges[] = {
        {0x0080, 0x00A9}, {0x00AB, 0x00B1}, {0x00B4, 0x00B4}, {0x00B6, 0x00B8}, {0x00BB, 0x00BB},
        {0x00BF, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x02C2, 0x02C5}, {0x02D2, 0x02DF},
        {0x02E5, 0x02EB}, {0x02ED, 0x02ED}, {0x02EF, 0x02FF}, {0x037E, 0x037E}, {0x0384, 0x0385},
        {0x0387, 0x0387}, {0x055A, 0x055F}, {0x0589, 0x058A}, {0x05BE, 0x05BE}, {0x05C0, 0x05C0},
        {0x05C3, 0x05C3}, {0x05C6, 0x05C6}, {0x05F3, 0x05F4}, {0x0600, 0x060F}, {0x061B, 0x061F},
        {0x066A, 0x066D}, {0x06D4, 0x06D4}, {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0964, 0x0965},
        {0x0970, 0x0970}, {0x0E3F, 0x0E3F}, {0x0E4F, 0x0E4F}, {0x0E5A, 0x0E5B}, {0x10FB, 0x10FB},
        {0x1680, 0x1680}, {0x16EB, 0x16ED}, {0x1800, 0x180A}, {0x180E, 0x180E}, {0x1FBD, 0x1FBD},
        {0x1FBF, 0x1FC1}, {0x1FCD, 0x1FCF}, {0x1FDD, 0x1FDF}, {0x1FED, 0x1FEF}, {0x1FFD, 0x1FFE},
        {0x2000, 0x206F}, {0x207A, 0x207E}, {0x208A, 0x208E}, {0x20A0, 0x20CF}, {0x2100, 0x2101},
        {0x2103, 0x2106}, {0x2108, 0x2109}, {0x2114, 0x2114}, {0x2116, 0x2118}, {0x211E, 0x2123},
        {0x2125, 0x2125}, {0x2127, 0x2127}, {0x2129, 0x2129}, {0x212E, 0x212E}, {0x213A, 0x213B},
        {0x2140, 0x2144}, {0x214A, 0x214D}, {0x214F, 0x214F}, {0x218A, 0x218B}, {0x2190, 0x245F},
        {0x249C, 0x24E9}, {0x2500, 0x2775}, {0x2794, 0x2BFF}, {0x2CE5, 0x2CEA}, {0x2CF9, 0x2CFC},
        {0x2CFE, 0x2CFF}, {0x2E00, 0x2E7F}, {0x2E80, 0x2FFF}, {0x3000, 0x3004}, {0x3008, 0x3020},
        {0x3030, 0x3030}, {0x3036, 0x3037}, {0x303D, 0x303F}, {0x309B, 0x309C}, {0x30A0, 0x30A0},
        {0x30FB, 0x30FB}, {0x3190, 0x3191}, {0x3196, 0x319F}, {0x31C0, 0x31E3}, {0x3200, 0x321E},
        {0x322A, 0x3247}, {0x3250, 0x3250}, {0x3260, 0x327F}, {0x328A, 0x32B0}, {0x32C0, 0x33FF},
        {0x4DC0, 0x4DFF}, {0xA490, 0xA4C6}, {0xA4FE, 0xA4FF}, {0xA60D, 0xA60F}, {0xA673, 0xA673},
        {0xA67E, 0xA67E}, {0xA6F2, 0xA6F7}, {0xA700, 0xA716}, {0xA720, 0xA721}, {0xA789, 0xA78A},
        {0xA828, 0xA82B}, {0xA836, 0xA839}, {0xA874, 0xA877}, {0xA8CE, 0xA8CF}, {0xA8F8, 0xA8FA},
        {0xA8FC, 0xA8FC}, {0xA92E, 0xA92F}, {0xA95F, 0xA95F}, {0xA9C1, 0xA9CD}, {0xA9DE, 0xA9DF},
        {0xAA5C, 0xAA5F}, {0xAA77, 0xAA79}, {0xAADE, 0xAADF}, {0xAAF0, 0xAAF1}, {0xAB5B, 0xAB5B},
        {0xAB6A, 0xAB6B}, {0xABEB, 0xABEB}, {0xFB29, 0xFB29}, {0xFD3E, 0xFD3F}, {0xFDFC, 0xFDFF},
        {0xFE00, 0xFE19}, {0xFE30, 0xFE6F}, {0xFEFF, 0xFEFF}, {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20},
        {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}, {0xFFE0, 0xFFEF}, {0xFFF9, 0xFFFD}, {0x10100, 0x10102},
        {0x1D000, 0x1D0FF}, {0x1D100, 0x1D126}, {0x1D129, 0x1D164}, {0x1D16A, 0x1D16C},
        {0x1D183, 0x1D184}, {0x1D18C, 0x1D1A9}, {0x1D1AE, 0x1D1FF}, {0x1D300, 0x1D35F},
        {0x1EEF0, 0x1EEF1}, {0x1F000, 0x1FBFF}, {0xE0000, 0xE007F},
    };

    bool is_non_word_beyond_ascii(std::uint32_t c) noexcept
    {
        const auto* end = std::end(non_word_ranges);
        const auto* at = std::upper_bound(std::begin(non_word_ranges), end, c,
                                          [](std::uint32_t v, const auto& range) { return v < range.first; });
        return at != std::begin(non_word_ranges) && c <= (at - 1)->second;
    }

    // Unicode white space beyond ASCII: it separates pieces as a blank does.
    bool is_blank_beyond_ascii(std::uint32_t c) noexcept
    {
        return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
               c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    }

    constexpr bool is_ascii_word_byte(unsigned char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    // Bytes that separate the pieces of a text: ASCII white space.
    constexpr bool is_blank(unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // The class of a character for the substitute search: a word character;
    // a blank; an edge character, which a substitute may begin or end with
    // besides word characters (printable ASCII punctuation such as '+', '(',
    // '-', ':', '.', ')' or '!', and the punctuation, symbols and invisible
    // characters beyond ASCII); or another (an ASCII control). The same
    // reading serves the substitutes written and the texts searched, so that
    // a substitute is found again wherever it was written.
    enum class character_class
    {
        word,
        blank,
        edge,
        other
    };

    constexpr character_class ascii_class_of(unsigned char lead) noexcept
    {
        if (is_ascii_word_byte(lead))
            return character_class::word;
        if (is_blank(lead))
            return character_class::blank;
        return lead > 0x20 && lead < 0x7F ? character_class::edge : character_class::other;
    }

    struct ascii_class_table
    {
        character_class of[128] = {};
        constexpr ascii_class_table()
        {
            for (unsigned c = 0; c < 128; ++c)
                of[c] = ascii_class_of(static_cast<unsigned char>(c));
        }
    };
    constexpr ascii_class_table ascii_classes;

    // The class of the character at position, which moves past it.
    inline character_class next_class(std::string_view text, std::size_t& position) noexcept
    {
        const auto lead = static_cast<unsigned char>(text[position]);
        if (lead < 0x80) {
            ++position;
            return ascii_classes.of[lead];
        }
        const std::uint32_t c = next_code_point_strict_beyond_ascii(text, position);
        if (is_blank_beyond_ascii(c))
            return character_class::blank;
        return is_non_word_beyond_ascii(c) ? character_class::edge : character_class::word;
    }

    // The start of the character that ends at position (position > 0), and
    // its class.
    character_class class_before(std::string_view text, std::size_t position, std::size_t* start_out = nullptr) noexcept
    {
        std::size_t start = position - 1;
        while (start > 0 && position - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t at = start;
        character_class c = next_class(text, at);
        if (at != position) {
            // A stray continuation byte reads alone.
            start = position - 1;
            at = start;
            c = next_class(text, at);
        }
        if (start_out != nullptr)
            *start_out = start;
        return c;
    }

    // The word runs of a text: maximal runs of word characters.
    struct word_run
    {
        std::size_t begin;
        std::size_t end;
    };

    // The word runs of a text one after the other.
    class word_reader
    {
    public:
        explicit word_reader(std::string_view text) noexcept : text_(text) {}

        // The next word run and whether a blank stands between it and the
        // word before; false at the end of the text.
        bool next(std::size_t& begin, std::size_t& end, bool& blank_before) noexcept
        {
            bool blank = false;
            while (at_ < text_.size()) {
                std::size_t after = at_;
                const character_class c = next_class(text_, after);
                if (c != character_class::word) {
                    blank = blank || c == character_class::blank;
                    at_ = after;
                    continue;
                }
                begin = at_;
                at_ = after;
                while (at_ < text_.size()) {
                    const auto byte = static_cast<unsigned char>(text_[at_]);
                    if (byte < 0x80) {
                        if (ascii_classes.of[byte] != character_class::word)
                            break;
                        ++at_;
                        continue;
                    }
                    std::size_t next = at_;
                    if (next_class(text_, next) != character_class::word)
                        break;
                    at_ = next;
                }
                end = at_;
                blank_before = blank;
                return true;
            }
            return false;
        }

    private:
        std::string_view text_;
        std::size_t at_ = 0;
    };

    // Calls on_word(begin, end, blank_before) for each word run in text
    // order, blank_before telling whether a blank stands between it and the
    // word before; stops when on_word answers false.
    template <typename On_word>
    void for_each_word(std::string_view text, On_word on_word)
    {
        word_reader reader(text);
        std::size_t begin = 0, end = 0;
        bool blank_before = false;
        while (reader.next(begin, end, blank_before))
            if (!on_word(begin, end, blank_before))
                return;
    }

    // True when a substitute written in place of text [begin, end), after
    // the output written so far, keeps a word boundary on each side where it
    // begins or ends with a word character, so that the search finds it.
    bool keeps_word_boundaries(std::string_view substitute, std::string_view written, std::string_view text,
                               std::size_t end) noexcept
    {
        if (substitute.empty())
            return true;
        std::size_t first = 0;
        if (!written.empty() && next_class(substitute, first) == character_class::word &&
            class_before(written, written.size()) == character_class::word)
            return false;
        std::size_t after = end;
        return !(end < text.size() && class_before(substitute, substitute.size()) == character_class::word &&
                 next_class(text, after) == character_class::word);
    }

    bool overlaps(std::uint64_t a_begin, std::uint64_t a_end, std::uint64_t b_begin, std::uint64_t b_end) noexcept
    {
        return a_begin < b_end && b_begin < a_end;
    }
}

namespace
{
    struct text_hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
    };

    // A set of words with the set of their sizes, which answers most
    // questions without hashing.
    class word_index
    {
    public:
        void add(std::string_view word)
        {
            if (sizes_.size() <= word.size())
                sizes_.resize(word.size() + 1);
            sizes_[word.size()] = true;
            words_.emplace(word);
        }
        bool contains(std::string_view word) const noexcept
        {
            return word.size() < sizes_.size() && sizes_[word.size()] && words_.find(word) != words_.end();
        }

    private:
        std::vector<bool> sizes_;
        std::unordered_set<std::string_view, text_hash> words_;  // views into the list's pairs
    };
}

struct substitute_list::known
{
    // The pairs the list was made from, copied unless they are borrowed;
    // every text below is a view into them.
    std::vector<morvantel::substitution> copy;
    std::unordered_map<std::string_view, std::vector<std::string_view>, text_hash> tags;
    std::vector<bool> sizes;
    std::size_t longest = 0;
    word_index first_words;
    word_index last_words;
    bool own_tags = false;
    std::size_t pairs = 0;

    // One pair, whose texts outlive this.
    void add(std::string_view substitute, std::string_view tag)
    {
        if (substitute.empty() || tag.empty())
            return;
        ++pairs;
        auto& listed = tags[substitute];
        if (std::find(listed.begin(), listed.end(), tag) == listed.end())
            listed.push_back(tag);
        if (sizes.size() <= substitute.size())
            sizes.resize(substitute.size() + 1);
        sizes[substitute.size()] = true;
        longest = std::max(longest, substitute.size());
        // The search asks only runs that begin and end on a word, read as
        // it reads the text; a substitute without a word is never asked.
        const std::string_view text = substitute;
        std::size_t first_begin = 0, first_end = 0, last_begin = 0, last_end = 0;
        bool any = false;
        for_each_word(text, [&](std::size_t begin, std::size_t end, bool) {
            if (!any) {
                first_begin = begin;
                first_end = end;
                any = true;
            }
            last_begin = begin;
            last_end = end;
            return true;
        });
        if (any) {
            first_words.add(text.substr(first_begin, first_end - first_begin));
            last_words.add(text.substr(last_begin, last_end - last_begin));
        }
    }
};

substitute_list::substitute_list(const std::vector<morvantel::substitution>& substitutions, bool own_tags)
{
    auto made = std::make_shared<known>();
    made->own_tags = own_tags;
    if (!own_tags)
        made->copy = substitutions;
    for (const morvantel::substitution& s : own_tags ? substitutions : made->copy)
        made->add(s.substitute, s.tag);
    known_ = std::move(made);
}

substitute_list::substitute_list(const morvantel::substitution_records& substitutions)
{
    auto made = std::make_shared<known>();
    made->own_tags = true;
    // A repeated pair adds nothing to what the list knows but its count.
    substitutions.for_each_record([&](std::string_view substitute, std::string_view tag, bool, bool repeated) {
        if (!repeated)
            made->add(substitute, tag);
        else if (!substitute.empty() && !tag.empty())
            ++made->pairs;
    });
    known_ = std::move(made);
}

bool substitute_list::empty() const noexcept
{
    return known_->tags.empty();
}

std::vector<std::string> substitute_list::operator()(std::string_view substitute) const
{
    const std::vector<std::string_view>* tags = tags_of(substitute);
    return tags == nullptr ? std::vector<std::string>() : std::vector<std::string>(tags->begin(), tags->end());
}

const std::vector<std::string_view>* substitute_list::tags_of(std::string_view substitute) const noexcept
{
    if (substitute.size() >= known_->sizes.size() || !known_->sizes[substitute.size()])
        return nullptr;
    const auto found = known_->tags.find(substitute);
    return found == known_->tags.end() ? nullptr : &found->second;
}

bool substitute_list::own_tags() const noexcept
{
    return known_->own_tags;
}

std::size_t substitute_list::longest_substitute() const noexcept
{
    return known_->longest;
}

std::size_t substitute_list::pair_count() const noexcept
{
    return known_->pairs;
}

bool substitute_list::may_begin_with(std::string_view word) const noexcept
{
    return known_->first_words.contains(word);
}

bool substitute_list::may_end_with(std::string_view word) const noexcept
{
    return known_->last_words.contains(word);
}

bool span_order(const detected_span& a, const detected_span& b) noexcept
{
    if (a.begin != b.begin)
        return a.begin < b.begin;
    return a.end > b.end;
}

const std::vector<detected_span>& in_span_order(const std::vector<detected_span>& spans,
                                                std::vector<detected_span>& copy)
{
    if (std::is_sorted(spans.begin(), spans.end(), span_order))
        return spans;
    copy = spans;
    std::stable_sort(copy.begin(), copy.end(), span_order);
    return copy;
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
    std::stable_sort(sorted.begin(), sorted.end(),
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

namespace
{
    int hex_value(char c) noexcept
    {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    }

    // True when the value holds a percent escape: a value found in the
    // percent-decoded path or query of an address, written encoded there. A
    // whole address (URL) is its own value and keeps the plain tag form.
    bool holds_percent_escape(entity_kind kind, std::string_view value) noexcept
    {
        if (kind == KIND_URL)
            return false;
        for (std::size_t i = value.find('%'); i != std::string_view::npos && i + 2 < value.size();
             i = value.find('%', i + 1))
            if (hex_value(value[i + 1]) >= 0 && hex_value(value[i + 2]) >= 0)
                return true;
        return false;
    }

    // The text percent-encoded for a path or query: every byte but the
    // unreserved ones and those the original left as they were ("keep").
    std::string percent_encode(std::string_view text, std::string_view keep)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string out;
        out.reserve(text.size() * 3);
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            const bool unreserved = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                                    b == '-' || b == '.' || b == '_' || b == '~';
            if (unreserved || (b < 0x80 && b != '%' && keep.find(c) != std::string_view::npos)) {
                out.push_back(c);
            } else {
                out.push_back('%');
                out.push_back(hex[b >> 4]);
                out.push_back(hex[b & 15]);
            }
        }
        return out;
    }

    // The bytes an encoded value writes as they are, besides the unreserved
    // ones: its ASCII punctuation outside escapes, "%" excepted.
    std::string kept_punctuation(std::string_view value)
    {
        std::string keep;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (c == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 && hex_value(value[i + 2]) >= 0) {
                i += 2;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x80 && c != '%' && keep.find(c) == std::string::npos)
                keep.push_back(c);
        }
        return keep;
    }

    // The tag of an encoded value, written percent-encoded where the value
    // stood, its "[[", "]]", "#" and "%" escaped: the percent-encoded tag
    // restores to the encoded value, byte for byte.
    std::string encoded_tag(const dlib::pseudonymizer& p, entity_kind kind, std::string_view value)
    {
        return percent_encode(p.tag(kind, value), ":!");
    }
}

std::string replace_spans_with_tags(const dlib::pseudonymizer& p, std::string_view text,
                                    const std::vector<detected_span>& spans, document_report& report)
{
    std::string out;
    append_spans_with_tags(p, text, spans, report, out);
    return out;
}

written_tag_memo::written_tag_memo(const dlib::pseudonymizer& p, std::size_t max_values) noexcept
    : p_(p), max_values_(std::min<std::size_t>(max_values, UINT32_MAX / 2))
{
}

inline std::size_t written_tag_memo::slot_of(std::uint64_t hash, entity_kind kind, std::string_view value) const noexcept
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == 0)
            return slot;
        const entry& e = entries_[slots_[slot] - 1];
        if (e.hash == hash && e.kind == kind && e.value_size == value.size() &&
            (value.empty() || std::memcmp(e.value, value.data(), value.size()) == 0))
            return slot;
    }
}

void written_tag_memo::grow()
{
    // At most three slots in four are taken, so that a search ends soon.
    std::vector<std::uint32_t> grown(slots_.empty() ? 64 : slots_.size() * 2, 0);
    const std::size_t mask = grown.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t slot = entries_[i].hash & mask;
        while (grown[slot] != 0)
            slot = (slot + 1) & mask;
        grown[slot] = static_cast<std::uint32_t>(i + 1);
    }
    slots_.swap(grown);
}

void written_tag_memo::append_tag(std::string& out, entity_kind kind, std::string_view value)
{
    if (full_ || !dlib::pseudonymizer::tags_are_fixed(kind)) {
        p_.append_tag(out, kind, value);
        return;
    }
    const std::uint64_t hash = dlib::tag_cache_table::hash_of(std::string_view(), value) ^
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(kind)) * 0x9E3779B97F4A7C15ULL;
    std::size_t slot = 0;
    if (!slots_.empty()) {
        slot = slot_of(hash, kind, value);
        if (const std::uint32_t found = slots_[slot]; found != 0) {
            const entry& e = entries_[found - 1];
            out.append(tags_.data() + e.tag_at, e.tag_size);
            return;
        }
    }
    const std::size_t begin = out.size();
    p_.append_tag(out, kind, value);
    const std::size_t tag_size = out.size() - begin;
    if (entries_.size() >= max_values_ || tags_.size() + tag_size > max_tag_bytes) {
        full_ = true;
        return;
    }
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) {
        grow();
        slot = slot_of(hash, kind, value);
    }
    // The tag's bytes first: an entry is only made for bytes kept.
    const std::size_t tag_at = tags_.size();
    tags_.append(out, begin, tag_size);
    entries_.push_back({hash, value.data(), value.size(), tag_at, tag_size, kind});
    slots_[slot] = static_cast<std::uint32_t>(entries_.size());
}

void append_spans_with_tags(const dlib::pseudonymizer& p, std::string_view text,
                            const std::vector<detected_span>& spans, document_report& report, std::string& out,
                            written_tag_memo* memo)
{
    std::vector<dlib::written_tag>* written = report.written_tags;
    const std::uint64_t base = report.written_tags_base;
    replace_each(p, text, spans, report, out,
                        [&p, written, base, memo](entity_kind kind, std::string_view value, std::string& to, std::size_t) {
                            if (holds_percent_escape(kind, value)) {
                                to += encoded_tag(p, kind, value);
                                return;
                            }
                            const std::size_t begin = to.size();
                            if (memo != nullptr)
                                memo->append_tag(to, kind, value);
                            else
                                p.append_tag(to, kind, value);
                            if (written != nullptr && dlib::written_tag::fits(base + begin, base + to.size(), kind))
                                written->push_back({base + begin, base + to.size(), kind});
                        });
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
        for_each_word(substitute, [&words](std::size_t, std::size_t, bool) { return ++words <= substitute_max_words; });
        if (words <= substitute_max_words)
            return true;
        const morvantel::resolver_function alone = [&](std::string_view asked) {
            return asked == substitute ? std::vector<std::string>{tag} : std::vector<std::string>{};
        };
        const std::vector<tag_match> found = find_restorations(p, substitute, alone);
        return found.size() == 1 && found[0].begin == 0 && found[0].end == substitute.size();
    }
}

namespace
{
    // The language the words right before a date tell (date_language_*), or -1.
    int cue_language_before(std::string_view text, std::size_t begin)
    {
        constexpr std::size_t reach = 64;
        std::size_t start = begin > reach ? begin - reach : 0;
        while (start < begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            ++start;
        const decoded_text before(text.substr(start, begin - start), false);
        return date_cue_before(before, before.size());
    }

    // The language of a month name that one language alone spells so, or -1.
    int own_language_of_name(int index)
    {
        int found = -1;
        for (int language = date_language_french; language <= date_language_german; ++language) {
            if (month_name_language(month_name_in_language(index, language)) != language)
                continue;
            if (found >= 0)
                return -1;
            found = language;
        }
        return found;
    }

    // The language the dates of a text tell as a whole, by majority: each
    // date's month name when only one language spells it so, else the cue
    // word before it; -1 when nothing tells or two languages tie.
    int language_of_dates(std::string_view text, const std::vector<detected_span>& spans)
    {
        int votes[date_language_german + 1] = {};
        for (const detected_span& span : spans) {
            if (span.kind != KIND_DATE || span.begin >= span.end || span.end > text.size())
                continue;
            // A name only one language spells tells more than a cue word
            // that several languages share ("del", "am").
            int told = -1;
            dlib::civil_date date;
            dlib::date_layout layout;
            if (parse_date_value(text.substr(span.begin, span.end - span.begin), 0, date, layout) &&
                (layout.form == 3 || layout.form == 4 || layout.form == 5))
                told = own_language_of_name(layout.month_form);
            if (told < 0)
                told = cue_language_before(text, span.begin);
            if (told >= 0)
                ++votes[told];
        }
        int best = -1;
        bool tie = false;
        for (int language = 0; language <= date_language_german; ++language) {
            if (votes[language] == 0)
                continue;
            if (best < 0 || votes[language] > votes[best]) {
                best = language;
                tie = false;
            } else if (votes[language] == votes[best]) {
                tie = true;
            }
        }
        return tie ? -1 : best;
    }
}

std::string replace_spans(const dlib::pseudonymizer& p, std::string_view text,
                          const std::vector<detected_span>& spans, document_report& report,
                          substitute_pairs* pairs)
{
    std::string out;
    append_spans_with_substitutes(p, text, spans, report, out, pairs);
    return out;
}

void append_spans_with_substitutes(const dlib::pseudonymizer& p, std::string_view text,
                                   const std::vector<detected_span>& spans, document_report& report,
                                   std::string& out, substitute_pairs* pairs)
{
    // A shifted month is named in the language the text tells: the words
    // before its date, else the other dates of the text.
    const bool shifts = p.date_mode() == dlib::pseudonymizer::date_shift &&
                        std::any_of(spans.begin(), spans.end(), [](const detected_span& s) { return s.kind == KIND_DATE; });
    const int text_language = shifts ? language_of_dates(text, spans) : -1;
    replace_each(p, text, spans, report, out,
                        [&p, pairs, text, text_language](entity_kind kind, std::string_view value,
                                                         std::string_view written, std::size_t end) {
        std::string tag;
        int language = -1;
        if (kind == KIND_DATE && p.date_mode() == dlib::pseudonymizer::date_shift) {
            language = cue_language_before(text, end - value.size());
            if (language < 0)
                language = text_language;
        }
        if (holds_percent_escape(kind, value)) {
            // The substitute of the decoded value, encoded as the value was;
            // its tag restores to the encoded value.
            std::string unused;
            std::string substitute = percent_encode(
                dlib::substitute_of(p, kind, dlib::percent_decode(value), &unused, language), kept_punctuation(value));
            tag = p.tag(kind, value);
            if (!keeps_word_boundaries(substitute, written, text, end) || !substitute_is_findable(p, substitute, tag))
                return encoded_tag(p, kind, value);
            if (pairs != nullptr)
                pairs->emplace_back(substitute, std::move(tag));
            return substitute;
        }
        std::string substitute = dlib::substitute_of(p, kind, value, &tag, language);
        // A substitute that could not be found again, alone or where it
        // stands (a word character of the text running on into it), would
        // lose its value on restoring: the value gets its tag instead.
        if (!tag.empty() && (!keeps_word_boundaries(substitute, written, text, end) ||
                             !substitute_is_findable(p, substitute, tag)))
            return tag;
        if (pairs != nullptr)
            pairs->emplace_back(substitute, std::move(tag));
        return substitute;
    });
}

std::vector<tag_match> find_tags(const dlib::pseudonymizer& p, std::string_view text,
                                 const std::vector<dlib::written_tag>* written, std::size_t most)
{
    std::vector<tag_match> tags;
    if (written != nullptr)
        tags.reserve(std::min(written->size(), most) + 1);
    dlib::find_marked_regions(p, text, dlib::tag_open, dlib::tag_close, false, nullptr, tags, written, most);
    return tags;
}

std::size_t count_tags(const dlib::pseudonymizer& p, std::string_view text,
                       const std::vector<dlib::written_tag>* written, std::size_t most)
{
    return dlib::count_marked_regions(p, text, dlib::tag_open, dlib::tag_close, false, written, most);
}

std::vector<detected_span> merge_existing_tag_spans(const dlib::pseudonymizer& p, std::string_view text,
                                                    std::vector<detected_span> spans)
{
    if (text.size() < 2 || text.find("[[") == std::string_view::npos)
        return spans;
    const std::vector<tag_match> tags = find_tags(p, text);
    if (tags.empty())
        return spans;
    std::vector<detected_span> sorted(std::move(spans));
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
// a side where the run ends on a word character is always a word boundary of the
// text (words are maximal runs of word characters), and a side where it ends on
// punctuation needs none, because the substitute itself begins or ends there.
// For each run the wider forms are asked first, so the longest known one wins.
namespace
{
    // The questions of the search for one first word: the starts before it
    // and, for each last word tried, the ends after that word; the answers
    // found, the counts and the memo of restored tags.
    class restoration_search
    {
    public:
        restoration_search(const dlib::pseudonymizer& p, std::string_view text,
                           const morvantel::resolver_function& resolver, restore_counts* counts)
            : p_(p), text_(text), resolver_(resolver), list_(resolver.target<substitute_list>()), counts_(counts)
        {
        }

        const substitute_list* list() const noexcept { return list_; }

        // Matches that overlap one of these (sorted by begin) are not
        // listed; the search still takes them, so the others are the same.
        void leave_out(const std::vector<tag_match>* tags) noexcept { besides_ = tags; }
        // The search may stop once more than most are listed.
        void stop_after(std::size_t most) noexcept { most_ = most; }
        bool full() const noexcept { return listed_ > most_; }
        // The matches are counted without being kept in found.
        void count_only() noexcept { keep_ = false; }
        std::size_t listed() const noexcept { return listed_; }

        // Edge characters directly before the word at first, not inside an
        // earlier match (none may begin before last_end): the starts to
        // try, the widest first.
        void set_first_word(std::size_t first, std::size_t last_end) noexcept
        {
            start_count_ = 0;
            for (std::size_t at = first; start_count_ < substitute_max_edge_characters && at > last_end;) {
                std::size_t before = 0;
                if (class_before(text_, at, &before) != character_class::edge || before < last_end)
                    break;
                starts_[start_count_++] = at = before;
            }
            std::reverse(starts_, starts_ + start_count_);
            starts_[start_count_++] = first;
        }

        // Tries the runs from the first word to the word that ends at
        // word_end, the widest forms first; the end of the run found, or
        // npos.
        std::size_t try_last_word(std::size_t word_end)
        {
            std::size_t ends[substitute_max_edge_characters + 1];
            std::size_t end_count = 0;
            ends[end_count++] = word_end;
            for (std::size_t at = word_end; end_count <= substitute_max_edge_characters && at < text_.size();) {
                if (next_class(text_, at) != character_class::edge)
                    break;
                ends[end_count++] = at;
            }
            for (std::size_t a = 0; a < start_count_; ++a)
                for (std::size_t b = end_count; b-- > 0;)
                    if (try_range(starts_[a], ends[b]))
                        return ends[b];
            return std::string_view::npos;
        }

        std::vector<tag_match> found;

    private:
        // True when the resolver knows the range as the substitute of a tag
        // that restores under this key.
        bool try_range(std::size_t s, std::size_t g)
        {
            const std::string_view asked = text_.substr(s, g - s);
            if (list_ == nullptr)
                return try_tags(s, g, resolver_(asked));
            const std::vector<std::string_view>* tags = list_->tags_of(asked);
            return tags != nullptr && try_tags(s, g, *tags);
        }

        // The kind a tag's name tells, for a tag known to restore.
        static entity_kind named_kind(std::string_view tag) noexcept
        {
            const std::size_t colon = tag.find(':');
            if (colon == std::string_view::npos)
                return KIND_NONE;
            const std::string_view name = tag.substr(2, colon - 2);
            for (const entity_kind k : all_entity_kinds())
                if (entity_kind_name(k) == name)
                    return k;
            return KIND_NONE;
        }

        template <typename Text>
        bool try_tags(std::size_t s, std::size_t g, const std::vector<Text>& list)
        {
            for (const Text& text : list) {
                const std::string_view tag = text;
                entity_kind kind = KIND_NONE;
                std::string value;
                const bool framed =
                    tag.size() > 8 && tag.compare(0, 2, "[[") == 0 && tag.compare(tag.size() - 2, 2, "]]") == 0;
                if (framed && list_ != nullptr && list_->own_tags()) {
                    kind = named_kind(tag);
                    if (kind != KIND_NONE) {
                        list_match(s, g, kind, std::string());
                        if (counts_ != nullptr)
                            ++counts_->restored;
                        return true;
                    }
                }
                if (framed && memo_.restore(p_, tag.substr(2, tag.size() - 4), kind, value)) {
                    list_match(s, g, kind, std::move(value));
                    if (counts_ != nullptr)
                        ++counts_->restored;
                    return true;
                }
                if (counts_ != nullptr)
                    ++counts_->rejected;
            }
            return false;
        }

        // Matches come in text order, not overlapping, so their ends grow:
        // the tags that begin before a match's end are a growing prefix of
        // besides_, and the match overlaps one of them exactly when the
        // furthest end of that prefix passes its begin.
        void list_match(std::size_t s, std::size_t g, entity_kind kind, std::string value)
        {
            if (besides_ != nullptr) {
                for (; next_tag_ < besides_->size() && (*besides_)[next_tag_].begin < g; ++next_tag_)
                    tags_reach_ = std::max<std::uint64_t>(tags_reach_, (*besides_)[next_tag_].end);
                if (tags_reach_ > s)
                    return;
            }
            ++listed_;
            if (keep_)
                found.push_back({s, g, kind, std::move(value)});
        }

        const dlib::pseudonymizer& p_;
        std::string_view text_;
        const morvantel::resolver_function& resolver_;
        const substitute_list* list_;
        restore_counts* counts_;
        dlib::region_memo memo_;
        const std::vector<tag_match>* besides_ = nullptr;
        std::size_t next_tag_ = 0;
        std::uint64_t tags_reach_ = 0;
        std::size_t most_ = static_cast<std::size_t>(-1);
        std::size_t listed_ = 0;
        bool keep_ = true;
        std::size_t starts_[substitute_max_edge_characters + 1];
        std::size_t start_count_ = 0;
    };

    // The search with any resolver: every run is asked.
    void search_all_runs(restoration_search& search, std::string_view text)
    {
        // Words, each with the blank-separated piece it stands in, and the last
        // word of each piece.
        std::vector<word_run> words;
        std::vector<std::size_t> piece_of_word;
        std::vector<std::size_t> last_word_of_piece;
        for_each_word(text, [&](std::size_t begin, std::size_t end, bool blank_before) {
            if (words.empty() || blank_before)
                last_word_of_piece.push_back(words.size());
            else
                last_word_of_piece.back() = words.size();
            piece_of_word.push_back(last_word_of_piece.size() - 1);
            words.push_back({begin, end});
            return true;
        });

        std::size_t last_end = 0;  // no match may begin before it
        std::vector<std::size_t> lasts;  // the last words of the runs tried from word i
        std::size_t i = 0;
        while (i < words.size()) {
            search.set_first_word(words[i].begin, last_end);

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
                const std::size_t g = search.try_last_word(words[lasts[k]].end);
                if (g != std::string_view::npos) {
                    matched = true;
                    last_end = g;
                    i += lasts[k] - i + 1;
                }
            }
            if (search.full())
                return;
            if (!matched)
                ++i;
            // A match that took punctuation up to the next word's bytes cannot
            // end inside a word, so the next run starts on a whole word.
            while (matched && i < words.size() && words[i].begin < last_end)
                ++i;
        }
    }

    // The same search with a list of substitutes, which gives the same
    // answers with far fewer questions: a run is asked only when its first
    // word begins a substitute, its last word ends one and it is no longer
    // than the longest substitute. The words are read once into a window
    // that reaches that far past the word under test, so memory does not
    // grow with the text.
    void search_listed_runs(restoration_search& search, std::string_view text, const substitute_list& list)
    {
        struct window_word
        {
            std::size_t begin;
            std::size_t end;
            std::size_t piece;     // the running number of its blank-separated piece
            signed char ends = -1; // whether a substitute ends with it, once asked
        };
        const std::size_t longest_bytes = list.longest_substitute();
        word_reader reader(text);
        std::vector<window_word> window;  // words from index base on
        std::size_t window_start = 0;     // the first word of the window still used
        std::size_t base = 0;             // the index of window[0]
        bool done = false;
        std::size_t pieces = 0;
        auto read_one = [&]() {
            std::size_t begin = 0, end = 0;
            bool blank_before = false;
            if (!reader.next(begin, end, blank_before)) {
                done = true;
                return;
            }
            if (window_start == window.size()) {
                base += window.size();
                window.clear();
                window_start = 0;
            } else if (window_start > 4096 && 2 * window_start > window.size()) {
                window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(window_start));
                base += window_start;
                window_start = 0;
            }
            if (base + window.size() == 0 || blank_before)
                ++pieces;
            window.push_back({begin, end, pieces - 1});
        };
        auto at = [&](std::size_t index) -> window_word& { return window[index - base]; };
        auto word_text = [&](const window_word& w) { return text.substr(w.begin, w.end - w.begin); };
        auto count = [&]() { return base + window.size(); };  // words read so far

        std::size_t last_end = 0;
        std::vector<std::size_t> lasts;
        std::size_t i = 0;
        for (;;) {
            while (!done && count() <= i)
                read_one();
            if (i >= count())
                return;
            window_start = i - base;
            if (!list.may_begin_with(word_text(at(i)))) {
                ++i;
                continue;
            }
            search.set_first_word(at(i).begin, last_end);
            // Every word a run from word i may end with, the thirteenth word
            // after it, and the word after the last of them (which tells
            // whether that one ends its piece).
            const std::size_t first = at(i).begin;
            while (!done && (count() < i + substitute_max_words + 1 || at(count() - 1).end - first <= longest_bytes))
                read_one();
            // Pieces whose last word is known: every piece but the last read
            // one, and that one too at the end of the text.
            auto known_last_of_piece = [&](std::size_t piece, std::size_t& last) {
                const std::size_t known = done ? pieces : pieces - 1;
                if (piece >= known)
                    return false;
                // Pieces follow each other in the window: the last word of
                // this one stands before the first word of a later one.
                const auto later = std::upper_bound(
                    window.begin() + static_cast<std::ptrdiff_t>(window_start), window.end(), piece,
                    [](std::size_t value, const window_word& w) { return value < w.piece; });
                last = base + static_cast<std::size_t>(later - window.begin()) - 1;
                return true;
            };
            const std::size_t longest = std::min(substitute_max_words, count() - i);
            lasts.clear();
            const std::size_t own_piece = at(i).piece;
            for (std::size_t piece = own_piece + substitute_max_pieces; piece-- > own_piece;) {
                std::size_t last = 0;
                if (piece >= pieces)
                    continue;  // no such piece: the text ends before it
                if (!known_last_of_piece(piece, last))
                    continue;  // it ends past the window: longer than any substitute
                if (last < i + longest)
                    break;
                lasts.push_back(last);
            }
            for (std::size_t n = longest; n >= 1; --n)
                lasts.push_back(i + n - 1);

            bool matched = false;
            for (std::size_t k = 0; k < lasts.size() && !matched; ++k) {
                window_word& last = at(lasts[k]);
                if (last.end - first > longest_bytes)
                    continue;
                if (last.ends < 0)
                    last.ends = list.may_end_with(word_text(last)) ? 1 : 0;
                if (last.ends == 0)
                    continue;
                const std::size_t g = search.try_last_word(last.end);
                if (g != std::string_view::npos) {
                    matched = true;
                    last_end = g;
                    i = lasts[k] + 1;
                }
            }
            if (search.full())
                return;
            if (!matched) {
                ++i;
                continue;
            }
            while (true) {
                while (!done && count() <= i)
                    read_one();
                if (i >= count() || at(i).begin >= last_end)
                    break;
                ++i;
            }
        }
    }
}

std::vector<tag_match> find_restorations(const dlib::pseudonymizer& p, std::string_view text,
                                         const morvantel::resolver_function& resolver, restore_counts* counts)
{
    return find_restorations_besides(p, text, resolver, nullptr, static_cast<std::size_t>(-1), counts);
}

std::vector<tag_match> find_restorations_besides(const dlib::pseudonymizer& p, std::string_view text,
                                                 const morvantel::resolver_function& resolver,
                                                 const std::vector<tag_match>* tags, std::size_t most,
                                                 restore_counts* counts)
{
    if (!resolver || text.empty())
        return {};
    restoration_search search(p, text, resolver, counts);
    search.leave_out(tags);
    search.stop_after(most);
    if (search.list() != nullptr && search.list()->own_tags()) {
        // The pairs a protection just wrote: about one match for each, so
        // the list is made at about its size rather than grown to twice it.
        search.found.reserve(std::min(most, search.list()->pair_count()) + 1);
    }
    if (search.list() != nullptr)
        search_listed_runs(search, text, *search.list());
    else
        search_all_runs(search, text);
    return std::move(search.found);
}

std::size_t count_restorations_besides(const dlib::pseudonymizer& p, std::string_view text,
                                       const morvantel::resolver_function& resolver,
                                       const std::vector<tag_match>* tags, std::size_t most)
{
    if (!resolver || text.empty())
        return 0;
    restoration_search search(p, text, resolver, nullptr);
    search.leave_out(tags);
    search.stop_after(most);
    search.count_only();
    if (search.list() != nullptr)
        search_listed_runs(search, text, *search.list());
    else
        search_all_runs(search, text);
    return search.listed();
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
                                                             std::vector<detected_span> spans)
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
