/*
 * Answers questions about code-point positions with bounded reads of the decoded text, and finds
 * cue words in the stretch just before a position. For a cue search the window is cut out, folded
 * to bytes, and scanned for each cue with a check of the neighbouring bytes. Windows of up to 256
 * code points go through a small per-thread memo shared by has_cue_before and
 * folded_window_before, which also keeps a bitmap that lets a cue be skipped without a search.
 * Longer windows are encoded as UTF-8 and folded afresh on each call. The latin_folds table is
 * filled at start-up by running the same fold, so the two agree.
 */
#include "engine/detect/frame/decoded_text_positions.h"

#include "engine/interface/text_case.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

bool opens_field(std::uint32_t c) noexcept
{
    switch (c) {
        case '.': case '\n': case '\v': case '\f': case '\r': case '!': case '"': case '(': case '-':
        case ':': case '?': case 0x201C: case 0x2022: case 0x2028: case 0x2029: case 0xAB:
            return true;
        default:
            return false;
    }
}

bool is_joiner(std::uint32_t c) noexcept
{
    return c == 0x27 || c == 0x2D || c == 0x2BC || c == 0x2010 || c == 0x2011 || c == 0x2019;
}

// A byte that continues a word in folded text: a small ASCII letter or any
// byte of a multi-byte sequence.
constexpr bool continues_word(unsigned char b) noexcept { return (b >= 'a' && b <= 'z') || b >= 0x80; }

}  // namespace

std::uint32_t char_at(const decoded_text& text, std::size_t index) noexcept
{
    return index < text.size() ? text.code_points[index] : 0;
}

std::uint32_t char_before(const decoded_text& text, std::size_t index) noexcept
{
    return index > 0 && index <= text.size() ? text.code_points[index - 1] : 0;
}

std::size_t letter_run_end(const decoded_text& text, std::size_t index) noexcept
{
    while (index < text.size() && is_letter(text.code_points[index]))
        ++index;
    return index;
}

std::size_t letter_run_start(const decoded_text& text, std::size_t index) noexcept
{
    index = std::min(index, text.size());
    while (index > 0 && is_letter(text.code_points[index - 1]))
        --index;
    return index;
}

bool is_boundary_at(const decoded_text& text, std::size_t index) noexcept
{
    if (index >= text.size())
        return true;
    const std::uint32_t c = text.code_points[index];
    return !is_letter(c) && !is_ascii_digit(c);
}

bool at_field_start(const decoded_text& text, std::size_t index) noexcept
{
    std::size_t i = index < text.size() ? index : text.size();
    // The first code point that is not a blank decides. For the b in "a.  b" the walk passes two
    // spaces, meets the full stop and answers true; in "a  b" it meets the letter a and answers
    // false.
    while (i > 0) {
        const std::uint32_t c = text.code_points[i - 1];
        if (c == 0x20 || c == '\t' || c == 0xA0) {
            --i;
            continue;
        }
        return opens_field(c);
    }
    return true;
}

