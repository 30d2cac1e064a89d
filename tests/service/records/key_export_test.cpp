// PBKDF2 against the published vectors and OpenSSL; the export document,
// its import and every refusal; an export carried into a fresh data folder.
#include "service/records/key_export.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/hex_decode.h"
#include "foundation/json.h"
#include "service/records/digests.h"
#include "service/records/master_key.h"
#include "tests/platform/openssl_sealing.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <regex>

namespace morvantel::testing
{
    namespace
    {
        // The importer's three refusals, compared word for word. The first covers a wrong format
        // or version, the second a member with an unusable value, the third a document that is
        // well formed but fails its MAC.
        constexpr const char* not_an_export = "not an export of a Morvantel key";
        constexpr const char* damaged = "the export is damaged";
        constexpr const char* wrong = "wrong passphrase, or a damaged export";

        // The reference derivation. It returns raw bytes, zero bytes included, so results must be
        // compared as whole strings with their lengths.
        std::string openssl_pbkdf2(std::string_view password, std::string_view salt, int iterations,
                                   std::size_t length)
        {
            std::string out(length, '\0');
            PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                              reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                              iterations, EVP_sha256(), static_cast<int>(length),
                              reinterpret_cast<unsigned char*>(out.data()));
            return out;
        }

        // RFC 7914, section 11.
        TEST(pbkdf2_hmac_sha256, published_vectors)
        {
            // An output of 64 bytes takes two SHA-256 blocks, so the block counter is tested
            // beyond its first value.
            EXPECT_EQ(pbkdf2_hmac_sha256("passwd", "salt", 1, 64),
                      dlib::from_hex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                     "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
            EXPECT_EQ(pbkdf2_hmac_sha256("Password", "NaCl", 80000, 64),
                      dlib::from_hex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                                     "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"));
        }

        TEST(pbkdf2_hmac_sha256, agrees_with_openssl_on_random_inputs)
        {
            std::mt19937_64 rng(99);
            for (int round = 0; round < 60; ++round)
            {
                // Passwords past 64 bytes are hashed first, as HMAC says.
                std::string password(rng() % 150, '\0'), salt(rng() % 40, '\0');
                for (char& c : password) c = static_cast<char>(rng());
                for (char& c : salt) c = static_cast<char>(rng());
                // The added 1 keeps both counts off zero, which the function refuses. Lengths
                // reach 100 bytes, that is three full 32-byte blocks and part of a fourth, so
                // cutting the last block short is covered as well.
                const auto iterations = static_cast<std::uint32_t>(1 + rng() % 40);
                const std::size_t length = 1 + rng() % 100;
                ASSERT_EQ(pbkdf2_hmac_sha256(password, salt, iterations, length),
                          openssl_pbkdf2(password, salt, static_cast<int>(iterations), length))
                    << "round " << round;
            }
        }

        TEST(pbkdf2_hmac_sha256, zero_counts_are_refused)
        {
            struct row { std::uint32_t iterations; std::size_t length; const char* message; };
            // Each row has a single zero, so the message shows which of the two checks fired.
            const row rows[] = {
                {0, 32, "pbkdf2_hmac_sha256(): the iteration count must be positive"},
                {1, 0, "pbkdf2_hmac_sha256(): the output length must be positive"},
            };
            for (const row& r : rows)
            {
                try
                {
                    // The result doesn't matter here: coming back without an exception is itself
                    // the failure, recorded on the next line.
                    pbkdf2_hmac_sha256("p", "s", r.iterations, r.length);
                    ADD_FAILURE() << r.message;
                }
                catch (const dlib::crypto_error& e)
                {
                    EXPECT_STREQ(e.what(), r.message);
                }
            }
        }

        // 32 bytes counting up from 0x00. The leading zero byte would cut the key to nothing in
        // code that handled it as a C string.
        const std::string master = dlib::from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        const std::string passphrase = "correct horse battery staple";

        // Builds a document with OpenSSL alone, as another writer would.
        json foreign_document(std::string_view key, std::string_view pass, int iterations)
        {
            // Fixed values make the document the same on each call. The salt's base64 text is AQEB
            // five times and then AQ==, which the damaged salt row below relies on.
            const std::string salt(16, '\x01'), iv(16, '\x02');
            // One derivation yields both keys: the first 32 bytes encipher the master key, the
            // last 32 authenticate the document.
            const std::string derived = openssl_pbkdf2(pass, salt, iterations, 64);
            std::string enciphered(key);
            // Works in place on the copy of the key. In counter mode enciphering and deciphering
            // are the same operation, so the layout test uses this call to get the key back.
            openssl_ctr(derived.substr(0, 32), reinterpret_cast<const unsigned char*>(iv.data()),
                        reinterpret_cast<unsigned char*>(enciphered.data()), enciphered.size());
            json doc = json::empty_object();
            doc["iterations"] = iterations;
            // The MAC covers the raw bytes of salt, iv and enciphered key in this order, not their
            // base64 texts. The iteration count is not part of the input, but a different count
            // gives a different MAC key.
            doc["mac"] = base64_encode(openssl_hmac(derived.substr(32), salt + iv + enciphered));
            doc["version"] = 1;
            doc["format"] = "morvantel-master-key";
            doc["salt"] = base64_encode(salt);
            doc["iv"] = base64_encode(iv);
            doc["key"] = base64_encode(enciphered);
            // An unknown member must not stop an import. The document also has no "kdf" member,
            // though the exporter writes one, so an import has to work without it.
            doc["comment"] = "members in another order, one more member";
            return doc;
        }

