// Finding tags in a text and putting their values back. Regions between two
// opening and two closing square brackets, or their percent-encoded form
// "%5B%5B" ... "%5D%5D" inside addresses, are read as tags; what restores
// under this key is replaced or reported, everything else stays as it is.
#pragma once

#include "engine/interface/entity_kind.h"

#include <cstdint>
#include <limits>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dlib
{
    class pseudonymizer;

    struct restore_counts
    {
        std::uint64_t restored = 0;  // tags put back
        std::uint64_t rejected = 0;  // regions shaped like tags that did not restore
    };

    struct tag_match
    {
        std::uint64_t begin = 0;  // byte offset of the opening marker
        std::uint64_t end = 0;    // byte offset just after the closing marker
        entity_kind kind = KIND_NONE;
        std::string value;
    };

    // A tag the caller wrote itself into the text it then walks: its byte
    // places and kind. The tag was built and checked to restore, so the walk
    // lists a region that is exactly this tag without deciphering it again
    // (its match then has an empty value). In 8 bytes, as a long text lists
    // one a value: a tag that begins past 1 TiB, is 64 KiB long or more or
    // has a kind past 127 is not listed (fits), and the walk deciphers it as
    // any other.
    class written_tag
    {
    public:
        static constexpr std::uint64_t max_begin = (std::uint64_t{1} << 40) - 1;
        static constexpr std::uint64_t max_length = (std::uint64_t{1} << 16) - 1;

        written_tag() noexcept = default;
        // For places and a kind that fit.
        written_tag(std::uint64_t begin_at, std::uint64_t end_at, entity_kind tag_kind) noexcept
            : bits_(begin_at << 24 | (end_at - begin_at) << 8 | static_cast<std::uint64_t>(tag_kind))
        {
        }
        static bool fits(std::uint64_t begin_at, std::uint64_t end_at, entity_kind tag_kind) noexcept
        {
            return begin_at <= end_at && end_at <= max_begin && end_at - begin_at <= max_length &&
                   tag_kind >= 0 && tag_kind <= 127;
        }
        std::uint64_t begin() const noexcept { return bits_ >> 24; }
        std::uint64_t length() const noexcept { return static_cast<std::uint16_t>(bits_ >> 8); }
        std::uint64_t end() const noexcept { return begin() + length(); }
        entity_kind kind() const noexcept { return static_cast<std::uint8_t>(bits_); }

    private:
        std::uint64_t bits_ = 0;  // the kind, the length from bit 8, the begin from bit 24
    };
    static_assert(sizeof(written_tag) == 8);

    // The tags the plain walk of a restore read in a text, kept so that a
    // later list of the same text's tags (the "restored" list of the same
    // call) neither walks it nor deciphers its regions again. text is the
    // text the list is wanted for; the restore fills tags, and sets read,
    // only when the text it walks is exactly that one.
    struct tag_reading
    {
        std::string_view text;
        bool read = false;
        std::vector<tag_match> tags;
    };

    // Markers of the two walks.
    inline constexpr std::string_view tag_open = "[[";
    inline constexpr std::string_view tag_close = "]]";
    inline constexpr std::string_view percent_tag_open = "%5B%5B";
    inline constexpr std::string_view percent_tag_close = "%5D%5D";

    // True when the plain walk, come to pos in text (pos at most the tag's
    // begin), reaches the written tag next and lists it without reading its
    // body: the tag lies in the text between its markers, nothing from pos
    // to it can open a region (no first byte of the opening marker) and its
    // body holds no byte of either marker. The walk would then find its
    // opening marker first, its own closing marker as the first one after
    // that, no opening marker in between, and list it.
    bool is_next_written_region(std::string_view text, std::size_t pos, const written_tag& tag) noexcept;

    // The answers of restore_body for the regions of one walk: a text
    // repeats its values, and each answer costs a decipherment. The answer
    // depends on the region alone, so a repeated region reuses it. Limits on
    // what one walk keeps: a number of regions, and the bytes of the long
    // ones (a long identifier costs far more to decipher than to keep). The
    // restored values are originals: they go wiped.
    class region_memo
    {
    public:
        region_memo() = default;
        region_memo(const region_memo&) = delete;
        region_memo& operator=(const region_memo&) = delete;
        ~region_memo();

        // The same answer as p.restore_body(region, kind, value).
        bool restore(const pseudonymizer& p, std::string_view region, entity_kind& kind, std::string& value);

    private:
        static constexpr std::size_t max_entries = 1 << 16;
        static constexpr std::size_t max_key_bytes = 256;
        static constexpr std::size_t max_long_key_bytes = 1 << 20;

        struct answer
        {
            bool ok = false;
            entity_kind kind = KIND_NONE;
            std::string value;
        };

        struct region_hash
        {
            using is_transparent = void;
            std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
        };

        std::unordered_map<std::string, answer, region_hash, std::equal_to<>> answers_;
        std::size_t long_key_bytes_ = 0;  // of the kept regions longer than max_key_bytes
    };

    // Appends one tag_match per region that restores, in text order. In
    // percent mode the letters B and D of the markers match either case and
    // the region is percent-decoded before it is read.
    // written, when given, lists tags of the text by begin (see written_tag).
    // The walk stops once it has appended more than most matches (counts
    // then cover the regions walked so far).
    void find_marked_regions(const pseudonymizer& p, std::string_view text, std::string_view open,
                             std::string_view close, bool percent, restore_counts* counts,
                             std::vector<tag_match>& matches, const std::vector<written_tag>* written = nullptr,
                             std::size_t most = static_cast<std::size_t>(-1));

    // The number of matches find_marked_regions appends with the same
    // arguments, counted without listing them: at most most + 1.
    std::size_t count_marked_regions(const pseudonymizer& p, std::string_view text, std::string_view open,
                                     std::string_view close, bool percent,
                                     const std::vector<written_tag>* written = nullptr,
                                     std::size_t most = static_cast<std::size_t>(-1));

    // The same walk, appending to out the text before each restored region
    // and then its value; returns the position after the last restored
    // region, from which the caller appends the rest of the text. found,
    // when given, also receives the matches find_marked_regions lists.
    std::size_t scan_tags_for_restore(const pseudonymizer& p, std::string_view text, std::string_view open,
                                      std::string_view close, bool percent, restore_counts* counts,
                                      std::string& out, std::vector<tag_match>* found = nullptr);

    // The text with every restorable tag, plain or percent-encoded, replaced
    // by its value. found, when given, receives the plain tags of text as
    // find_marked_regions lists them.
    std::string restore_tags_in_text(const pseudonymizer& p, std::string_view text, restore_counts* counts = nullptr,
                                     std::vector<tag_match>* found = nullptr);

    // The text with every restorable percent-encoded tag replaced by its
    // value (written as plain bytes); a text without "%" comes back as it is.
    std::string restore_percent_encoded_tags(const pseudonymizer& p, std::string_view text,
                                             restore_counts* counts = nullptr);

    // "%" and two hexadecimal digits give one byte; every other byte is copied.
    std::string percent_decode(std::string_view text);
}