std::string_view utf8_view(const decoded_text& text, std::string_view utf8, std::size_t first,
                           std::size_t end) noexcept
{
    if (text.offsets.empty())
        return {};
    // The last entry of offsets serves only as an end: a range may reach it but not start there.
    // The check for an empty table comes first because size() - 1 would wrap.
    const std::size_t last = text.offsets.size() - 1;
    if (end > last)
        end = last;
    if (first >= end)
        return {};
    const std::uint64_t from = text.offsets[first];
    std::uint64_t to = text.offsets[end];
    // A text that does not match the decoding is cut to its own length.
    if (to > utf8.size())
        to = utf8.size();
    // After the cut, from can still lie beyond the end of utf8. substr would throw for such a
    // start, which a noexcept function must not let happen.
    if (from >= to)
        return {};
    return utf8.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

std::string utf8_range(const decoded_text& text, std::string_view utf8, std::size_t first, std::size_t end)
{
    return std::string(utf8_view(text, utf8, first, end));
}

std::string ascii_range(const decoded_text& text, std::size_t first, std::size_t end)
{
    if (end > text.size())
        end = text.size();
    std::string out;
    if (first >= end)
        return out;
    out.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
        const std::uint32_t c = text.code_points[i];
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

bool matches_ascii_at(const decoded_text& text, std::size_t index, std::string_view word) noexcept
{
    for (std::size_t k = 0; k < word.size(); ++k) {
        // k is compared with what is left after index, because index + k could wrap for a very
        // large index.
        if (index >= text.size() || k >= text.size() - index)
            return false;
        // Only the text side is lowered, so word has to be given in small letters.
        if (lower_code_point(text.code_points[index + k]) != static_cast<unsigned char>(word[k]))
            return false;
    }
    return true;
}

bool split_words(const decoded_text& text, std::size_t first, std::size_t end, std::vector<word_range>& words)
{
    words.clear();
    if (end > text.size())
        end = text.size();
    if (first >= end)
        return false;
    std::size_t start = first;
    // Each round takes one word and the single space after it. "ab cd" gives [0, 2) and [3, 5) and
    // true. "ab  cd" gives [0, 2), then the next round starts on the second space, finds no letter
    // and returns false. A space at the very end is refused too.
    for (;;) {
        std::size_t i = start;
        while (i < end) {
            const std::uint32_t c = text.code_points[i];
            if (is_letter(c)) {
                ++i;
                continue;
            }
            // A joiner counts only with a letter on both sides within the range, so a word neither
            // starts nor ends with one, and two in a row end the word.
            if (is_joiner(c) && i > start && i + 1 < end && is_letter(text.code_points[i + 1])) {
                ++i;
                continue;
            }
            break;
        }
        if (i == start)
            return false;
        words.push_back({start, i});
        if (i == end)
            return true;
        if (text.code_points[i] != 0x20 || i + 1 >= end)
            return false;
        start = i + 1;
    }
}

namespace
{

// Which pairs of adjacent bytes a folded window holds, hashed into 4,096
// bits: a cue whose first two bytes are not there cannot be found in it.
struct byte_pairs
{
    std::uint64_t bits[64] = {};

    static std::size_t slot(unsigned char a, unsigned char b) noexcept
    {
        // Two different pairs can share a slot, so a set bit means "perhaps" and a clear bit means
        // "surely not". For 'a', 'b': 97 * 31 + 98 = 3105, which is bit 33 of word 48.
        return (static_cast<std::size_t>(a) * 31 + b) & 4095;
    }
    void add(std::string_view folded) noexcept
    {
        for (std::size_t k = 0; k + 1 < folded.size(); ++k) {
            const std::size_t s = slot(static_cast<unsigned char>(folded[k]), static_cast<unsigned char>(folded[k + 1]));
            bits[s >> 6] |= std::uint64_t{1} << (s & 63);
        }
    }
    bool may_hold(std::string_view cue) const noexcept
    {
        // A cue of one byte has no pair to look up and must go on to the full search.
        if (cue.size() < 2)
            return true;
        const std::size_t s = slot(static_cast<unsigned char>(cue[0]), static_cast<unsigned char>(cue[1]));
        return (bits[s >> 6] >> (s & 63) & 1) != 0;
    }
};

bool has_cue_in_folded(const std::string& folded, cue_list cues, const byte_pairs* pairs)
{
    for (std::string_view cue : cues) {
        const bool prefix = !cue.empty() && cue.back() == '*';
        if (prefix)
            cue.remove_suffix(1);
        // A cue of '*' alone is empty by now. It has to be skipped, since find reports an empty
        // string at position 0 and the cue would match nearly anything.
        if (cue.empty() || cue.size() > folded.size())
            continue;
        // The test comes after the '*' is removed, because the star is not part of the folded text
        // and would spoil the pair of a cue such as "a*".
        if (pairs != nullptr && !pairs->may_hold(cue))
            continue;
        // A hit refused at its edges does not end the search. For "tel" in "hotel tel" the hit at
        // 2 follows an 'o' and is refused, then the one at 6 follows a space and counts.
        for (std::size_t at = folded.find(cue); at != std::string::npos; at = folded.find(cue, at + 1)) {
            if (at > 0 && continues_word(static_cast<unsigned char>(folded[at - 1])))
                continue;
            const std::size_t after = at + cue.size();
            if (!prefix && after < folded.size()) {
                const auto b = static_cast<unsigned char>(folded[after]);
                if (continues_word(b) || (b >= '0' && b <= '9'))
                    continue;
            }
            return true;
        }
    }
    return false;
}

}

bool has_cue_in_folded(const std::string& folded, cue_list cues)
{
    return has_cue_in_folded(folded, cues, nullptr);
}

namespace
{

// The folded forms of the last windows asked on this thread, by their code
// points: the recognizers ask several cue lists at one place, and the
// fold is the costly part. An entry serves only a window of the same code
// points, whatever text it comes from.
struct folded_window_memo
{
    static constexpr std::size_t slots = 4;
    static constexpr std::size_t max_code_points = 256;
    struct entry
    {
        // The key is a copy of the code points, not a pointer into a text, so an entry stays
        // usable after that text is changed or destroyed.
        std::vector<std::uint32_t> code_points;
        std::string folded;
        byte_pairs pairs;
        bool used = false;
    };
    entry entries[slots];
    std::size_t next = 0;

    // The reference returned points into the ring and is overwritten once its slot is reused, for
    // a newly folded window at the fourth miss after it.
    const entry& folded(const std::uint32_t* first, std::size_t count)
    {
        for (entry& e : entries)
            if (e.used && e.code_points.size() == count &&
                std::equal(first, first + count, e.code_points.begin()))
                return e;
        entry& e = entries[next];
        next = (next + 1) % slots;
        e.code_points.assign(first, first + count);
        fold_code_points(first, count, e.folded);
        // add only sets bits, so the pairs of the window held here before must be cleared first.
        e.pairs = byte_pairs();
        e.pairs.add(e.folded);
        e.used = true;
        return e;
    }
};

}

void fold_code_points(const std::uint32_t* first, std::size_t count, std::string& folded)
{
    folded.clear();
    if (std::all_of(first, first + count, [](std::uint32_t c) { return c < 0x80; })) {
        // ASCII folds to its small letters with each run of blanks one
        // space, none first or last: fold_text's answer, without the copy.
        folded.resize(count);
        char* const out = folded.data();
        std::size_t length = 0;
        bool blank = false;
        // At most one byte is written per code point, so the count bytes reserved above suffice. "
        // Tel \t No " becomes "tel no": leading blanks are skipped while length is 0, the run in
        // the middle writes one space, and the space written for the last blank is taken off after
        // the loop.
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t c = first[i];
            if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) {
                if (!blank && length > 0)
                    out[length++] = ' ';
                blank = true;
                continue;
            }
            blank = false;
            out[length++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        if (length > 0 && out[length - 1] == ' ')
            --length;
        folded.resize(length);
        return;
    }
    fold_code_points_into(first, count, folded);
}

namespace
{

std::array<latin_fold, 0x180 - 0x80> read_latin_folds()
{
    std::array<latin_fold, 0x180 - 0x80> folds{};
    std::string once;
    std::string twice;
    for (std::uint32_t c = 0x80; c < 0x180; ++c) {
        // Between two letters; a space there is a blank when the code point
        // twice over folds to one space too, where a code point folding to
        // a space would give two.
        const std::uint32_t one[] = {'a', c, 'b'};
        fold_code_points(one, std::size(one), once);
        latin_fold& f = folds[c - 0x80];
        // Between the two letters this leaves zero to two bytes, which is what latin_fold::bytes
        // can hold. Any other result stays unread.
        if (once.size() < 2 || once.size() > 4 || once.front() != 'a' || once.back() != 'b')
            continue;  // unread
        const std::string_view middle = std::string_view(once).substr(1, once.size() - 2);
        if (middle == " ") {
            const std::uint32_t two[] = {'a', c, c, 'b'};
            fold_code_points(two, std::size(two), twice);
            if (twice == "a b") {
                f.how = latin_fold::kind::blank;
                continue;
            }
        }
        // This case must come before the letters test, because all_of is true for an empty range
        // and would report letters of length 0.
        if (middle.empty()) {
            f.how = latin_fold::kind::dropped;
            continue;
        }
        f.how = std::all_of(middle.begin(), middle.end(), [](char b) { return b >= 'a' && b <= 'z'; })
                    ? latin_fold::kind::letters
                    : latin_fold::kind::other;
        f.length = static_cast<std::uint8_t>(middle.size());
        for (std::size_t k = 0; k < middle.size(); ++k)
            f.bytes[k] = middle[k];
    }
    return folds;
}

}

// Filled during dynamic initialization. Until then the entries are zero, which reads as unread, so
// an initializer elsewhere that runs earlier finds no folds here.
const std::array<latin_fold, 0x180 - 0x80> latin_folds = read_latin_folds();

namespace
{
folded_window_memo& thread_folded_windows()
{
    // One memo per thread needs no lock, and keeps a reference handed out on one thread from being
    // overwritten by another.
    thread_local folded_window_memo memo;
    return memo;
}
}

bool has_cue_before(const decoded_text& text, std::size_t index, cue_list cues, std::size_t window)
{
    if (index > text.size())
        index = text.size();
    // The subtraction is made only when it cannot wrap: index 30 with window 24 starts at 6, index
    // 10 with window 24 starts at 0.
    const std::size_t from = window < index ? index - window : 0;
    // Longer windows bypass the memo, which bounds the code points it stores and compares and
    // keeps them from displacing the short ones.
    if (index - from <= folded_window_memo::max_code_points) {
        const folded_window_memo::entry& e =
            thread_folded_windows().folded(text.code_points.data() + from, index - from);
        return has_cue_in_folded(e.folded, cues, &e.pairs);
    }
    std::string raw;
    for (std::size_t i = from; i < index; ++i)
        append_utf8(raw, text.code_points[i]);
    return has_cue_in_folded(fold_text(raw), cues);
}

const std::string& folded_window_before(const decoded_text& text, std::size_t index, std::size_t window)
{
    if (index > text.size())
        index = text.size();
    const std::size_t from = window < index ? index - window : 0;
    if (index - from <= folded_window_memo::max_code_points)
        return thread_folded_windows().folded(text.code_points.data() + from, index - from).folded;
    // Static to the thread because the function returns a reference, which a local string could
    // not outlive.
    thread_local std::string long_window;
    std::string raw;
    for (std::size_t i = from; i < index; ++i)
        append_utf8(raw, text.code_points[i]);
    long_window = fold_text(raw);
    return long_window;
}