        // Turns an import into one comparable text: "imported" or the error. The key starts as
        // "stale" so that the check below proves a refused import clears it and leaves no old
        // value for a caller to use.
        std::string import_error(const std::string& document, std::string_view pass = passphrase)
        {
            std::string key = "stale", error;
            if (import_master_key(document, pass, key, error)) return "imported";
            EXPECT_TRUE(key.empty());
            return error;
        }

        TEST(key_export, full_strength_export_has_its_layout_and_imports)
        {
            const std::string doc = export_master_key(master, passphrase);
            // Member order, indentation and the final newline are all fixed. The base64 lengths
            // give the sizes: 22 characters and == stand for 16 bytes, 43 and = for 32 bytes.
            const std::regex layout(
                "\\{\n"
                "  \"format\": \"morvantel-master-key\",\n"
                "  \"version\": 1,\n"
                "  \"kdf\": \"pbkdf2-sha256\",\n"
                "  \"iterations\": 600000,\n"
                "  \"salt\": \"[A-Za-z0-9+/]{22}==\",\n"
                "  \"iv\": \"[A-Za-z0-9+/]{22}==\",\n"
                "  \"key\": \"[A-Za-z0-9+/]{43}=\",\n"
                "  \"mac\": \"[A-Za-z0-9+/]{43}=\"\n"
                "\\}\n");
            EXPECT_TRUE(std::regex_match(doc, layout)) << doc;
            // The enciphered key is the master key under the passphrase's
            // AES key, checked with OpenSSL.
            const json parsed = json::parse_or_null(doc);
            const std::string salt = base64_decode(parsed.member("salt").text);
            const std::string iv = base64_decode(parsed.member("iv").text);
            const std::string derived = openssl_pbkdf2(passphrase, salt, 600000, 64);
            std::string key = base64_decode(parsed.member("key").text);
            openssl_ctr(derived.substr(0, 32), reinterpret_cast<const unsigned char*>(iv.data()),
                        reinterpret_cast<unsigned char*>(key.data()), key.size());
            EXPECT_EQ(key, master);
            // The enciphered key is decoded afresh from the document, because the variable key was
            // deciphered in place above and the MAC is taken over the enciphered bytes.
            EXPECT_EQ(base64_decode(parsed.member("mac").text),
                      openssl_hmac(derived.substr(32), salt + iv + base64_decode(parsed.member("key").text)));

            std::string imported, error;
            ASSERT_TRUE(import_master_key(doc, passphrase, imported, error)) << error;
            EXPECT_EQ(imported, master);
        }

        TEST(key_export, two_exports_of_one_key_differ)
        {
            // This function takes the iteration count as a parameter. 100,000 is accepted on
            // import while 99,999 is refused, so it keeps the tests quick and the documents valid.
            const json a = json::parse_or_null(key_export_detail::export_master_key(master, passphrase, 100000));
            const json b = json::parse_or_null(key_export_detail::export_master_key(master, passphrase, 100000));
            // Salt and iv must be new for each export. Reusing both under one passphrase would
            // repeat the key stream, and the enciphered key would come out the same.
            EXPECT_NE(a.member("salt").text, b.member("salt").text);
            EXPECT_NE(a.member("iv").text, b.member("iv").text);
            EXPECT_NE(a.member("key").text, b.member("key").text);
        }

        TEST(key_export, a_document_of_another_writer_imports)
        {
            std::string key, error;
            ASSERT_TRUE(import_master_key(foreign_document(master, passphrase, 100000).dump(), passphrase, key, error))
                << error;
            EXPECT_EQ(key, master);
        }

        TEST(key_export, documents_that_are_not_exports)
        {
            const json good = foreign_document(master, passphrase, 100000);
            struct row { const char* what; std::string document; };
            // Each call starts from a copy of the good document, so a row differs from an
            // importable one in a single member.
            auto changed = [&](const char* member, json value) {
                json d = good;
                d[member] = std::move(value);
                return d.dump();
            };
            json without_format = good;
            without_format.erase("format");
            // The odd versions probe the number handling: 0.99 must not be rounded up to 1, and
            // 1e300 lies far outside any integer type, so it has to be refused before a
            // conversion.
            const row rows[] = {
                {"not JSON", "{\"format\": "},
                {"an array", "[1]"},
                {"version 2", changed("version", 2)},
                {"version as text", changed("version", "1")},
                {"version 0.99", changed("version", 0.99)},
                {"version 1e300", changed("version", 1e300)},
                {"no format", without_format.dump()},
                {"other format", changed("format", "morvantel-master-key ")},
                {"format not a text", changed("format", 1)},
            };
            for (const row& r : rows) EXPECT_EQ(import_error(r.document), not_an_export) << r.what;
        }

