// The vault: blob files, their tampering, ids, listing and the sweep of
// leftovers; AES-CTR against the published vectors and OpenSSL.
#include "service/records/vault_store.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/hex_decode.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <openssl/evp.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;

        // Reads the bytes unchanged up to the end of the file; the empty braces stand for the end
        // iterator. A file that cannot be opened gives an empty string.
        std::string read_all(const fs::path& p)
        {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }

        // Makes the parent folders first, so a test can plant a file in a shard that no seal has
        // created. An existing file is replaced whole, and zero bytes are kept because the length
        // comes from the view.
        void write_all(const fs::path& p, std::string_view bytes)
        {
            fs::create_directories(p.parent_path());
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }

        // The members are built in the order they are declared, and the vault takes its folder and
        // both keys from those above it, so it must stay last. The two keys differ, so a mix-up of
        // encryption and authentication would show.
        class vault_test : public ::testing::Test
        {
        protected:
            sandbox box;
            std::string folder = (box / "data/vault").string();
            std::string enc = std::string(32, '\x11');
            std::string auth = std::string(32, '\x22');
            vault_store vault{folder, enc, auth};

            fs::path path(const std::string& id) { return vault.path_of(id); }
        };

        TEST_F(vault_test, sealed_bytes_open_again_and_the_file_has_its_layout)
        {
            // The sizes sit on both sides of the 16-byte AES block, with the empty text at one end
            // and many blocks at the other.
            for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 1000u, 70000u})
            {
                std::string plain(n, '\0');
                // The pattern gives neighbouring bytes different values, so shifted or swapped
                // bytes would not compare equal.
                for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<char>(i * 7 + 3);
                const std::string id = vault.seal(plain);
                ASSERT_TRUE(vault_store::valid_id(id)) << id;
                const std::string file = read_all(path(id));
                // The 53 bytes are 5 of magic, 16 of nonce and 32 of tag. CTR mode adds no
                // padding, so the cipher text is as long as the plain text and an empty text gives
                // a file of exactly 53 bytes.
                ASSERT_EQ(file.size(), n + 53);
                EXPECT_EQ(file.substr(0, 5), "MVTV1");
                // The first two characters of the id name the shard folder, and the file itself
                // still carries the full id.
                EXPECT_EQ(path(id).parent_path().filename().string(), id.substr(0, 2));
                EXPECT_EQ(path(id).filename().string(), id + ".bin");
                // Shorter texts are left out because a single byte could turn up in the cipher
                // text by chance, and an empty search text is found in any string.
                if (n >= 16) { EXPECT_EQ(file.find(plain.substr(0, 16)), std::string::npos); }
                // The old content shows that open replaces its output instead of appending to it.
                std::string back = "junk";
                ASSERT_TRUE(vault.open(id, back)) << n;
                EXPECT_EQ(back, plain);
                EXPECT_TRUE(vault.exists(id));
            }
        }

        // The file laid out by hand with OpenSSL: the vault's format is what
        // the layout says, not merely what seal and open agree on.
        TEST_F(vault_test, a_blob_written_with_openssl_opens)
        {
            // The id is chosen by hand, so path_of has to give a place for a blob that was never
            // sealed.
            const std::string id = "0123456789abcdef0123456789abcdef";
            const std::string plain = "the original bytes of a protected file";
            // The last byte is 0xff so that the counter carries at once. The 38 bytes of plain
            // text take three blocks, and the counter for the second one ends in 06 00 after 05
            // ff.
            const unsigned char nonce[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 0xff};
            std::string cipher(plain.size(), '\0');
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            int len = 0;
            EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char*>(enc.data()),
                               nonce);
            // CTR works as a stream, so this one call gives all the cipher bytes and no final
            // block is needed.
            EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                              reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
            EVP_CIPHER_CTX_free(ctx);
            std::string body = "MVTV1" + std::string(reinterpret_cast<const char*>(nonce), 16) + cipher;
            unsigned char tag[32];
            std::size_t tag_len = sizeof tag;
            // The tag covers the id as well as the body, but the id is not written into the file.
            // That ties a blob to its name: moved under another id, it fails the check.
            std::string mac_input = id + body;
            EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, auth.data(), auth.size(),
                      reinterpret_cast<const unsigned char*>(mac_input.data()), mac_input.size(), tag, sizeof tag,
                      &tag_len);
            // The tag goes last, after the magic, the nonce and the cipher text.
            write_all(path(id), body + std::string(reinterpret_cast<const char*>(tag), 32));
            std::string back;
            ASSERT_TRUE(vault.open(id, back));
            EXPECT_EQ(back, plain);
        }

        // The 19 bytes of text give a file of 72, and each of them is altered in turn, so magic,
        // nonce, cipher text and tag are all covered.
        TEST_F(vault_test, every_changed_byte_is_refused)
        {
            const std::string id = vault.seal("0123456789abcdefXYZ");
            const std::string good = read_all(path(id));
            for (std::size_t at = 0; at < good.size(); ++at)
            {
                // Starting from the good bytes each time keeps the damage to a single bit;
                // otherwise the changes would pile up from round to round.
                std::string bad = good;
                bad[at] = static_cast<char>(bad[at] ^ 0x01);
                write_all(path(id), bad);
                std::string out = "junk";
                EXPECT_FALSE(vault.open(id, out)) << "byte " << at;
                // A refusal also clears the output, so a caller that ignores the result is not
                // left with old or half-decoded bytes.
                EXPECT_TRUE(out.empty());
            }
        }

        TEST_F(vault_test, cut_foreign_moved_and_wrongly_keyed_blobs_are_refused)
        {
            const std::string id = vault.seal("secret");
            const std::string good = read_all(path(id));
            const std::string other = "ffffffffffffffffffffffffffffffff";
            std::string out;

            write_all(path(other), good);  // copied under another id
            EXPECT_FALSE(vault.open(other, out));

            // Only the authentication key differs. The encryption key would still decrypt the blob
            // correctly, so the refusal comes from the tag alone.
            vault_store other_keys(folder, std::string(32, '\x11'), std::string(32, '\x23'));
            EXPECT_FALSE(other_keys.open(id, out));

            struct row { const char* what; std::string bytes; };
            // The sealed text has 6 bytes and its file 59. A cut at 52 is one byte below the
            // smallest possible file, while the cuts and additions near the end keep a plausible
            // size and have to be caught by the tag.
            const row rows[] = {
                {"empty", ""},
                {"52 bytes with magic", good.substr(0, 52)},
                {"one byte short", good.substr(0, good.size() - 1)},
                {"one byte more", good + "x"},
                {"other magic", "MVTV2" + good.substr(5)},
            };
            for (const row& r : rows)
            {
                write_all(path(id), r.bytes);
                // Filled again for each row, because the refusal before it has emptied the string.
                out = "junk";
                EXPECT_FALSE(vault.open(id, out)) << r.what;
                EXPECT_TRUE(out.empty()) << r.what;
            }
            EXPECT_FALSE(vault.open("00000000000000000000000000000000", out));  // missing
        }

        TEST_F(vault_test, invalid_ids_never_touch_the_disk)
        {
            const std::string id = vault.seal("x");
            std::string upper = id;
            for (char& c : upper)
                if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
            // An id made only of digits has no letter to raise and would still be valid, so a
            // capital A is forced in.
            if (upper == id) upper[0] = 'A';
            // Besides the upper-case form these are 31 characters, 33, none, a path that climbs
            // out of its folder but has the right length of 32, and a last character just past the
            // hex digits.
            const std::string invalid[] = {upper, id.substr(0, 31), id + "0", "", "../" + id.substr(3),
                                           id.substr(0, 31) + "g"};
            for (const std::string& bad : invalid)
            {
                std::string out = "junk";
                EXPECT_FALSE(vault.open(bad, out)) << bad;
                EXPECT_TRUE(out.empty());
                EXPECT_FALSE(vault.exists(bad)) << bad;
                EXPECT_FALSE(vault.remove(bad)) << bad;
                // An empty path is the sign of an invalid id, so callers have to check for it
                // before they use the result.
                EXPECT_EQ(vault.path_of(bad), "") << bad;
            }
            // The blob whose id was altered in so many ways must have survived all the calls to
            // remove.
            EXPECT_TRUE(vault.exists(id));
        }

        TEST_F(vault_test, exists_and_remove)
        {
            const std::string id = vault.seal("x");
            EXPECT_TRUE(vault.remove(id));
            EXPECT_FALSE(vault.exists(id));
            // Removing a blob that is already gone reports false, so the result tells whether this
            // call deleted something.
            EXPECT_FALSE(vault.remove(id));
            const std::string dir_id = "abababababababababababababababab";
            fs::create_directories(path(dir_id));  // a folder at a blob path
            // The name alone does not make a blob: a folder in its place is neither reported nor
            // deleted, even though it is empty.
            EXPECT_FALSE(vault.exists(dir_id));
            EXPECT_FALSE(vault.remove(dir_id));
        }

        TEST_F(vault_test, two_seals_of_the_same_bytes_differ)
        {
            const std::string a = vault.seal("same");
            const std::string b = vault.seal("same");
            EXPECT_NE(a, b);
            // The 16 bytes after the magic are the nonce. Under one key a repeated nonce would
            // repeat the key stream, and two cipher texts combined by XOR would then give away the
            // XOR of their plain texts.
            EXPECT_NE(read_all(path(a)).substr(5, 16), read_all(path(b)).substr(5, 16));
        }

        TEST_F(vault_test, seal_fails_when_the_shard_cannot_be_made)
        {
            // A plain file takes the name of the vault folder, so no shard can be created beneath
            // it. Seal reports this with an empty id instead of an exception.
            write_all(folder, "a file where the vault folder should be");
            EXPECT_EQ(vault.seal("x"), "");
        }

        TEST_F(vault_test, list_gives_the_blobs_and_sweeps_only_leftover_temporaries)
        {
            std::set<std::string> sealed;
            for (int i = 0; i < 20; ++i) sealed.insert(vault.seal("blob " + std::to_string(i)));
            // The id begins with c0, so only the shard c0 is its proper place. The same name under
            // d0 is foreign there.
            const std::string id = "c0ffeec0ffeec0ffeec0ffeec0ffee00";
            const fs::path shard = fs::path(folder) / "c0";
            struct row { fs::path file; bool kept; };
            // A leftover is the 32 characters of an id, the 9 of the temporary ending and at least
            // one more. That makes 42 the shortest name swept, and the bare 41 stays. Whatever
            // does not fit the pattern is kept, since it may belong to someone else.
            const row rows[] = {
                {shard / (id + ".bin.tmp-0123abcd"), false},          // an interrupted seal
                {shard / (id + ".bin.tmp-x"), false},                 // 42 characters
                {shard / (id + ".bin.tmp-"), true},                   // 41 characters
                {fs::path(folder) / "d0" / (id + ".bin"), true},      // in a foreign shard
                {shard / "C0FFEEC0FFEEC0FFEEC0FFEEC0FFEE00.bin", true},  // upper case
                {shard / "notes.txt", true},
                {fs::path(folder) / "abc" / (id + ".bin"), true},     // not a shard name
            };
            for (const row& r : rows) write_all(r.file, "x");
            // An entry that is not a folder must not stop the listing.
            write_all(fs::path(folder) / "zz", "a file named like a shard");

            const std::vector<std::string> listed = vault.list();
            EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), sealed);
            // The set above would hide an id listed twice; comparing the counts rules that out.
            EXPECT_EQ(listed.size(), sealed.size());
            // Checked after the call to list, because it is the listing that does the sweep.
            for (const row& r : rows) EXPECT_EQ(fs::exists(r.file), r.kept) << r.file;
        }

        // Shards and blobs carry owner-only modes whatever the umask.
        TEST_F(vault_test, shards_and_blobs_are_private)
        {
            // With the umask at 0 nothing is masked out, so the files get exactly the modes that
            // seal asks for. A stricter umask could hide modes that are too open. The mask belongs
            // to the whole process, so it is put back right after the seal.
            const mode_t old = ::umask(0);
            const std::string id = vault.seal("secret");
            ::umask(old);
            // A failed seal gives an empty id, and the checks below need a real path.
            ASSERT_TRUE(vault_store::valid_id(id));
            struct stat st;
            ASSERT_EQ(::lstat(path(id).parent_path().c_str(), &st), 0);
            // The mask 07777 takes in the set-id and sticky bits too, so none of those may be set
            // either.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            ASSERT_EQ(::lstat(path(id).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }

        // A link planted in the vault, in place of a shard folder or of a
        // blob, is never followed: nothing is written, read, listed or
        // deleted through it.
        TEST_F(vault_test, links_inside_the_vault_are_not_followed)
        {
            // This first seal creates the vault folder, which the loop below has to be able to
            // open.
            ASSERT_NE(vault.seal("real"), "");
            const fs::path elsewhere = box / "elsewhere";
            fs::create_directories(elsewhere);
            // Every shard a link: no seal can land anywhere.
            for (const fs::path& shard : fs::directory_iterator(folder)) fs::remove_all(shard);
            // Two hex digits give 256 names. With a link at each of them, whatever id seal draws
            // leads to a link. The view's length of 16 leaves out the closing zero of the array.
            static constexpr char hex[] = "0123456789abcdef";
            for (char a : std::string_view(hex, 16))
                for (char b : std::string_view(hex, 16))
                    fs::create_directory_symlink(elsewhere, fs::path(folder) / std::string{a, b});
            EXPECT_EQ(vault.seal("through a link"), "");
            EXPECT_TRUE(fs::is_empty(elsewhere));

            // A blob reached through a shard link or as a link itself.
            vault_store other{(box / "other").string(), enc, auth};
            // The second vault has the same keys and the blob keeps its id, so its bytes would
            // pass every check if they were reached. What is refused here is the link, not the
            // content.
            const std::string real = other.seal("real");
            fs::copy_file(other.path_of(real), elsewhere / (real + ".bin"));
            std::string back;
            EXPECT_FALSE(vault.open(real, back));
            EXPECT_FALSE(vault.exists(real));
            EXPECT_TRUE(vault.list().empty());
            EXPECT_FALSE(vault.remove(real));
            // The copy is still there, so remove did not delete through the shard link.
            EXPECT_TRUE(fs::exists(elsewhere / (real + ".bin")));

            const fs::path shard = fs::path(folder) / real.substr(0, 2);
            // This removes the link and not the folder it points to. A real shard takes its place,
            // so that now only the blob itself is a link.
            fs::remove(shard);
            fs::create_directory(shard);
            fs::create_symlink(other.path_of(real), shard / (real + ".bin"));
            EXPECT_FALSE(vault.open(real, back));
            EXPECT_FALSE(vault.exists(real));
            EXPECT_FALSE(vault.remove(real));
            EXPECT_TRUE(fs::exists(other.path_of(real)));
        }

        TEST(vault_list, a_missing_folder_gives_no_ids)
        {
            // Building a vault does not need its folder to exist, and listing one that was never
            // used gives an empty result instead of an error.
            sandbox box;
            vault_store vault((box / "nothing").string(), std::string(32, 'a'), std::string(32, 'b'));
            EXPECT_TRUE(vault.list().empty());
        }

        TEST(bytes_to_hex, lower_case_high_half_first)
        {
            // 0x0f must keep its leading zero, and 0xa5 would read 5a if the halves were swapped.
            // A length of 0 gives an empty string.
            const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff, 0x10};
            EXPECT_EQ(bytes_to_hex(bytes, sizeof bytes), "000fa5ff10");
            EXPECT_EQ(bytes_to_hex(bytes, 0), "");
        }

        // The fields are hex text, and the counter is the full 16-byte block that the first step
        // encrypts.
        struct ctr_vector { const char* key; const char* counter; const char* plain; const char* cipher; };

        // NIST SP 800-38A, F.5.1 (CTR-AES128.Encrypt) and F.5.5 (CTR-AES256.Encrypt).
        const ctr_vector sp800_38a[] = {
            {"2b7e151628aed2a6abf7158809cf4f3c", "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
             "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
             "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
             "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
             "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
            {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
             "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
             "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
             "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
             "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
             "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
        };

        TEST(aes_ctr_crypt, published_vectors_both_ways_and_in_place)
        {
            // The keys have 16 and 32 bytes, so both lengths are covered. The counter ends in fe
            // ff, which makes it carry on its first step, to ff 00, within the four blocks of
            // text.
            for (const ctr_vector& v : sp800_38a)
            {
                const std::string key = dlib::from_hex(v.key);
                const std::string counter = dlib::from_hex(v.counter);
                const std::string plain = dlib::from_hex(v.plain);
                const std::string cipher = dlib::from_hex(v.cipher);
                const auto* ctr = reinterpret_cast<const unsigned char*>(counter.data());
                std::string out(plain.size(), '\0');
                aes_ctr_crypt(key, ctr, reinterpret_cast<const unsigned char*>(plain.data()),
                              reinterpret_cast<unsigned char*>(out.data()), plain.size());
                EXPECT_EQ(out, cipher) << v.key;
                // CTR combines the text with a key stream by XOR, so the same call decrypts. It
                // starts from the same counter, and input and output are one buffer, which has to
                // work too.
                aes_ctr_crypt(key, ctr, reinterpret_cast<const unsigned char*>(out.data()),
                              reinterpret_cast<unsigned char*>(out.data()), out.size());
                EXPECT_EQ(out, plain) << v.key;
            }
        }

        TEST(aes_ctr_crypt, the_counter_wraps_from_all_ones_to_zero)
        {
            const std::string key(32, '\x5a');
            unsigned char ones[16], zeros[16] = {};
            std::memset(ones, 0xff, sizeof ones);
            // Zero input makes the output the bare key stream, so blocks of two runs can be
            // compared directly.
            const std::string in(32, '\0');
            std::string two(32, '\0'), second(16, '\0');
            aes_ctr_crypt(key, ones, reinterpret_cast<const unsigned char*>(in.data()),
                          reinterpret_cast<unsigned char*>(two.data()), 32);
            aes_ctr_crypt(key, zeros, reinterpret_cast<const unsigned char*>(in.data()),
                          reinterpret_cast<unsigned char*>(second.data()), 16);
            // After a block of all ones the counter must continue at zero. The second block of the
            // first run then equals the first block of the run that starts at zero.
            EXPECT_EQ(two.substr(16), second);
        }

        TEST(aes_ctr_crypt, agrees_with_openssl_on_random_inputs)
        {
            // The fixed seed gives the same inputs on each run, so a failing round can be
            // repeated.
            std::mt19937_64 rng(2024);
            for (int round = 0; round < 200; ++round)
            {
                // The lengths run from 0 to 1199, so most rounds end in a partial block.
                std::string key(32, '\0'), counter(16, '\0'), in(rng() % 1200, '\0');
                for (char& c : key) c = static_cast<char>(rng());
                // The loop after this one sets the last 0 to 16 bytes to ff. With 3 of them, bytes
                // 13 to 15 are full and the first step carries into byte 12; with 16 the whole
                // counter wraps.
                for (char& c : counter) c = static_cast<char>(rng());
                // Counters close to a carry through several bytes.
                for (std::size_t i = 16 - rng() % 17; i < 16; ++i) counter[i] = '\xff';
                for (char& c : in) c = static_cast<char>(rng());
                const auto* ctr = reinterpret_cast<const unsigned char*>(counter.data());
                // The buffer for OpenSSL has a spare block of room and is cut to the reported
                // length before the comparison.
                std::string ours(in.size(), '\0'), theirs(in.size() + 16, '\0');
                aes_ctr_crypt(key, ctr, reinterpret_cast<const unsigned char*>(in.data()),
                              reinterpret_cast<unsigned char*>(ours.data()), in.size());
                EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
                int len = 0;
                EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr,
                                   reinterpret_cast<const unsigned char*>(key.data()), ctr);
                EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(theirs.data()), &len,
                                  reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
                EVP_CIPHER_CTX_free(ctx);
                theirs.resize(static_cast<std::size_t>(len));
                ASSERT_EQ(ours, theirs) << "round " << round;
            }
        }

        TEST(aes_ctr_crypt, a_key_of_another_length_is_refused)
        {
            unsigned char counter[16] = {}, data[4] = {};
            // AES has no key of 31 bytes, so the call must throw instead of padding or cutting the
            // key.
            EXPECT_THROW(aes_ctr_crypt(std::string(31, 'k'), counter, data, data, sizeof data), dlib::crypto_error);
        }
    }
}
