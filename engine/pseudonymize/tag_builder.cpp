#include "engine/pseudonymize/tag_builder.h"

#include "engine/interface/text_utilities.h"
#include "engine/pseudonymize/crockford.h"
#include "engine/pseudonymize/crypto/hmac_sha256.h"
#include "engine/pseudonymize/crypto/secure_random.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "engine/pseudonymize/network_address.h"
#include "engine/pseudonymize/numerals.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/substitutes.h"
#include "engine/pseudonymize/tag_format.h"

namespace dlib
{
    unencodable_value_error::unencodable_value_error()
        : crypto_error("pseudonymizer::tag(): the value cannot be encoded")
    {
    }

    unencodable_value_error::~unencodable_value_error() noexcept = default;

    namespace
    {
        bool is_attribute_kind(entity_kind kind) noexcept
        {
            return kind == KIND_TITLE || kind == KIND_GENDER || kind == KIND_NATIONALITY;
        }

        // A tag that a restore reads as one: more than its frame, with "]]"
        // only at its end and "[[" only at its start.
        bool is_single_tag(std::string_view tag) noexcept
        {
            return tag.size() > 3 && tag.find("]]") == tag.size() - 2 && tag.find("[[", 1) == std::string_view::npos;
        }

        std::string assemble_tag(entity_kind kind, std::string_view body, std::string_view check)
        {
            const std::string& name = entity_kind_name(kind);
            std::string tag;
            tag.reserve(name.size() + body.size() + check.size() + 6);
            tag.append("[[").append(name).push_back(':');
            tag.append(body).push_back('#');
            tag.append(check).append("]]");
            return tag;
        }

        // The luhn option of an identifier: 8 digits or more, no letter, and
        // the digits in order pass the Luhn test.
        bool identifier_luhn_option(std::string_view value)
        {
            std::string digits;
            for (const char c : value) {
                if (c >= '0' && c <= '9') digits.push_back(c);
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
            }
            return digits.size() >= 8 && passes_luhn(digits);
        }
    }

    std::string pseudonymizer::check_characters(entity_kind kind, std::string_view value,
                                                std::string_view nonce) const
    {
        const std::string& name = entity_kind_name(kind);
        unsigned char mac[32];
        if (nonce.empty())
            hmac_sha256_of_parts(check_mac_, {name, ":", value}, mac);
        else
            hmac_sha256_of_parts(check_mac_, {name, ":", nonce, ":", value}, mac);
        const unsigned v = static_cast<unsigned>(mac[0]) * 128u + (static_cast<unsigned>(mac[1]) >> 1);
        secure_wipe(mac, sizeof mac);
        return crockford_encode(v, 3);
    }

    std::string pseudonymizer::encipher_letters(std::string_view bytes, std::string_view tweak) const
    {
        std::string padded(bytes);
        if (padded.size() < 3) padded.resize(3, '\0');
        const std::size_t n = padded.size();
        const std::size_t letters =
            n <= letters_table_max_bytes ? static_cast<std::size_t>(letters_needed_[n]) : numerals_needed(n, 26);
        std::vector<std::uint32_t> numerals = bytes_to_numerals(padded, 26, letters);
        secure_wipe(padded);
        std::vector<std::uint32_t> enciphered = word_cipher_.crypt(numerals, tweak, true);
        secure_wipe(numerals.data(), numerals.size() * sizeof(std::uint32_t));
        std::string out(enciphered.size(), 'a');
        for (std::size_t i = 0; i < enciphered.size(); ++i) out[i] = static_cast<char>('a' + enciphered[i]);
        return out;
    }

    std::string pseudonymizer::opaque_body(entity_kind kind, std::string_view value) const
    {
        // Beyond this length the letters would pass what restoring reads;
        // such a body could never restore, so none is made.
        if (value.size() + 1 > max_letter_bytes) return {};
        std::string marked(value);
        marked.push_back('\x01');
        std::string body = encipher_letters(marked, "opaque." + entity_kind_name(kind));
        secure_wipe(marked);
        body.push_back('!');
        return body;
    }

