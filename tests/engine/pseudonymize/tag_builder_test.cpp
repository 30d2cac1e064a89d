/*
 * The tests turn sample values into tags such as "[[PERSON:...#ABC]]" and check the form of the
 * body, the way back to the exact value, and the refusal of changed tags and of tags read under
 * another key or context. kind_rows() feeds the broad tests, and parse_tag() cuts a tag apart with
 * a grammar of its own, so that the builder is not measured by its own parser. Two pseudonymizers
 * from make_pseudonymizer() with default arguments give equal tags, except for attribute kinds,
 * whose random nonce makes each tag new. Later tests pin lengths, caching and errors.
 * found_by_boundary_rule() and former_built_tag() are references written out here, which tags and
 * the quick check have to agree with.
 */
#include "engine/pseudonymize/tag_builder.h"

#include "engine/pseudonymize/crockford.h"
#include "engine/pseudonymize/iban_check.h"
#include "engine/pseudonymize/numerals.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/substitutes.h"
#include "engine/pseudonymize/tag_format.h"
#include "tests/engine/pseudonymize/pseudonymizer_fixture.h"

#include <cctype>
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
    using test_support::make_pseudonymizer;
    using test_support::only_digits;
    using test_support::reference_luhn;

    // The form expected of a row's body picks the assertions in the first test's switch. Tests
    // that need a repeatable tag also use it to leave attribute rows out.
    enum class body_form
    {
        same_shape,  // a substitute of the value's length and shape
        words,       // a word body
        address,     // a network address
        opaque,      // letters and "!"
        attribute,   // nonce and letters
    };

    struct kind_row
    {
        entity_kind kind;
        std::string value;
        body_form form;
    };

    // One or more real values of every kind.
    const std::vector<kind_row>& kind_rows()
    {
        // The table is built once, on the first call, and each test reads it through the returned
        // reference. A new kind needs a row here to reach the broad tests, and also a name in the
        // grammar of parse_tag().
        static const std::vector<kind_row> rows = {
            {KIND_PERSON, "Jean-Pierre Martin", body_form::words},
            {KIND_PERSON, "Ludwig van Beethoven", body_form::words},
            {KIND_PERSON, "Zoë D'Aubigné", body_form::words},
            {KIND_ORG, "Société Générale SA", body_form::words},
            {KIND_ORG, "Acme Widgets Inc.", body_form::words},
            {KIND_LOCATION, "Saint-Denis-sur-Loire", body_form::words},
            {KIND_ADDRESS, "12 rue de la Paix, 75002 Paris", body_form::words},
            {KIND_ADDRESS, "10 Downing Street", body_form::words},
            {KIND_EMAIL, "jean.dupont@example.fr", body_form::words},
            {KIND_URL, "https://www.linkedin.com/in/jean-dupont/", body_form::words},
            {KIND_PHONE, "+33 6 12 34 56 78", body_form::same_shape},
            {KIND_PHONE, "0033 1 44 55 66 77", body_form::same_shape},
            {KIND_PHONE, "+44 20 7946 0958", body_form::same_shape},
            {KIND_PHONE, "+1 (212) 555-0134", body_form::same_shape},
            {KIND_PHONE, "+49 30 901820", body_form::same_shape},
            {KIND_PHONE, "06\u00a012\u00a034\u00a056\u00a078", body_form::same_shape},
            {KIND_IBAN, "FR76 3000 6000 0112 3456 7890 189", body_form::same_shape},
            {KIND_IBAN, "DE89370400440532013000", body_form::same_shape},
            {KIND_IBAN, "GB82 WEST 1234 5698 7654 32", body_form::same_shape},
            {KIND_IBAN, "CH9300762011623852957", body_form::same_shape},
            {KIND_IBAN, "IT60X0542811101000000123456", body_form::same_shape},
            {KIND_CARD, "4111 1111 1111 1111", body_form::same_shape},
            {KIND_CARD, "5500-0055-5555-5559", body_form::same_shape},
            {KIND_CARD, "378282246310005", body_form::same_shape},
            {KIND_NIR, "2 55 08 14 168 025 38", body_form::same_shape},
            {KIND_NIR, "1 85 05 2A 123 456 33", body_form::same_shape},
            {KIND_SIRET, "732 829 320 00074", body_form::same_shape},
            {KIND_SIRET, "552081317", body_form::same_shape},
            {KIND_ID, "f47ac10b-58cc-4372-a567-0e02b2c3d479", body_form::same_shape},
            {KIND_ID, "AB123456C", body_form::same_shape},
            {KIND_ID, "79927398713", body_form::same_shape},
            {KIND_IPV4, "192.168.1.20", body_form::address},
            {KIND_IPV4, "8.8.8.8", body_form::address},
            {KIND_IPV6, "2001:db8::1", body_form::address},
            {KIND_IPV6, "fe80::1ff:fe23:4567:890a", body_form::address},
            {KIND_IPV6, "::1", body_form::address},
            {KIND_MAC, "00:1A:2B:3C:4D:5E", body_form::same_shape},
            {KIND_MAC, "a4-5e-60-e8-12-34", body_form::same_shape},
            {KIND_PLATE, "AB-123-CD", body_form::same_shape},
            {KIND_GEO, "48.8566, 2.3522", body_form::same_shape},
            {KIND_GEO, "-33.8688, 151.2093", body_form::same_shape},
            {KIND_DATE, "2024-03-01", body_form::same_shape},  // the shifted date
            {KIND_TITLE, "Dr", body_form::attribute},
            {KIND_GENDER, "female", body_form::attribute},
            {KIND_NATIONALITY, "française", body_form::attribute},
            // Shapes the kind's body refuses fall back to the opaque body.
            {KIND_PHONE, "12345", body_form::opaque},
            {KIND_CARD, "4111 1111 1111 1112", body_form::opaque},
            {KIND_IPV4, "256.1.1.1", body_form::opaque},
            {KIND_IPV6, "2001:DB8::1", body_form::opaque},
            {KIND_PLATE, "ABC-123", body_form::opaque},
        };
        return rows;
    }

    // The three captures of the grammar: the kind's name, the body without its delimiters, and the
    // three check characters.
    struct tag_parts
    {
        std::string kind, body, check;
    };

    // The tag grammar: "[[" KIND ":" BODY "#" three Crockford characters "]]",
    // with no "[[" or "]]" inside the body.
    bool parse_tag(const std::string& tag, tag_parts& parts)
    {
        // The body group is greedy and takes line ends and "#" too, so the last "#" that is
        // followed by three check characters and "]]" ends the body. The check class leaves out I,
        // L, O and U, which makes 32 characters and 32 * 32 * 32 = 32,768 possible checks.
        static const std::regex grammar(
            "\\[\\[(PERSON|ORG|LOCATION|ADDRESS|EMAIL|PHONE|IBAN|CARD|NIR|SIRET|ID|IPV4|IPV6|MAC|URL|DATE|PLATE|"
            "GEO|TITLE|GENDER|NATIONALITY):([\\s\\S]+)#([0-9A-HJKMNP-TV-Z]{3})\\]\\]");
        std::smatch m;
        if (!std::regex_match(tag, m, grammar)) return false;
        parts = {m[1], m[2], m[3]};
        // The expression itself would let double brackets into the body, so they are searched for
        // afterwards. By then parts is already filled, and a caller must not use it when the
        // result is false.
        return parts.body.find("[[") == std::string::npos && parts.body.find("]]") == std::string::npos;
    }

    bool is_small_letters(const std::string& s)
    {
        // An empty string is refused on purpose: find_first_not_of() finds nothing in it, so
        // without the first test a body of only "!" would pass as letters.
        return !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
    }

    TEST(tag, every_kind_gives_a_tag_of_the_grammar_that_restores)
    {
        const auto p = make_pseudonymizer();
        for (const auto& row : kind_rows()) {
            const std::string tag = p->tag(row.kind, row.value);
            tag_parts parts;
            // This has to stop the test on failure, because the checks below call back() on the
            // body. The grammar asks for at least one body character, so after a match that call
            // is valid.
            ASSERT_TRUE(parse_tag(tag, parts)) << tag;
            EXPECT_EQ(parts.kind, entity_kind_name(row.kind));

            entity_kind kind = KIND_NONE;
            std::string value;
            ASSERT_TRUE(p->restore_tag(tag, kind, value)) << tag;
            EXPECT_EQ(kind, row.kind);
            EXPECT_EQ(value, row.value) << tag;

            switch (row.form) {
            case body_form::same_shape:
                // Sizes are in bytes, not characters. The phone number with no-break spaces has 10
                // digits and 4 spaces of two bytes each in UTF-8, so its body must have 18 bytes
                // as well.
                EXPECT_EQ(parts.body.size(), row.value.size()) << tag;
                EXPECT_NE(parts.body, row.value) << tag;
                // A final "!" marks a body of plain letters, so its absence shows that the kind's
                // own substitute was made and not the fallback.
                EXPECT_NE(parts.body.back(), '!') << tag;
                break;
            case body_form::words:
                EXPECT_NE(parts.body.back(), '!') << tag;
                break;
            case body_form::address:
                // Only the alphabet is checked and not the length, since a short form such as
                // "::1" need not give a substitute of the same size.
                EXPECT_EQ(parts.body.find_first_not_of("0123456789abcdef.:"), std::string::npos) << tag;
                break;
            case body_form::opaque:
                EXPECT_EQ(parts.body.back(), '!') << tag;
                EXPECT_TRUE(is_small_letters(parts.body.substr(0, parts.body.size() - 1))) << tag;
                break;
            case body_form::attribute:
                // The first four characters are the nonce, which may hold digits and capitals, so
                // the letters are checked from the fifth on.
                EXPECT_TRUE(is_small_letters(parts.body.substr(4))) << tag;
                break;
            }
            // A card's substitute must itself pass Luhn. The row ending in 1112 is left out: its
            // Luhn sum is 31 where 1111 gives 30, so it gets an opaque body, which has no digits
            // to check.
            if (row.kind == KIND_CARD && row.form == body_form::same_shape) {
                EXPECT_TRUE(reference_luhn(only_digits(parts.body))) << tag;
            }
            // The substitute must be a valid IBAN of the same country. The printed blanks are
            // taken out first, so that grouped and compact rows go through the same check.
            if (row.kind == KIND_IBAN) {
                std::string compact;
                for (const char c : parts.body)
                    if (c != ' ') compact.push_back(c);
                EXPECT_TRUE(dlib::iban_is_valid(compact)) << tag;
                EXPECT_EQ(compact.substr(0, 2), row.value.substr(0, 2));
            }
        }
    }

    // The restore that checks a tag just built accepts the reading equal to
    // the value without its check characters: it answers as the full
    // restore does, and still refuses a tag that restores to another value.
    TEST(tag, restorable_check_of_a_built_tag_answers_as_the_full_restore)
    {
        const auto p = make_pseudonymizer();
        for (const auto& row : kind_rows()) {
            if (row.form == body_form::attribute) continue;
            const std::string tag = p->tag(row.kind, row.value);
            // Cuts the two brackets off each end: "[[ID:ab#123]]" has 13 bytes and leaves the 9
            // bytes "ID:ab#123". The view points into tag, which therefore has to outlive it.
            const std::string_view body = std::string_view(tag).substr(2, tag.size() - 4);
            EXPECT_TRUE(p->is_restorable(tag, row.value)) << tag;
            EXPECT_TRUE(p->is_restorable_plain(tag, row.value)) << tag;
            // The same tag is held against a value one byte longer. The quick check must not
            // accept a tag merely because it is well formed.
            EXPECT_FALSE(p->is_restorable_plain(tag, row.value + "x")) << tag;
            // The reverse case: a genuine tag of a longer value, asked whether it stands for the
            // shorter one.
            const std::string other = p->tag(row.kind, row.value + "0");
            EXPECT_FALSE(p->is_restorable_plain(other, row.value)) << other;

            entity_kind full_kind = KIND_NONE, quick_kind = KIND_NONE;
            std::string full, quick;
            const std::string_view checked = row.value;
            ASSERT_TRUE(p->restore_body(body, full_kind, full));
            // The fourth argument hands over the value the caller expects and selects the quicker
            // reading. Kind and value must come out exactly as from the full call above.
            ASSERT_TRUE(p->restore_body(body, quick_kind, quick, &checked));
            EXPECT_EQ(quick_kind, full_kind);
            EXPECT_EQ(quick, full);
        }
    }

    TEST(tag, depends_on_key_and_context)
    {
        const auto p = make_pseudonymizer();
        // Built separately with the same key and context, so equal tags show that nothing but
        // these, the kind and the value goes into a tag that has no nonce.
        const auto same = make_pseudonymizer();
        const auto other_key = make_pseudonymizer(test_support::test_key('\x07'));
        const auto other_context = make_pseudonymizer(test_support::test_key(), "clinic-b");
        for (const auto& row : kind_rows()) {
            const std::string tag = p->tag(row.kind, row.value);
            // An attribute tag differs on each call, so equality is asked only of the other kinds.
            // The second comparison goes to p again, which by then holds the tag in its cache.
            if (row.form != body_form::attribute) {
                EXPECT_EQ(tag, same->tag(row.kind, row.value)) << tag;
                EXPECT_EQ(tag, p->tag(row.kind, row.value)) << tag;
            }
            EXPECT_NE(tag, other_key->tag(row.kind, row.value));
            EXPECT_NE(tag, other_context->tag(row.kind, row.value));
            // A foreign tag never restores to a wrong value.
            for (const auto* foreign : {other_key.get(), other_context.get()}) {
                entity_kind kind = KIND_NONE;
                std::string value;
                // Two levels of failure are told apart: restoring to a wrong value is reported
                // with that value, while the next line demands that a foreign tag is not restored
                // at all.
                if (foreign->restore_tag(tag, kind, value)) { EXPECT_EQ(value, row.value) << tag; }
                EXPECT_FALSE(foreign->restore_tag(tag, kind, value)) << tag;
            }
        }
    }

    TEST(tag, damaged_tags_never_restore_to_a_wrong_value)
    {
        const auto p = make_pseudonymizer();
        std::size_t refused = 0, tried = 0;
        for (const auto& row : kind_rows()) {
            const std::string tag = p->tag(row.kind, row.value);
            // Three bytes of the body and the check characters, each changed.
            const std::size_t colon = tag.find(':');
            // The tail "#ABC]]" takes 6 bytes, so size - 6 is the "#", and size - 4 and size - 3
            // are the second and third check characters. For "[[PERSON:abcdef#123]]", with the
            // colon at 8 and 21 bytes, the positions are 9, 14, 15, 17 and 18. The middle one
            // still falls inside a body of 6 bytes or more.
            const std::size_t positions[] = {colon + 1, (colon + tag.size()) / 2, tag.size() - 6, tag.size() - 4,
                                             tag.size() - 3};
            for (const std::size_t i : positions) {
                std::string damaged = tag;
                // Every byte gets another value, not just another case: nonces and
                // check characters read without regard to case, and an attribute
                // tag's nonce is random, so an "X" there must not become "x".
                const bool in_check = i >= tag.size() - 5;
                // The cast is needed because a body may hold UTF-8, such as a kept "Société".
                // Where char is signed those bytes are negative, and std::tolower() is undefined
                // for them.
                const char lowered = static_cast<char>(std::tolower(static_cast<unsigned char>(damaged[i])));
                // Each pair of replacements offers a second choice for a byte that already has the
                // first, so the byte really changes: "7" becomes "8" in the check, and "x" or "X"
                // becomes "y" elsewhere.
                damaged[i] = in_check ? (damaged[i] == '7' ? '8' : '7') : (lowered == 'x' ? 'y' : 'x');
                if (damaged[i] == tag[i]) continue;
                entity_kind kind = KIND_NONE;
                std::string value;
                ++tried;
                // A damaged tag that restores after all is held against the value here, so that
                // the message shows the worst case, while the count after the loop makes a restore
                // of the right value fail too.
                if (!p->restore_tag(damaged, kind, value))
                    ++refused;
                else
                    EXPECT_EQ(value, row.value) << damaged;
            }
        }
        EXPECT_EQ(refused, tried);
    }

    TEST(tag, check_characters_read_without_case_but_o_is_no_digit)
    {
        const auto p = make_pseudonymizer();
        entity_kind kind = KIND_NONE;
        std::string value;
        // A value whose check characters hold a letter and one whose check holds a zero.
        bool lowered = false, zero = false;
        // Which name yields which check depends on the key, so names are tried until both cases
        // have turned up. If the characters are spread evenly, a zero appears in about one check
        // in eleven, far more often than once in 400 names.
        for (int i = 0; i < 400 && !(lowered && zero); ++i) {
            const std::string name = "Name" + std::to_string(i);
            const std::string tag = p->tag(KIND_PERSON, name);
            std::string check = tag.substr(tag.size() - 5, 3);
            if (check.find_first_of("ABCDEFGHJKMNPQRSTVWXYZ") != std::string::npos && !lowered) {
                std::string lower = tag;
                // Only the three check characters are lowered. The body stays as it is, so the
                // result speaks for the check alone.
                for (std::size_t k = lower.size() - 5; k < lower.size() - 2; ++k)
                    lower[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[k])));
                ASSERT_TRUE(p->restore_tag(lower, kind, value)) << lower;
                EXPECT_EQ(value, name);
                lowered = true;
            }
            const std::size_t z = check.find('0');
            if (z != std::string::npos && !zero) {
                std::string with_o = tag;
                // z counts from the start of the check, which begins 5 bytes before the end of the
                // tag. An "O" is refused here, whereas in a nonce it reads as zero; the attribute
                // test covers that other case.
                with_o[tag.size() - 5 + z] = 'O';
                EXPECT_FALSE(p->restore_tag(with_o, kind, value)) << with_o;
                zero = true;
            }
        }
        EXPECT_TRUE(lowered && zero);
    }

    TEST(tag, attribute_tags_carry_a_fresh_nonce)
    {
        const auto p = make_pseudonymizer();
        const std::string a = p->tag(KIND_TITLE, "Madame");
        const std::string b = p->tag(KIND_TITLE, "Madame");
        // The same value under the same key gives two different tags, so equal attributes in a
        // text cannot be linked through their tags.
        EXPECT_NE(a, b);
        for (const auto& tag : {a, b}) {
            tag_parts parts;
            ASSERT_TRUE(parse_tag(tag, parts));
            // 28 letters follow from the base: 16 bytes are 128 bits, 27 letters of 26 hold about
            // 126.9 bits and 28 hold about 131.6. The padding gives short values such as "Madame"
            // the same length as others of up to 16 bytes, so the length tells nothing of the
            // word.
            EXPECT_EQ(parts.body.size(), 4u + 28u) << tag;  // 16 padded bytes need 28 letters
            entity_kind kind = KIND_NONE;
            std::string value;
            ASSERT_TRUE(p->restore_tag(tag, kind, value));
            EXPECT_EQ(value, "Madame");  // without its zero padding
        }
        // Attribute tags must stay out of the cache, because a cached one would come back with its
        // old nonce.
        EXPECT_EQ(p->cached_tag_count(), 0u);

        // The letter O in the nonce reads as zero.
        bool seen = false;
        for (int i = 0; i < 500 && !seen; ++i) {
            const std::string tag = p->tag(KIND_GENDER, "male");
            // "[[GENDER:" is 9 bytes long, so the nonce lies at positions 9 to 12. A zero found
            // from 13 on belongs to the check, where an "O" would be refused, and such a tag is
            // skipped.
            const std::size_t z = tag.find('0', 9);
            if (z == std::string::npos || z >= 13) continue;
            std::string with_o = tag;
            with_o[z] = 'O';
            entity_kind kind = KIND_NONE;
            std::string value;
            ASSERT_TRUE(p->restore_tag(with_o, kind, value)) << with_o;
            EXPECT_EQ(value, "male");
            seen = true;
        }
        EXPECT_TRUE(seen);

        // A value that is not UTF-8 gets an opaque tag.
        const std::string opaque = p->tag(KIND_NATIONALITY, std::string("fr\xff", 3));
        // The last body byte stands just before the six bytes "#ABC]]", hence size - 7. The byte
        // 0xFF occurs in no UTF-8 text, so this value cannot take the usual attribute form.
        EXPECT_EQ(opaque[opaque.size() - 7], '!') << opaque;
    }

    TEST(tag, word_bodies_keep_separators_case_and_kept_words)
    {
        const auto p = make_pseudonymizer();
        const auto body_of = [&](entity_kind kind, const std::string& value) {
            const std::string tag = p->tag(kind, value);
            tag_parts parts;
            // This is EXPECT and not ASSERT because a fatal assertion returns without a value,
            // which a lambda that returns the body cannot do.
            EXPECT_TRUE(parse_tag(tag, parts)) << tag;
            return parts.body;
        };
        // Capitalised-capitalised-upper: "Xxxx-Xxxx XXXX".
        static const std::regex person("[A-Z][a-z]{5,}-[A-Z][a-z]{5,} [A-Z]{6,}");
        EXPECT_TRUE(std::regex_match(body_of(KIND_PERSON, "Jean-Pierre DUPONT"), person));
        EXPECT_TRUE(std::regex_match(body_of(KIND_PERSON, "Anne-Marie LEBLANC"), person));
        // An inner capital: small letters and "!".
        static const std::regex exact("[A-Z][a-z]{5,} [a-z]{6,}!");
        EXPECT_TRUE(std::regex_match(body_of(KIND_PERSON, "Ronald McDonald"), exact));

        // The short number 12 becomes six small letters, while the seven digits in the next case
        // stay seven digits. The words "rue de la" remain readable in both the value and the body.
        static const std::regex address("[a-z]{6} rue de la [A-Z][a-z]{5,}");
        EXPECT_TRUE(std::regex_match(body_of(KIND_ADDRESS, "12 rue de la Paix"), address));
        static const std::regex digits("[0-9]{7} rue [A-Z][a-z]{5,}");
        EXPECT_TRUE(std::regex_match(body_of(KIND_ADDRESS, "1234567 rue Haute"), digits));

        // The dots, the "@" and the ending ".fr" stay. Without an "@", as in the next case, "fr"
        // is no ending to keep and is enciphered like any other word.
        static const std::regex email("[a-z]{6,}\\.[a-z]{6,}@[a-z]{6,}\\.fr");
        EXPECT_TRUE(std::regex_match(body_of(KIND_EMAIL, "jean.dupont@example.fr"), email));
        static const std::regex no_at("[a-z]{6,}\\.[a-z]{6,}");
        EXPECT_TRUE(std::regex_match(body_of(KIND_EMAIL, "jean.fr"), no_at));

        static const std::regex org("Société [A-Z][a-z]{5,} SA");  // "societe" is an organisation word
        EXPECT_TRUE(std::regex_match(body_of(KIND_ORG, "Société Générale SA"), org));
        // The words kept in a body depend on the kind: "Saint" and "sur" stay in a place, and the
        // host and "/in/" stay in the profile address below.
        static const std::regex place("Saint-[A-Z][a-z]{5,}-sur-[A-Z][a-z]{5,}");
        EXPECT_TRUE(std::regex_match(body_of(KIND_LOCATION, "Saint-Denis-sur-Loire"), place));
        static const std::regex url("https://www\\.linkedin\\.com/in/[a-z]{6,}-[a-z]{6,}/");
        EXPECT_TRUE(std::regex_match(body_of(KIND_URL, "https://www.linkedin.com/in/jean-dupont/"), url));
    }

    TEST(tag, particles_of_person_names_restore_plain_or_enciphered)
    {
        const auto p = make_pseudonymizer();
        const std::string tag = p->tag(KIND_PERSON, "Ludwig van Beethoven");
        // Building enciphers the particle; a body holding it plain restores too.
        const std::size_t first = tag.find(' ');
        const std::size_t second = tag.find(' ', first + 1);
        ASSERT_NE(second, std::string::npos);
        EXPECT_NE(tag.substr(first + 1, second - first - 1), "van");
        // The check of the original tag is carried over unchanged. It still fits because
        // check_characters() takes kind, value and nonce but not the body, so two bodies that read
        // back as the same value share it.
        const std::string plain = tag.substr(0, first + 1) + "van" + tag.substr(second);
        entity_kind kind = KIND_NONE;
        std::string value;
        ASSERT_TRUE(p->restore_tag(plain, kind, value)) << plain;
        EXPECT_EQ(value, "Ludwig van Beethoven");
    }

    TEST(tag, luhn_identifiers_keep_passing_luhn)
    {
        const auto p = make_pseudonymizer();
        // The digits 79927398713 have the Luhn sum 70 and so pass. The identifier's substitute
        // must pass too, and the blank at index 4 must stay in place.
        const std::string tag = p->tag(KIND_ID, "7992 7398 713");
        tag_parts parts;
        ASSERT_TRUE(parse_tag(tag, parts));
        EXPECT_TRUE(reference_luhn(only_digits(parts.body))) << tag;
        EXPECT_EQ(parts.body[4], ' ');
    }

    TEST(tag, opaque_bodies_and_their_limits)
    {
        const auto p = make_pseudonymizer();
        // One byte padded to 3 needs 6 letters.
        std::string tag = p->tag(KIND_PHONE, "x");
        EXPECT_EQ(tag, "[[PHONE:" + tag.substr(8, 6) + "!#" + tag.substr(tag.size() - 5, 3) + "]]");

        // The opaque body carries at most 9,625 bytes.
        EXPECT_LE(dlib::numerals_needed(dlib::max_letter_bytes, 26), dlib::max_body_letters);
        EXPECT_GT(dlib::numerals_needed(dlib::max_letter_bytes + 1, 26), dlib::max_body_letters);
        const std::string longest(9625, 'q');
        tag = p->tag(KIND_PHONE, longest);
        entity_kind kind = KIND_NONE;
        std::string value;
        ASSERT_TRUE(p->restore_tag(tag, kind, value));
        EXPECT_EQ(value, longest);
        // The limit counts the text between the double brackets, hence the 4 bytes taken off.
        EXPECT_LE(tag.size() - 4, dlib::max_tag_region_bytes);

        // One byte more: the value cannot be encoded, and the error says so
        // with a type that lets a caller skip that one value.
        const std::string too_long(9626, 'q');
        EXPECT_THROW(p->tag(KIND_PHONE, too_long), dlib::unencodable_value_error);
        try {
            p->tag(KIND_PERSON, too_long + "qq");  // one word: 9,626 bytes fit a word body
            ADD_FAILURE() << "no error";
        } catch (const dlib::crypto_error& e) {
            EXPECT_STREQ(e.what(), "pseudonymizer::tag(): the value cannot be encoded");
        }
        // Codes outside the known kinds, above and below, must raise the same error as a value
        // that is too long, and not give a tag with an empty or foreign name.
        for (const entity_kind kind_code : {entity_kind{KIND_NONE}, entity_kind{99}, entity_kind{-1}})
            EXPECT_THROW(p->tag(kind_code, "Paris"), dlib::unencodable_value_error);

        // A word body longer than a tag region falls back to the opaque body.
        std::string words;
        while (words.size() < 9000) words += "a b ";
        tag = p->tag(KIND_ADDRESS, words);
        EXPECT_EQ(tag[tag.size() - 7], '!');
        ASSERT_TRUE(p->restore_tag(tag, kind, value));
        EXPECT_EQ(value, words);
        EXPECT_LE(tag.size() - 4, dlib::max_tag_region_bytes);
    }

    TEST(tag, values_of_at_most_256_bytes_are_cached)
    {
        const auto p = make_pseudonymizer();
        p->tag(KIND_PERSON, std::string(256, 'a'));
        EXPECT_EQ(p->cached_tag_count(), 1u);
        // A value of 257 bytes still gets its tag but leaves the count at one. A call that throws
        // must not add an entry either, as the last check shows.
        p->tag(KIND_PERSON, std::string(257, 'a'));
        EXPECT_EQ(p->cached_tag_count(), 1u);
        EXPECT_THROW(p->tag(KIND_NONE, "a"), dlib::crypto_error);
        EXPECT_EQ(p->cached_tag_count(), 1u);
    }

    // append_tag copies a cached tag straight after what out holds: first
    // built, then from the cache, it gives what tag() of a pseudonymizer of
    // the same key gives; an attribute tag (fresh nonce, not cached) still
    // restores; a value no tag can carry leaves out as it was.
    TEST(tag, append_tag_appends_what_tag_gives)
    {
        const auto p = make_pseudonymizer();
        // The expected tags come from a second object, because asking p for them would fill its
        // cache and the first round would no longer build anything.
        const auto plain = make_pseudonymizer();
        const struct
        {
            entity_kind kind;
            std::string value;
        } rows[] = {{KIND_PERSON, "Jean Dupont"}, {KIND_PHONE, "06 12 34 56 78"}, {KIND_EMAIL, "jean@example.org"},
                    {KIND_DATE, "12/03/2021"}, {KIND_ID, "4970101234567890"}, {KIND_PERSON, std::string(300, 'b')}};
        for (const auto& row : rows) {
            const std::string expected = plain->tag(row.kind, row.value);
            for (int round = 0; round < 2; ++round) {
                std::string out = "before ";
                p->append_tag(out, row.kind, row.value);
                EXPECT_EQ(out, "before " + expected) << row.value << " " << round;
            }
        }
        std::string out = "x";
        p->append_tag(out, KIND_TITLE, "Mme");
        entity_kind kind = KIND_NONE;
        std::string value;
        ASSERT_TRUE(p->restore_tag(out.substr(1), kind, value));
        EXPECT_EQ(kind, KIND_TITLE);
        EXPECT_EQ(value, "Mme");
        // The text is already in place when the call throws. It must come back without a
        // half-written tag, so that a caller can skip the value and go on with the same output.
        out = "kept";
        EXPECT_THROW(p->append_tag(out, KIND_NONE, "a"), dlib::unencodable_value_error);
        EXPECT_EQ(out, "kept");
    }

    TEST(check_characters, change_with_kind_value_and_nonce)
    {
        const auto p = make_pseudonymizer();
        // The empty third argument stands for the missing nonce of a kind that is not an
        // attribute. The comparisons then change one input at a time: the kind, the last letter of
        // the value, and the nonce.
        const std::string base = p->check_characters(KIND_PERSON, "Jean Dupont", {});
        EXPECT_EQ(base, p->check_characters(KIND_PERSON, "Jean Dupont", {}));
        EXPECT_EQ(base.size(), 3u);
        EXPECT_NE(base, p->check_characters(KIND_ORG, "Jean Dupont", {}));
        EXPECT_NE(base, p->check_characters(KIND_PERSON, "Jean Dupons", {}));
        EXPECT_NE(base, p->check_characters(KIND_PERSON, "Jean Dupont", "0000"));
        EXPECT_NE(p->check_characters(KIND_TITLE, "Mme", "0000"), p->check_characters(KIND_TITLE, "Mme", "0001"));
    }

    TEST(substitute_of, is_the_body_and_steps_through_tags_of_its_kind)
    {
        const auto p = make_pseudonymizer();
        std::string tag;
        // The result is the body alone, and the last argument receives the whole tag around it.
        const std::string substitute = dlib::substitute_of(*p, KIND_PERSON, "Marie Curie", &tag);
        EXPECT_EQ("[[PERSON:" + substitute + "#" + tag.substr(tag.size() - 5, 3) + "]]", tag);

        std::string again_tag;
        // A tag of the same kind given as the value is read and not enciphered a second time, so
        // repeated runs over a text stay stable. The output goes to another string, because tag is
        // the input here.
        EXPECT_EQ(dlib::substitute_of(*p, KIND_PERSON, tag, &again_tag), substitute);
        EXPECT_EQ(again_tag, tag);
        // A tag of another kind is plain text for this one.
        const std::string as_org = dlib::substitute_of(*p, KIND_ORG, tag, &again_tag);
        EXPECT_NE(as_org, substitute);
        entity_kind kind = KIND_NONE;
        std::string value;
        ASSERT_TRUE(p->restore_tag(again_tag, kind, value));
        // For ORG the whole PERSON tag was the value, so restoring gives that tag's text back and
        // not "Marie Curie".
        EXPECT_EQ(value, tag);

        // Attribute substitutes include the nonce.
        const std::string title = dlib::substitute_of(*p, KIND_TITLE, "Dr", &tag);
        // 4 nonce characters and 28 letters make 32. The body starts at 8 because "[[TITLE:" has 8
        // bytes.
        EXPECT_EQ(title.size(), 32u);
        EXPECT_EQ(tag.substr(8, 32), title);
    }

    // The boundary rule that finds known substitutes in a text: a candidate
    // run of words [s, e) is widened over at most 3 punctuation bytes
    // (ASCII, other than blanks and square brackets) directly before s and
    // after e, the widest form tried first. Written here as the text road
    // must apply it.
    bool is_word_byte(unsigned char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
    }
    bool is_edge_punctuation(unsigned char c)
    {
        // The range leaves out control characters, the blank and DEL. With the square brackets
        // excluded as well, widening cannot run across the brackets of a tag.
        return c > 0x20 && c < 0x7F && !is_word_byte(c) && c != '[' && c != ']';
    }

    // Finds the known substitute in the text by that rule.
    bool found_by_boundary_rule(const std::string& text, const std::string& known)
    {
        std::vector<std::pair<std::size_t, std::size_t>> words;
        for (std::size_t i = 0; i < text.size();) {
            if (!is_word_byte(static_cast<unsigned char>(text[i]))) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && is_word_byte(static_cast<unsigned char>(text[j]))) ++j;
            words.emplace_back(i, j);
            i = j;
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            // A run has at most 12 words and the longest is tried first. The subtraction leaves at
            // least 1, as i is below the number of words, so the unsigned counter ends cleanly at
            // 0.
            for (std::size_t n = std::min<std::size_t>(12, words.size() - i); n >= 1; --n) {
                const std::size_t s = words[i].first, e = words[i + n - 1].second;
                std::size_t before = 0, after = 0;
                // The test s > before comes before the access, since at the start of the text the
                // unsigned index s - before - 1 would wrap around.
                while (before < 3 && s > before && is_edge_punctuation(static_cast<unsigned char>(text[s - before - 1])))
                    ++before;
                while (after < 3 && e + after < text.size() &&
                       is_edge_punctuation(static_cast<unsigned char>(text[e + after])))
                    ++after;
                // Testing before decrementing lets the unsigned counter reach 0 and then stop, so
                // the form without added punctuation is tried as well.
                for (std::size_t b = before + 1; b-- > 0;)
                    for (std::size_t a = after + 1; a-- > 0;)
                        if (text.compare(s - b, e + a - (s - b), known) == 0) return true;
            }
        }
        return false;
    }

    TEST(substitute_of, every_kind_restores_and_is_found_by_the_boundary_rule)
    {
        const auto p = make_pseudonymizer();
        // Several values begin or end in punctuation, such as "(+44)", "fe80::" and "/jdupont/".
        // They matter because a run of words alone would miss those bytes, and only the widening
        // can bring them back.
        const std::vector<std::pair<entity_kind, std::string>> rows = {
            {KIND_PERSON, "J. Martin"},          {KIND_ORG, "Acme Widgets Inc."},
            {KIND_LOCATION, "Saint-Malo"},       {KIND_ADDRESS, "3 bis, rue Haute"},
            {KIND_EMAIL, "a.b@example.org"},     {KIND_URL, "https://example.org/u/jdupont/"},
            {KIND_PHONE, "+33 6 12 34 56 78"},   {KIND_PHONE, "(+44) 20 7946 0958"},
            {KIND_IBAN, "DE89370400440532013000"}, {KIND_CARD, "4111-1111-1111-1111"},
            {KIND_NIR, "255081416802538"},       {KIND_SIRET, "73282932000074"},
            {KIND_ID, "AB-1234-XY"},             {KIND_IPV4, "10.0.0.1"},
            {KIND_IPV6, "::1"},                  {KIND_IPV6, "fe80::"},
            {KIND_MAC, "00:1A:2B:3C:4D:5E"},     {KIND_PLATE, "AB-123-CD"},
            {KIND_GEO, "-33.8688, +151.2093"},   {KIND_DATE, "1er mars 2024"},
            {KIND_TITLE, "Mme"},                 {KIND_GENDER, "F"},
            {KIND_NATIONALITY, "belge"},         {KIND_PHONE, "12345"},
        };
        for (const auto& [kind, value] : rows) {
            std::string tag;
            const std::string substitute = dlib::substitute_of(*p, kind, value, &tag);
            entity_kind restored_kind = KIND_NONE;
            std::string restored;
            ASSERT_TRUE(p->restore_tag(tag, restored_kind, restored)) << tag;
            EXPECT_EQ(restored, value) << tag;
            EXPECT_EQ(restored_kind, kind);
            // The texts put further punctuation, a line end or the end of the text next to the
            // substitute. Around a substitute that begins with "(+", the bracket makes three bytes
            // before the first word, which is just what the rule allows.
            for (const std::string& text : {"Voir " + substitute + ", merci.", "(" + substitute + ")",
                                            substitute + "\n", "x: " + substitute + "."})
                EXPECT_TRUE(found_by_boundary_rule(text, substitute)) << "[" << text << "]";
        }
    }

    // The tag of a PHONE or DATE value as built_tag made it when every built
    // tag was restored in full to check it; "unencodable" where it raised.
    // The body a PHONE or DATE value gets when its kind can make one.
    bool made_body(const dlib::pseudonymizer& p, entity_kind kind, std::string_view value, std::string& body)
    {
        if (kind == KIND_PHONE) return dlib::format_preserving_substitute(p, kind, value, body, true);
        // The mode is tested first, so without date shifting no body is made here and the value
        // goes to the opaque form.
        return p.date_mode() == dlib::pseudonymizer::date_shift && p.date_body(value, body);
    }

    // The reference for tag(): it takes the body of the kind if one was made and restores it in
    // full, otherwise the opaque body under the same test. Both use one check, since that depends
    // on the value and not on the body.
    std::string former_built_tag(const dlib::pseudonymizer& p, entity_kind kind, std::string_view value)
    {
        std::string body;
        const bool made = made_body(p, kind, value, body);
        const std::string check = p.check_characters(kind, value, {});
        const std::string name = "[[" + entity_kind_name(kind) + ":";
        std::string result;
        if (made) result = name + body + "#" + check + "]]";
        // The order matters: when no body was made, result is still empty and must not be handed
        // to the check.
        if (!made || !p.is_restorable_plain(result, value)) {
            const std::string opaque = p.opaque_body(kind, value);
            // An empty opaque body means that the value cannot be carried. It is passed on as an
            // empty result, so that the next line refuses it without trying to restore it.
            result = opaque.empty() ? std::string() : name + opaque + "#" + check + "]]";
            if (result.empty() || !p.is_restorable_plain(result, value)) return "unencodable";
        }
        return result;
    }

    // Turns the exception into the word former_built_tag() returns, so refusals and tags compare
    // as plain strings. A real tag begins with "[[" and cannot be mistaken for it.
    std::string tag_or_refusal(const dlib::pseudonymizer& p, entity_kind kind, const std::string& value)
    {
        try {
            return p.tag(kind, value);
        } catch (const dlib::unencodable_value_error&) {
            return "unencodable";
        }
    }

    // Values of a kind and values near it: real ones cut, joined and salted
    // with separators, brackets and tag-like text, characters beyond ASCII
    // (the spaces and dashes numbers are printed with among them), invisible
    // ones and zero bytes; a few empty or very long.
    std::vector<std::string> generated_values(const std::vector<std::string>& seeds, std::uint32_t seed)
    {
        // The zero byte is made with a count, because the literal "\0" converted to a string would
        // stop at the zero and be empty.
        static const std::vector<std::string> pieces = {
            "0", "1", "7", "00", "33", "44", "9", " ", "-", ".", "+", "(", ")", "/", ":", "#", "!", "~", "[[", "]]",
            "[[PHONE:06 12#ABC]]", "[[DATE:2024-03-01#7QX]]", "\u00a0", "\u202f", "\u2011", "\u2212", "\u200b",
            "\u2060", "\ufeff", "é", "\xf0\x9f\x98\x80", std::string(1, '\0'), "\t", "a", "Z", "mars", "May"};
        // A fixed seed makes a failure repeatable. The numbers are reduced with % and not by a
        // standard distribution, whose results may differ between libraries, while the output of
        // mt19937 is fixed by the standard.
        std::mt19937 random(seed);
        const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        std::vector<std::string> values = {""};
        for (const std::string& s : seeds) values.push_back(s);
        for (int i = 0; i < 1500; ++i) {
            std::string v = seeds[pick(seeds.size())];
            const std::size_t edits = pick(4);
            for (std::size_t e = 0; e < edits; ++e) {
                const std::string& piece = pieces[pick(pieces.size())];
                // The extra 1 allows insertion at the very end and keeps the divisor above zero
                // when the value is empty.
                const std::size_t at = pick(v.size() + 1);
                // Replacing takes out a single byte, which may be half of a UTF-8 character, so
                // the values also include invalid text. At the end there is nothing to replace,
                // and the piece is inserted.
                if (pick(3) == 0 && at < v.size())
                    v.replace(at, 1, piece);
                else
                    v.insert(at, piece);
            }
            values.push_back(v);
        }
        for (int i = 0; i < 300; ++i) {
            std::string v;
            const std::size_t n = pick(14);
            for (std::size_t k = 0; k < n; ++k)
                v += pick(2) == 0 ? std::to_string(pick(10)) : pieces[pick(pieces.size())];
            values.push_back(v);
        }
        return values;
    }

    // A tag just built is checked without reading back a body whose
    // reading is known from how it was built: over generated PHONE and
    // DATE values (under two date shifts) tag() gives what the full check
    // gave, and the quick check answers as the full one for each body made.
    TEST(tag, built_tags_are_checked_as_the_full_restore_checks_them)
    {
        const auto p = make_pseudonymizer();
        const dlib::pseudonymization_key key(test_support::test_key('\x33'));
        dlib::pseudonymizer_options wide;
        // 5,200 weeks are 36,400 days, nearly 100 years. The seeds include dates in the years 999,
        // 1000 and 9999, where a shift of that size can cross the limits of four-digit years.
        wide.shift_weeks = 5200;
        wide.month_first = 1;
        const dlib::pseudonymizer far(key, wide);

        const std::vector<std::string> phones = {
            "+33 6 12 34 56 78", "0033 1 44 55 66 77", "+44 20 7946 0958", "+1 (212) 555-0134", "+49 30 901820",
            "06\u00a012\u00a034\u00a056\u00a078", "06 12 34 56 78", "0612345678", "+7 495 123-45-67", "123456",
            "1234567", "+3312345", "00441234567890", "0017 1234 5678", "00 33 1 23 45 67 89", "(+44) 20 7946 0958"};
        const std::vector<std::string> dates = {
            "2024-03-01", "01/03/2024", "03/01/50", "1er mars 2024", "5 May 1999", "March 2024", "2024",
            "31.12.9999", "01.01.1000", "12/03/21", "29/02/2024", "5. Okt. 2020", "5 de mayo de 2011", "03/2024",
            "1 janvier 0999", "9999", "1000-01-01", "Dec 31, 1999"};

        // Long phones: bodies that fit the tag region, the last exactly, and
        // one a byte longer, which the region's limit refuses; too long for
        // an opaque body as well, that value cannot be encoded.
        const std::string digits = "06 12 34 56 78";
        // The region also holds "PHONE:" with 6 bytes and "#ABC" with 4, so this is what remains
        // for the body. A phone body is as long as its value, so sizes around this number test the
        // limit from both sides.
        const std::size_t region_room = dlib::max_tag_region_bytes - (6 + 4);
        std::vector<std::string> phone_values = generated_values(phones, 11);
        for (const std::size_t size : {std::size_t{9000}, region_room - 1, region_room, region_room + 1})
            phone_values.push_back(digits + std::string(size - digits.size(), ' '));

        // Counts for PHONE ([0]) and DATE ([1]) values.
        std::size_t made[2] = {}, refused[2] = {}, opaque[2] = {};
        // The cast gives both entries of the list the same pointer type, without which the loop
        // could not deduce one.
        for (const dlib::pseudonymizer* q : {static_cast<const dlib::pseudonymizer*>(p.get()), &far}) {
            for (const auto& [kind, values] : {std::pair{KIND_PHONE, phone_values},
                                               std::pair{KIND_DATE, generated_values(dates, 12)}}) {
                for (const std::string& value : values) {
                    const std::string expected = former_built_tag(*q, kind, value);
                    EXPECT_EQ(tag_or_refusal(*q, kind, value), expected) << entity_kind_name(kind) << " " << value;
                    // The refusal word is ruled out first, since only a tag has its last body byte
                    // at size - 7. The comparison with KIND_DATE serves as the index, 0 for PHONE
                    // and 1 for DATE.
                    if (expected != "unencodable" && expected[expected.size() - 7] == '!') ++opaque[kind == KIND_DATE];

                    std::string body;
                    // Values without a body of their kind were already compared as whole tags
                    // above. What follows holds the quick check against the full one, for accepted
                    // and for refused bodies.
                    if (!made_body(*q, kind, value, body)) continue;
                    ++made[kind == KIND_DATE];
                    const std::string tag =
                        "[[" + entity_kind_name(kind) + ":" + body + "#" + q->check_characters(kind, value, {}) + "]]";
                    const bool full = q->is_restorable_plain(tag, value);
                    if (!full) ++refused[kind == KIND_DATE];
                    EXPECT_EQ(q->is_built_tag_restorable(kind, tag, body, value), full) << tag;
                }
            }
        }
        // The values reach bodies that restore, phone bodies the check
        // refuses and values of both kinds left to the opaque body.
        EXPECT_GT(made[0], 1000u);
        EXPECT_GT(made[1], 300u);
        EXPECT_GT(refused[0], 10u);
        EXPECT_GT(opaque[0], 1000u);
        EXPECT_GT(opaque[1], 1000u);
    }
}