        TEST(key_export, damaged_documents)
        {
            const json good = foreign_document(master, passphrase, 100000);
            auto changed = [&](const char* member, json value) {
                json d = good;
                d[member] = std::move(value);
                return d.dump();
            };
            // Valid base64 of the wrong size, so the length check has to catch it and not the
            // decoder. The MAC doesn't fit the shortened key either, yet the expected answer is
            // "damaged", so the size must be judged first.
            const std::string key31 = base64_encode(base64_decode(good.member("key").text).substr(0, 31));
            struct row { const char* what; std::string document; };
            // The count rows lie one below 100,000 and one above 10,000,000. The salt row replaces
            // one character of the true text with an asterisk and keeps its length. The iv row
            // stores a default json value and leaves the member name in place.
            const row rows[] = {
                {"99,999 iterations", changed("iterations", 99999)},
                {"10,000,001 iterations", changed("iterations", 10000001)},
                {"iterations as text", changed("iterations", "100000")},
                {"key of 31 bytes", changed("key", key31)},
                {"salt outside base64", changed("salt", "AQEBAQEBAQEBAQEBAQEB*Q==")},
                {"iv missing", changed("iv", json())},
                {"mac not a text", changed("mac", 5)},
            };
            for (const row& r : rows) EXPECT_EQ(import_error(r.document), damaged) << r.what;
        }

        TEST(key_export, accepted_variants)
        {
            const json good = foreign_document(master, passphrase, 100000);
            json fractional = good;
            // A fraction above 1 still counts as version 1, while 0.99 is refused in the test of
            // documents that are not exports.
            fractional["version"] = 1.5;
            json spaced = good;
            const std::string key_text = good.member("key").text;
            // White space goes in after characters 4 and 14 of the key text. The MAC still holds
            // because it is taken over the decoded bytes.
            spaced["key"] = key_text.substr(0, 4) + " \t" + key_text.substr(4, 10) + "\r\n" + key_text.substr(14);
            // A repeated member counts with its last value.
            std::string repeated = good.dump();
            // Position 1 is just after the opening brace, so version 7 comes first and the
            // document's own version 1 last. If the first value counted, the import would be
            // refused.
            repeated.insert(1, "\"version\":7,");
            for (const std::string& doc : {fractional.dump(), spaced.dump(), repeated})
                EXPECT_EQ(import_error(doc), "imported") << doc;
        }

        TEST(key_export, wrong_passphrase_or_changed_bits)
        {
            const json good = foreign_document(master, passphrase, 100000);
            // One extra letter is enough to change both derived keys, and the MAC check fails. The
            // message names both causes because a mismatch can't tell them apart.
            EXPECT_EQ(import_error(good.dump(), "correct horse battery stapler"), wrong);
            for (const char* member : {"key", "mac", "salt", "iv"})
            {
                std::string raw = base64_decode(good.member(member).text);
                // Flips one bit in the middle byte: index 8 of the 16-byte salt and iv, index 16
                // of the 32-byte key and mac. Sizes and base64 stay valid, so the change shows up
                // in the MAC comparison alone.
                raw[raw.size() / 2] = static_cast<char>(raw[raw.size() / 2] ^ 0x04);
                json d = good;
                d[member] = base64_encode(raw);
                EXPECT_EQ(import_error(d.dump()), wrong) << member;
            }
        }

        TEST(key_export, an_export_carried_into_a_fresh_data_folder)
        {
            std::string exported;
            // Declared outside the block because the first sandbox ends with it. The export text
            // and these derived keys are all that is carried over to the second half.
            derived_keys first;
            {
                sandbox old_machine;
                std::string key, error;
                bool created = false;
                ASSERT_TRUE(load_or_create_master_key((old_machine / "data/keys").string(), key, created, error));
                exported = key_export_detail::export_master_key(key, passphrase, 100000);
                first = derive_keys(key);
            }
            sandbox new_machine;
            const std::string keys = (new_machine / "data/keys").string();
            std::string imported, error, loaded;
            ASSERT_TRUE(import_master_key(exported, passphrase, imported, error)) << error;
            // The save has to come before the load. With no key in the folder,
            // load_or_create_master_key would make a new one, and the derived keys would differ
            // from the first set.
            ASSERT_TRUE(save_master_key(keys, imported, error)) << error;
            // Starts as true so that the check for false proves the call set it, and with it that
            // the saved key was found.
            bool created = true;
            ASSERT_TRUE(load_or_create_master_key(keys, loaded, created, error)) << error;
            EXPECT_FALSE(created);
            EXPECT_EQ(loaded, imported);
            // Same pseudonymisation key, hence the same engine fingerprint and tags.
            const derived_keys second = derive_keys(loaded);
            // The derivation depends on the master key alone, so equal masters must give equal
            // keys on both machines. All three are compared, since the vault has separate keys for
            // encryption and authentication.
            EXPECT_EQ(second.pseudonymization_key, first.pseudonymization_key);
            EXPECT_EQ(second.vault_encryption_key, first.vault_encryption_key);
            EXPECT_EQ(second.vault_authentication_key, first.vault_authentication_key);
        }
    }
}