    std::string pseudonymizer::attribute_tag(entity_kind kind, std::string_view value) const
    {
        std::size_t padded_size = (value.size() + 15) / 16 * 16;
        if (padded_size < 16) padded_size = 16;
        if (padded_size > max_letter_bytes) return {};

        const std::string random = generate_secure_random_bytes(3);
        const std::uint32_t number = ((static_cast<std::uint32_t>(static_cast<unsigned char>(random[0])) << 16) |
                                      (static_cast<std::uint32_t>(static_cast<unsigned char>(random[1])) << 8) |
                                      static_cast<unsigned char>(random[2])) & 0xFFFFFu;
        const std::string nonce = crockford_encode(number, 4);

        std::string padded(value);
        padded.resize(padded_size, '\0');
        const std::string check = check_characters(kind, value, nonce);
        const std::string letters = encipher_letters(padded, attribute_tweak(kind, nonce));
        secure_wipe(padded);
        return assemble_tag(kind, nonce + letters, check);
    }

    std::string pseudonymizer::encipher_word(std::string_view word) const
    {
        if (word.size() >= 6 && is_all_digits(word)) return encipher_digits(*this, word, "word.digits", true);
        const std::string lower = to_lower_utf8(word);
        if (word == lower) return encipher_letters(lower, "word");
        if (word == capitalize_utf8(lower)) {
            std::string letters = encipher_letters(lower, "word");
            letters[0] = static_cast<char>(letters[0] - 'a' + 'A');
            return letters;
        }
        if (word == to_upper_utf8(lower)) {
            std::string letters = encipher_letters(lower, "word");
            for (char& c : letters) c = static_cast<char>(c - 'a' + 'A');
            return letters;
        }
        return encipher_letters(word, "word.exact") + "!";
    }

