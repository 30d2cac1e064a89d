#include "engine/pseudonymize/tag_restorer.h"

#include "engine/interface/text_utilities.h"
#include "engine/pseudonymize/crockford.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "engine/pseudonymize/network_address.h"
#include "engine/pseudonymize/numerals.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/substitutes.h"
#include "engine/pseudonymize/tag_format.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        // Word bodies give at most this many candidate values.
        constexpr std::size_t max_word_candidates = 64;

        bool is_small_letters(std::string_view text) noexcept
        {
            return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        }
    }

    std::uint32_t crypto_pan_ipv4_inverse(const pseudonymizer& p, std::uint32_t pseudonym) noexcept
    {
        unsigned char in[16] = {static_cast<unsigned char>(pseudonym >> 24), static_cast<unsigned char>(pseudonym >> 16),
                                static_cast<unsigned char>(pseudonym >> 8), static_cast<unsigned char>(pseudonym)};
        unsigned char out[16];
        crypto_pan_bits(p, in, out, 32, false);
        const std::uint32_t address = (std::uint32_t(out[0]) << 24) | (std::uint32_t(out[1]) << 16) |
                                      (std::uint32_t(out[2]) << 8) | out[3];
        secure_wipe(out, sizeof out);
        return address;
    }

    // The byte count that count letters stand for, or 0 when no byte count
    // gives that many letters.
    static std::size_t letter_byte_count(const pseudonymizer& p, std::size_t count)
    {
        if (count > max_body_letters) return 0;
        const std::vector<std::uint64_t>& table = p.letters_needed();
        if (count <= table.back()) {
            for (std::size_t i = 3; i < table.size(); ++i) {
                if (table[i] == count) return i;
                if (table[i] > count) return 0;
            }
            return 0;
        }
        const std::size_t s = count * 4700 / 8000;
        for (std::size_t i = s > 3 ? s - 2 : 1; i <= s + 2; ++i)
            if (numerals_needed(i, 26) == count) return i;
        return 0;
    }

    // Steps shared by letter, word and opaque bodies: the byte count the
    // letters stand for, FF1 decryption and the bytes without their zero padding.
    static bool decipher_letter_bytes(const pseudonymizer& p, std::string_view letters, std::string_view tweak,
                                      std::string& bytes)
    {
        const std::size_t count = letters.size();
        if (count > max_body_letters || !is_small_letters(letters)) return false;
        const std::size_t n = letter_byte_count(p, count);
        if (n == 0) return false;
        std::vector<std::uint32_t> numerals(count);
        for (std::size_t i = 0; i < count; ++i) numerals[i] = static_cast<std::uint32_t>(letters[i] - 'a');
        std::vector<std::uint32_t> plain = p.word_cipher().crypt(numerals, tweak, false);
        std::string out;
        const bool ok = numerals_to_bytes(plain, 26, n, out);
        secure_wipe(plain.data(), plain.size() * sizeof(std::uint32_t));
        if (!ok || out.empty()) return false;
        const std::size_t last = out.find_last_not_of('\0');
        out.resize(last == std::string::npos ? 0 : last + 1);
        bytes = std::move(out);
        return true;
    }

    bool pseudonymizer::decipher_letters(std::string_view letters, std::string_view tweak, std::string& bytes) const
    {
        std::string out;
        if (!decipher_letter_bytes(*this, letters, tweak, out)) return false;
        if (out.empty() || out.find('\0') != std::string::npos || !is_valid_utf8(out)) return false;
        bytes = std::move(out);
        return true;
    }

    bool pseudonymizer::restore_opaque_body(std::string_view letters, entity_kind kind, std::string& value) const
    {
        std::string out;
        if (!decipher_letter_bytes(*this, letters, "opaque." + entity_kind_name(kind), out)) return false;
        if (out.empty() || out.back() != '\x01') return false;
        out.pop_back();
        value = std::move(out);
        return true;
    }

    bool pseudonymizer::decipher_word(std::string_view word, std::string& result) const
    {
        if (is_all_digits(word)) {
            if (word.size() < 6) return false;
            result = encipher_digits(*this, word, "word.digits", false);
            return true;
        }
        if (word.size() >= 2 && word.back() == '!') {
            const std::string_view letters = word.substr(0, word.size() - 1);
            return is_small_letters(letters) && decipher_letters(letters, "word.exact", result);
        }
        // Letters of a length no byte count gives are no enciphered word.
        if (letter_byte_count(*this, word.size()) == 0) return false;
        std::size_t capitals = 0, smalls = 0;
        for (const char c : word) {
            if (c >= 'A' && c <= 'Z')
                ++capitals;
            else if (c >= 'a' && c <= 'z')
                ++smalls;
            else
                return false;
        }
        enum { lower, capitalised, upper } pattern;
        if (capitals == 0)
            pattern = lower;
        else if (smalls == 0)
            pattern = upper;
        else if (capitals == 1 && word[0] >= 'A' && word[0] <= 'Z')
            pattern = capitalised;
        else
            return false;
        std::string plain;
        if (!decipher_letters(to_lower_utf8(word), "word", plain)) return false;
        if (pattern == capitalised)
            result = capitalize_utf8(plain);
        else if (pattern == upper)
            result = to_upper_utf8(plain);
        else
            result = std::move(plain);
        return true;
    }

    std::vector<std::string> pseudonymizer::restore_word_body(entity_kind kind, std::string_view body) const
    {
        const std::vector<value_run> runs = split_value_words(body);
        const std::size_t kept_index = kept_word_index(kind, runs);
        const word_set* kept = kept_words_of_kind(kind, true);

        // The options of each run: the run as it stands, its deciphered
        // form, or both (a kept word that also deciphers), in that order.
        struct options
        {
            std::size_t deciphered = std::string::npos;  // index in the deciphered words
            bool as_it_stands = true;
            std::size_t count() const { return (as_it_stands ? 1 : 0) + (deciphered != std::string::npos ? 1 : 0); }
        };
        std::vector<options> choices(runs.size());
        std::vector<std::string> deciphered_words;
        std::size_t combinations = 1;
        std::size_t body_size = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const value_run& run = runs[i];
            options& choice = choices[i];
            if (run.word && i != kept_index) {
                std::string deciphered;
                // A word that does not decipher stands as it is, kept or not.
                if (decipher_word(run.text, deciphered)) {
                    const bool is_kept = kept != nullptr && kept->contains(fold_text(run.text));
                    choice.as_it_stands = is_kept;
                    choice.deciphered = deciphered_words.size();
                    deciphered_words.push_back(std::move(deciphered));
                }
            }
            body_size += choice.as_it_stands ? run.text.size() : deciphered_words[choice.deciphered].size();
            if (combinations <= max_word_candidates) combinations *= choice.count();
        }
        auto option = [&](std::size_t i, std::size_t k) -> std::string_view {
            const options& choice = choices[i];
            if (choice.as_it_stands && k == 0) return runs[i].text;
            return deciphered_words[choice.deciphered];
        };

        std::vector<std::string> candidates;
        if (combinations > max_word_candidates) {
            std::string joined;
            joined.reserve(body_size);
            for (std::size_t i = 0; i < runs.size(); ++i) joined += option(i, 0);
            candidates.push_back(std::move(joined));
            for (std::string& word : deciphered_words) secure_wipe(word);
            return candidates;
        }
        // Every combination, the first run's options changing fastest.
        for (std::size_t c = 0; c < combinations; ++c) {
            std::string joined;
            joined.reserve(body_size + 16);
            std::size_t rest = c;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const std::size_t count = choices[i].count();
                joined += option(i, rest % count);
                rest /= count;
            }
            candidates.push_back(std::move(joined));
        }
        for (std::string& word : deciphered_words) secure_wipe(word);
        return candidates;
    }

    bool pseudonymizer::restore_attribute_body(entity_kind kind, std::string_view body, std::string_view check,
                                               std::string& value) const
    {
        if (body.size() <= 4) return false;
        std::uint32_t number = 0;
        if (!crockford_decode(body.substr(0, 4), number)) return false;
        const std::string nonce = crockford_encode(number, 4);
        std::string plain;
        if (!decipher_letters(body.substr(4), attribute_tweak(kind, nonce), plain)) return false;
        if (!constant_time_equal(check_characters(kind, plain, nonce), check)) return false;
        value = std::move(plain);
        return true;
    }

    bool pseudonymizer::restore_body(std::string_view text, entity_kind& kind, std::string& value) const
    {
        return restore_body(text, kind, value, nullptr);
    }

    bool pseudonymizer::restore_body(std::string_view text, entity_kind& kind, std::string& value,
                                     const std::string_view* checked) const
    {
        if (text.size() > max_tag_region_bytes) return false;
        const std::size_t colon = text.find(':');
        const std::size_t hash = text.rfind('#');
        if (colon == std::string_view::npos || hash == std::string_view::npos || hash < colon) return false;
        if (text.size() != hash + 4) return false;

        const std::string_view name = text.substr(0, colon);
        entity_kind found = KIND_NONE;
        for (const entity_kind k : all_entity_kinds()) {
            if (entity_kind_name(k) == name) {
                found = k;
                break;
            }
        }
        if (found == KIND_NONE) return false;

        const std::string_view body = text.substr(colon + 1, hash - colon - 1);
        std::string check(text.substr(hash + 1));
        for (char& c : check)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (body.empty()) return false;

        if (found == KIND_TITLE || found == KIND_GENDER || found == KIND_NATIONALITY) {
            std::string attribute;
            if (restore_attribute_body(found, body, check, attribute)) {
                kind = found;
                value = std::move(attribute);
                return true;
            }
        }

        // The values the body may stand for are tried in order, the first
        // whose check characters are those of the tag winning.
        const auto accept = [&](std::string& c) {
            if ((checked == nullptr || c != *checked) && !constant_time_equal(check_characters(found, c, {}), check))
                return false;
            kind = found;
            value = std::move(c);
            return true;
        };
        std::vector<std::string> candidates;
        std::string candidate;
        if (body.size() >= 2 && body.back() == '!' &&
            restore_opaque_body(body.substr(0, body.size() - 1), found, candidate))
            candidates.push_back(std::move(candidate));

        switch (found) {
        case KIND_PHONE:
        case KIND_IBAN:
        case KIND_CARD:
        case KIND_NIR:
        case KIND_SIRET:
            if (format_preserving_substitute(*this, found, body, candidate, false)) candidates.push_back(candidate);
            break;
        case KIND_ID:
            // A long identifier costs far more to decipher than to check:
            // each reading is made only when the ones before it failed.
            for (std::string& c : candidates)
                if (accept(c)) return true;
            return restore_identifier(*this, body, accept);
        case KIND_IPV4: {
            std::uint32_t address = 0;
            if (parse_ipv4(body, address)) candidates.push_back(format_ipv4(crypto_pan_ipv4_inverse(*this, address)));
            break;
        }
        case KIND_IPV6:
            if (substitute_ipv6(*this, body, candidate, false)) candidates.push_back(candidate);
            break;
        case KIND_MAC:
            if (substitute_hex_identifier(*this, body, candidate, false)) candidates.push_back(candidate);
            break;
        case KIND_PLATE:
            if (substitute_plate(*this, body, candidate, false)) candidates.push_back(candidate);
            break;
        case KIND_GEO:
            if (substitute_geo(*this, body, candidate, false)) candidates.push_back(candidate);
            break;
        case KIND_DATE:
            if (restore_date_body(body, candidate)) candidates.push_back(candidate);
            break;
        case KIND_PERSON:
        case KIND_ORG:
        case KIND_LOCATION:
        case KIND_ADDRESS:
        case KIND_EMAIL:
        case KIND_URL:
            for (std::string& c : restore_word_body(found, body)) candidates.push_back(std::move(c));
            break;
        default:
            break;
        }

        for (std::string& c : candidates)
            if (accept(c)) return true;
        return false;
    }

    bool pseudonymizer::restore_tag(std::string_view tag, entity_kind& kind, std::string& value) const
    {
        if (tag.size() <= 8 || tag.compare(0, 2, "[[") != 0 || tag.compare(tag.size() - 2, 2, "]]") != 0)
            return false;
        return restore_body(tag.substr(2, tag.size() - 4), kind, value);
    }
}
