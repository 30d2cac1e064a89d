// The data-protection stand-in: sealed secrets open only on this machine,
// for this account and under their label; the machine secret is made once
// and used only when it is the process's own, private file.
#include "platform/data_protection.h"

#include "platform/accounts.h"
#include "platform/random_source.h"
#include "tests/platform/openssl_sealing.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;
        using platform::unseal_outcome;

        // Default purpose for both helpers below; a blob opens only under the purpose it was
        // sealed with.
        constexpr std::string_view label = "Morvantel master key";

        std::string read_all(const fs::path& p)
        {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }

        // Seals under the current sandbox's machine secret, and the first call there also creates
        // that secret. Several tests call it just for this effect. A failure is recorded without
        // stopping the test, so the returned blob may then be unusable.
        std::string sealed(std::string_view secret, std::string_view purpose = label)
        {
            std::string blob;
            EXPECT_TRUE(platform::seal_secret(openssl_sealing, purpose, secret, blob));
            return blob;
        }

        unseal_outcome opened(std::string_view blob, std::string& out, std::string_view purpose = label)
        {
            return platform::open_secret(openssl_sealing, purpose, blob, out);
        }

        TEST(data_protection, secrets_round_trip_and_the_machine_secret_is_made_private)
        {
            sandbox box;
            // Covers the empty secret, a single byte, and lengths on both sides of a few cipher
            // blocks. The fill letter varies with the length: 32 % 26 is 6, giving 'g'.
            for (std::size_t n : {0u, 1u, 32u, 1000u})
            {
                const std::string secret(n, static_cast<char>('a' + n % 26));
                const std::string blob = sealed(secret);
                // The fixed overhead is 5 bytes of magic, 4 of account, 16 of salt and a 32-byte
                // tag, 57 in all; the ciphertext is as long as the secret.
                ASSERT_EQ(blob.size(), n + 57);
                // The old content must be replaced, which matters most for the empty secret.
                std::string back = "junk";
                ASSERT_EQ(opened(blob, back), unseal_outcome::opened);
                EXPECT_EQ(back, secret);
            }
            const fs::path secret_file = box / "etc/morvantel/machine.secret";
            EXPECT_EQ(platform::machine_secret_path(), secret_file.string());
            struct stat st;
            // lstat looks at the entry itself, so a symbolic link would not pass as a regular
            // file.
            ASSERT_EQ(::lstat(secret_file.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_uid, platform::process_uid());
            EXPECT_EQ(st.st_size, 32);
            // A count of one entry shows that making the secret leaves no temporary file beside
            // it.
            EXPECT_EQ(std::distance(fs::directory_iterator(secret_file.parent_path()), fs::directory_iterator()), 1);
        }

        // The blob taken apart by hand, as its layout says.
        TEST(data_protection, the_blob_has_its_documented_layout)
        {
            sandbox box;
            const std::string secret = "0123456789abcdef0123456789abcdef";
            const std::string blob = sealed(secret);
            const std::string machine = read_all(box / "etc/morvantel/machine.secret");
            const auto uid = static_cast<std::uint32_t>(platform::process_uid());
            // The account is stored with its highest byte first: uid 1000 becomes 00 00 03 e8.
            const std::string account{static_cast<char>(uid >> 24), static_cast<char>(uid >> 16),
                                      static_cast<char>(uid >> 8), static_cast<char>(uid)};
            EXPECT_EQ(blob.substr(0, 5), "MVDP1");
            EXPECT_EQ(blob.substr(5, 4), account);
            // The explicit length 26 keeps the NUL that separates the 25-character text from the
            // account bytes; without it the literal would end before the NUL and the derived keys
            // would differ.
            const std::string info = std::string("morvantel data protection\0", 26) + account + std::string(label);
            // The 16 bytes at offset 9 are the salt. The 80 derived bytes split into the cipher
            // key (0 to 31), the HMAC key (32 to 63) and the initial counter block (64 to 79).
            const std::string keys = openssl_hkdf(machine, blob.substr(9, 16), info, 80);
            // The tag covers everything before it, so magic, account and salt are authenticated
            // along with the ciphertext.
            EXPECT_EQ(openssl_hmac(keys.substr(32, 32), blob.substr(0, blob.size() - 32)), blob.substr(blob.size() - 32));
            // Ciphertext begins at 5 + 4 + 16 = 25 and is decrypted in place.
            std::string plain = blob.substr(25, secret.size());
            openssl_ctr(keys.substr(0, 32), reinterpret_cast<const unsigned char*>(keys.data()) + 64,
                        reinterpret_cast<unsigned char*>(plain.data()), plain.size());
            EXPECT_EQ(plain, secret);
        }

        TEST(data_protection, every_changed_or_cut_blob_is_refused)
        {
            sandbox box;
            const std::string blob = sealed("a secret of some length");
            // Flips the top bit of one byte at a time. The 23-byte secret makes an 80-byte blob,
            // so the loop reaches the header, salt, ciphertext and tag.
            for (std::size_t at = 0; at < blob.size(); ++at)
            {
                std::string bad = blob;
                bad[at] = static_cast<char>(bad[at] ^ 0x80);
                std::string out = "junk";
                // The outcome shows the order of the checks: magic in bytes 0 to 4, then account
                // in bytes 5 to 8, and the tag for the rest.
                const unseal_outcome expected = at < 5   ? unseal_outcome::malformed
                                                : at < 9 ? unseal_outcome::other_account
                                                         : unseal_outcome::not_authentic;
                EXPECT_EQ(opened(bad, out), expected) << "byte " << at;
                EXPECT_TRUE(out.empty());
            }
            std::string out;
            // At 79 bytes the blob still has room for all fixed fields, so it fails at the tag; 56
            // bytes is one below the minimum of 57 and is malformed.
            EXPECT_EQ(opened(blob.substr(0, blob.size() - 1), out), unseal_outcome::not_authentic);
            EXPECT_EQ(opened(blob.substr(0, 56), out), unseal_outcome::malformed);
            EXPECT_EQ(opened(blob + "x", out), unseal_outcome::not_authentic);
            EXPECT_EQ(opened("", out), unseal_outcome::malformed);
            // The purpose is not stored in the blob but enters the key derivation, so a wrong one
            // shows up as a failed tag.
            EXPECT_EQ(opened(blob, out, "Morvantel server key"), unseal_outcome::not_authentic);
        }

        TEST(data_protection, a_blob_of_another_account_does_not_open)
        {
            sandbox box;
            const uid_t other = platform::process_uid() + 1000;
            std::string out;
            // Seals once so that the machine secret exists before seal_for_account is used.
            ASSERT_FALSE(sealed("makes the machine secret").empty());
            // The layout made by hand opens for this account: the reference is sound.
            ASSERT_EQ(opened(seal_for_account(platform::process_uid(), label, "mine"), out), unseal_outcome::opened);
            EXPECT_EQ(out, "mine");
            std::string blob = seal_for_account(other, label, "theirs");
            EXPECT_EQ(opened(blob, out), unseal_outcome::other_account);
            // Nor when the account field is rewritten to name this one.
            const auto uid = static_cast<std::uint32_t>(platform::process_uid());
            // With its own uid written in, the blob passes the account check, but the tag and the
            // derived keys still belong to the other account.
            blob[5] = static_cast<char>(uid >> 24);
            blob[6] = static_cast<char>(uid >> 16);
            blob[7] = static_cast<char>(uid >> 8);
            blob[8] = static_cast<char>(uid);
            EXPECT_EQ(opened(blob, out), unseal_outcome::not_authentic);
            EXPECT_TRUE(out.empty());
        }

        TEST(data_protection, a_blob_of_another_machine_does_not_open)
        {
            std::string blob;
            {
                sandbox first;
                blob = sealed("from the first machine");
            }
            // A new sandbox stands for a second machine, and it starts without a secret.
            sandbox second;
            std::string out;
            EXPECT_EQ(opened(blob, out), unseal_outcome::no_machine_secret);
            EXPECT_FALSE(fs::exists(second / "etc/morvantel/machine.secret"));  // opening makes none
            sealed("x");                                                         // now this machine has one
            // A secret now exists but differs from the first machine's, so the outcome moves from
            // no_machine_secret to not_authentic.
            EXPECT_EQ(opened(blob, out), unseal_outcome::not_authentic);
        }

        TEST(data_protection, an_unusable_machine_secret_is_not_used)
        {
            struct row
            {
                const char* what;
                // Damages the secret file in one way. In the link row the target keeps its content
                // and mode, so the refusal is due to the link itself; 31 bytes is one short of the
                // required 32.
                void (*spoil)(const fs::path& secret);
            };
            const row rows[] = {
                {"readable by others", [](const fs::path& s) { fs::permissions(s, fs::perms(0644)); }},
                {"too short", [](const fs::path& s) { fs::resize_file(s, 31); }},
                {"a link", [](const fs::path& s) {
                     fs::rename(s, s.string() + ".real");
                     fs::create_symlink(s.string() + ".real", s);
                 }},
                {"a folder", [](const fs::path& s) {
                     fs::remove(s);
                     fs::create_directory(s);
                 }},
            };
            for (const row& r : rows)
            {
                sandbox box;
                // Sealing comes first because spoil needs an existing secret file to work on.
                const std::string blob = sealed("x");
                r.spoil(box / "etc/morvantel/machine.secret");
                std::string out, again;
                EXPECT_EQ(opened(blob, out), unseal_outcome::no_machine_secret) << r.what;
                // Sealing must fail too, rather than put a new secret in place of the unusable
                // one.
                EXPECT_FALSE(platform::seal_secret(openssl_sealing, label, "y", again)) << r.what;
                EXPECT_TRUE(again.empty());
            }
        }

        TEST(data_protection, a_folder_that_others_may_change_gets_no_secret)
        {
            sandbox box;
            fs::create_directories(box / "etc/morvantel");
            // The folder is opened to everyone before the first seal, so the code meets it as it
            // would an existing one.
            fs::permissions(box / "etc/morvantel", fs::perms(0777));
            std::string blob;
            EXPECT_FALSE(platform::seal_secret(openssl_sealing, label, "x", blob));
            EXPECT_FALSE(fs::exists(box / "etc/morvantel/machine.secret"));
        }

        TEST(data_protection, concurrent_first_uses_agree_on_one_secret)
        {
            sandbox box;
            // Sized before the threads start, so the reference each thread holds to its own
            // element stays valid.
            std::vector<std::string> blobs(8);
            std::vector<std::thread> threads;
            for (std::string& b : blobs)
                threads.emplace_back([&b] { platform::seal_secret(openssl_sealing, label, "shared", b); });
            // All threads must finish before their blobs are read.
            for (std::thread& t : threads) t.join();
            for (const std::string& b : blobs)
            {
                std::string out;
                // Had two threads sealed under different secrets, the blobs made with the one not
                // kept on disk would fail here. A failed seal shows up here as well, since the
                // threads drop its result.
                EXPECT_EQ(opened(b, out), unseal_outcome::opened);
                EXPECT_EQ(out, "shared");
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(box / "etc/morvantel"), fs::directory_iterator()), 1);
        }

        TEST(data_protection, a_failing_random_source_seals_nothing)
        {
            sandbox box;
            // With the machine secret already in place, the failure below comes from the
            // randomness the blob itself needs.
            sealed("make the machine secret first");
            std::string blob = "junk";
            platform::testing::fail_random_source(true);
            // EXPECT rather than ASSERT, so that a failure here still reaches the next line, which
            // turns the random source back on.
            EXPECT_FALSE(platform::seal_secret(openssl_sealing, label, "x", blob));
            platform::testing::fail_random_source(false);
            EXPECT_TRUE(blob.empty());
        }
    }
}