    std::string pseudonymizer::word_body(entity_kind kind, std::string_view value) const
    {
        // A word body is at least as long as its value; one that would not
        // fit a tag region is not made, and neither is one with a word too
        // long for its letters to be read back.
        if (value.size() > max_tag_region_bytes) return {};
        const std::vector<value_run> runs = split_value_words(value);
        const word_set* kept = kept_words_of_kind(kind, false);
        const std::size_t kept_index = kept_word_index(kind, runs);
        std::string body;
        body.reserve(value.size() * 2);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const value_run& run = runs[i];
            if (!run.word || i == kept_index || (kept != nullptr && kept->contains(fold_text(run.text)))) {
                body.append(run.text);
                continue;
            }
            if (run.text.size() > max_letter_bytes) return {};
            body += encipher_word(run.text);
        }
        return body;
    }

    bool pseudonymizer::is_restorable(std::string_view tag, std::string_view value) const
    {
        if (!is_single_tag(tag)) return false;
        entity_kind kind = KIND_NONE;
        std::string restored;
        return restore_body(tag.substr(2, tag.size() - 4), kind, restored) && restored == value;
    }

    bool pseudonymizer::is_restorable_plain(std::string_view tag, std::string_view value) const
    {
        if (!is_single_tag(tag)) return false;
        entity_kind kind = KIND_NONE;
        std::string restored;
        return restore_body(tag.substr(2, tag.size() - 4), kind, restored, &value) && restored == value;
    }

    bool pseudonymizer::is_built_tag_restorable(entity_kind kind, std::string_view tag, std::string_view body,
                                                std::string_view value) const
    {
        // Before it reads a body, a restore refuses only a tag that is not
        // one or whose region is too long.
        const bool readable = is_single_tag(tag) && tag.size() - 4 <= max_tag_region_bytes;
        switch (kind) {
        case KIND_PHONE:
            // A phone body is the value with the digits after the kept ones
            // enciphered where they stand. Every other byte stays, and how
            // many digits are kept depends only on bytes that stay and on
            // the count, so the reading deciphers the same digits under the
            // same tweak and gives the value back. Holding digits, the body
            // never reads as an opaque one, which a restore would try first.
            return readable;
        case KIND_DATE: {
            // A date body (digits, dashes and a layout code) reads only as a date.
            std::string restored;
            return readable && restore_date_body(body, restored) && restored == value;
        }
        default:
            return is_restorable_plain(tag, value);
        }
    }

    std::string pseudonymizer::tag(entity_kind kind, std::string_view value) const
    {
        if (is_attribute_kind(kind)) {
            std::string attribute = attribute_tag(kind, value);
            if (!attribute.empty() && is_restorable(attribute, value)) return attribute;
        }

        std::string cached;
        if (find_cached_tag(entity_kind_name(kind), value, cached)) return cached;
        return built_tag(kind, value);
    }

    bool pseudonymizer::tags_are_fixed(entity_kind kind) noexcept { return !is_attribute_kind(kind); }

    void pseudonymizer::append_tag(std::string& out, entity_kind kind, std::string_view value) const
    {
        // An attribute tag carries a fresh nonce and is not cached.
        if (is_attribute_kind(kind)) {
            out += tag(kind, value);
            return;
        }
        if (append_cached_tag(entity_kind_name(kind), value, out)) return;
        out += built_tag(kind, value);
    }

    std::string pseudonymizer::built_tag(entity_kind kind, std::string_view value) const
    {
        const std::string& name = entity_kind_name(kind);
        std::string body;
        bool made = false;
        switch (kind) {
        case KIND_PERSON:
        case KIND_ORG:
        case KIND_LOCATION:
        case KIND_ADDRESS:
        case KIND_EMAIL:
        case KIND_URL:
            body = word_body(kind, value);
            made = !body.empty();
            break;
        case KIND_PHONE:
        case KIND_IBAN:
        case KIND_CARD:
        case KIND_NIR:
        case KIND_SIRET:
            made = format_preserving_substitute(*this, kind, value, body, true);
            break;
        case KIND_ID:
            made = substitute_identifier(*this, value, body, true, true, identifier_luhn_option(value));
            break;
        case KIND_IPV4: {
            std::uint32_t address = 0;
            if (parse_ipv4(value, address)) {
                body = format_ipv4(crypto_pan_ipv4(*this, address));
                made = true;
            }
            break;
        }
        case KIND_IPV6: made = substitute_ipv6(*this, value, body, true); break;
        case KIND_MAC: made = substitute_hex_identifier(*this, value, body, true); break;
        case KIND_PLATE: made = substitute_plate(*this, value, body, true); break;
        case KIND_GEO: made = substitute_geo(*this, value, body, true); break;
        case KIND_DATE: made = date_mode_ == date_shift && date_body(value, body); break;
        default: break;
        }

        const std::string check = check_characters(kind, value, {});
        std::string result;
        if (made) result = assemble_tag(kind, body, check);
        // Both tags carry the check characters of the value without nonce.
        if (!made || !is_built_tag_restorable(kind, result, body, value)) {
            const std::string opaque = opaque_body(kind, value);
            result = opaque.empty() ? std::string() : assemble_tag(kind, opaque, check);
            if (result.empty() || !is_restorable_plain(result, value)) throw unencodable_value_error();
        }
        store_cached_tag(name, value, result);
        return result;
    }

    std::string substitute_of(const pseudonymizer& p, entity_kind kind, std::string_view value, std::string* tag,
                              int date_language)
    {
        // A value that is already a tag of this kind stands for what it
        // restores to; each level is shorter than the one before.
        std::string current(value);
        entity_kind restored_kind = KIND_NONE;
        std::string restored;
        while (current.size() >= 2 && current.compare(0, 2, "[[") == 0 &&
               p.restore_tag(current, restored_kind, restored) && restored_kind == kind)
            current = std::move(restored);

        const std::string built = p.tag(kind, current);
        if (tag != nullptr) *tag = built;
        if (kind == KIND_DATE && p.date_mode() == pseudonymizer::date_shift) {
            std::string shifted;
            if (p.shift_date(current, shifted, date_language)) return shifted;
        }
        const std::size_t colon = built.find(':');
        const std::size_t hash = built.rfind('#');
        return built.substr(colon + 1, hash - colon - 1);
    }
}
