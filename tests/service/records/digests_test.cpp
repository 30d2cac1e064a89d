// Digests, base64 and the signature check, against OpenSSL: its digests and
// encoder, and signatures made by the openssl program.
#include "service/records/digests.h"

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;

        // Gives the reference digest in the form the tests compare: 64 lower-case hex digits, the
        // high half of each byte first, so byte 0xba becomes "ba".
        std::string openssl_sha256_hex(std::string_view bytes)
        {
            unsigned char digest[32];
            unsigned int len = 0;
            EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
            static constexpr char hex[] = "0123456789abcdef";
            std::string out;
            for (unsigned char b : digest) out += {hex[b >> 4], hex[b & 15]};
            return out;
        }

        // Takes the low eight bits of one generator draw for each byte, so zero bytes and bytes
        // above 0x7f turn up too. Callers pass a generator with a fixed seed, which makes a
        // failing size repeatable.
        std::string random_bytes(std::mt19937_64& rng, std::size_t n)
        {
            std::string s(n, '\0');
            for (char& c : s) c = static_cast<char>(rng());
            return s;
        }

        // Binary mode keeps newline bytes as they are, and the stream closes on return, so the
        // file can be read or signed straight afterwards.
        void write_all(const fs::path& p, std::string_view bytes)
        {
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }

        std::string read_all(const fs::path& p)
        {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }

        const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

        TEST(sha256, of_text_and_in_pieces_agree_with_openssl)
        {
            EXPECT_EQ(sha256_of_text(""), empty_digest);
            EXPECT_EQ(sha256_of_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
            std::mt19937_64 rng(7);
            // The sizes sit around SHA-256's 64-byte block. The padding needs one marker byte and
            // eight length bytes, so 55 bytes still fit in one block while 56 push the padding
            // into a second.
            for (std::size_t n : {1u, 55u, 56u, 63u, 64u, 65u, 1000u, 100000u})
            {
                const std::string data = random_bytes(rng, n);
                const std::string expected = openssl_sha256_hex(data);
                EXPECT_EQ(sha256_of_text(data), expected) << n;
                sha256_stream stream;
                for (std::size_t at = 0; at < n;)
                {
                    // Pieces run from 0 to 99 bytes, so empty updates and pieces that straddle a
                    // block are both covered. The cap at n - at makes the loop end exactly at n.
                    const std::size_t piece = std::min<std::size_t>(n - at, rng() % 100);
                    stream.update(data.data() + at, piece);
                    at += piece;
                }
                EXPECT_EQ(stream.finish_hex(), expected) << n;
                EXPECT_EQ(stream.finish_hex(), empty_digest);  // it started again
            }
        }

        TEST(sha256, of_files)
        {
            sandbox box;
            // An empty string means failure here. A readable empty file yields empty_digest
            // instead, so callers can tell the two apart.
            EXPECT_EQ(sha256_of_file((box / "missing").string()), "");
            EXPECT_EQ(sha256_of_file(box.root().string()), "");  // a folder
            write_all(box / "empty", "");
            EXPECT_EQ(sha256_of_file((box / "empty").string()), empty_digest);

            std::mt19937_64 rng(11);
            // Three full pieces of 1 MiB and a remainder of 12345 bytes, so the last read is a
            // short one.
            const std::string data = random_bytes(rng, 3 * 1048576 + 12345);
            write_all(box / "big", data);
            std::vector<std::uint64_t> seen;
            EXPECT_EQ(sha256_of_file((box / "big").string(), [&](std::uint64_t n) { seen.push_back(n); }),
                      openssl_sha256_hex(data));
            // Progress reports are running totals, one after each piece, and the last equals the
            // file size.
            EXPECT_EQ(seen, (std::vector<std::uint64_t>{1048576, 2097152, 3145728, data.size()}));

            std::atomic<bool> stop{true};
            // With the flag already raised, the call gives up with the empty result.
            EXPECT_EQ(sha256_of_file((box / "big").string(), {}, &stop), "");
            stop = false;
            // The callback raises the flag during the first report, so the flag must be looked at
            // again after reading has begun.
            EXPECT_EQ(sha256_of_file((box / "big").string(), [&](std::uint64_t) { stop = true; }, &stop), "");
            stop = false;
            EXPECT_EQ(sha256_of_file((box / "big").string(), {}, &stop), openssl_sha256_hex(data));
        }

        TEST(base64, encoding_agrees_with_openssl_and_decodes_back)
        {
            EXPECT_EQ(base64_encode(""), "");
            EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
            EXPECT_EQ(base64_encode("fooba"), "Zm9vYmE=");
            std::mt19937_64 rng(3);
            for (std::size_t n = 1; n < 200; ++n)
            {
                const std::string data = random_bytes(rng, n);
                // Four characters for each started group of three bytes, plus one for the zero
                // byte that EVP_EncodeBlock appends: n = 4 gives 4 * 2 + 1 = 9. The returned
                // length leaves that byte out, hence the resize below.
                std::string theirs(4 * ((n + 2) / 3) + 1, '\0');
                const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(theirs.data()),
                                                reinterpret_cast<const unsigned char*>(data.data()),
                                                static_cast<int>(n));
                theirs.resize(static_cast<std::size_t>(len));
                ASSERT_EQ(base64_encode(data), theirs) << n;
                ASSERT_EQ(base64_decode(theirs), data) << n;
            }
        }

        TEST(base64, decoding_ignores_white_space_and_refuses_bad_texts)
        {
            EXPECT_EQ(base64_decode("Zm9v YmFy"), "foobar");
            EXPECT_EQ(base64_decode(" Z\tm9\r\nvY m\nE=\n"), "fooba");
            EXPECT_EQ(base64_decode("Zg=="), "f");
            // Refused are lengths that don't fill groups of four, padding in the wrong place, data
            // after padding, and characters outside the alphabet. A text with no data at all also
            // decodes to the empty string.
            const char* invalid[] = {"", "   ", "Zm9", "Zm9vY", "Zm9vYm", "Zm9vYmF", "Zg=a", "Z===", "Zm=v",
                                     "Zg==Zg==", "Zm9*", "Zm9vYmFy!", "====", "Zm9v\x80mFy"};
            for (const char* text : invalid) EXPECT_EQ(base64_decode(text), "") << text;
        }

        // Keys and signatures made by the openssl program in a temporary folder.
        class signature_test : public ::testing::Test
        {
        protected:
            sandbox box;
            std::string feed = "{\"version\":\"1.2.3\",\"url\":\"https://example.invalid/setup.exe\"}\n";

            void SetUp() override
            {
                // Skipping in SetUp also keeps the test body from running, so a machine without
                // the program reports a skip and not a failure.
                if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl is missing";
                write_all(box / "feed.json", feed);
            }

            // Runs the command inside the sandbox folder, so key and file names can be relative.
            // True means that both the cd and the command succeeded.
            bool run(const std::string& command)
            {
                return std::system(("cd '" + box.root().string() + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
            }

            // A key of the curve, its public PEM, and the base64 signature of the feed.
            void make_key(const std::string& name, const std::string& curve, std::string& pem, std::string& sig)
            {
                // ASSERT_TRUE needs a function returning void, so the results come back through
                // pem and sig. Each step reads the file written by the one before.
                ASSERT_TRUE(run("openssl ecparam -name " + curve + " -genkey -noout -out " + name + ".key"));
                ASSERT_TRUE(run("openssl ec -in " + name + ".key -pubout -out " + name + ".pub"));
                // The signature file holds raw DER bytes, which is why it is encoded before it
                // goes to verify_signature.
                ASSERT_TRUE(run("openssl dgst -sha256 -sign " + name + ".key -out " + name + ".sig feed.json"));
                pem = read_all(box / (name + ".pub"));
                sig = base64_encode(read_all(box / (name + ".sig")));
            }
        };

        TEST_F(signature_test, signatures_of_openssl_verify_and_changes_do_not)
        {
            std::string pem, sig, other_pem, other_sig;
            make_key("feed", "prime256v1", pem, sig);
            make_key("other", "prime256v1", other_pem, other_sig);
            EXPECT_TRUE(verify_signature(feed, sig, pem));
            EXPECT_TRUE(verify_signature(feed, sig.substr(0, 10) + "\r\n " + sig.substr(10) + "\n", pem));
            EXPECT_FALSE(verify_signature(feed + " ", sig, pem));
            EXPECT_FALSE(verify_signature(feed, other_sig, pem));
            EXPECT_FALSE(verify_signature(feed, sig, other_pem));
            // The last byte of the DER form is the low byte of the number s. Flipping its lowest
            // bit leaves the structure and lengths intact, so the signature still parses but no
            // longer matches.
            std::string raw = base64_decode(sig);
            raw[raw.size() - 1] = static_cast<char>(raw.back() ^ 1);
            EXPECT_FALSE(verify_signature(feed, base64_encode(raw), pem));
            EXPECT_FALSE(verify_signature(feed, "", pem));
            EXPECT_FALSE(verify_signature(feed, "not base64!", pem));
            EXPECT_FALSE(verify_signature(feed, sig, "not a key"));
            EXPECT_FALSE(verify_signature(feed, sig, read_all(box / "feed.key")));  // a private key
        }

        TEST_F(signature_test, keys_of_other_curves_are_not_accepted)
        {
            std::string pem, sig;
            // Key and signature belong together and the digest is SHA-256 as before, so the curve
            // is what sets this case apart from the accepted one.
            make_key("p384", "secp384r1", pem, sig);
            EXPECT_FALSE(verify_signature(feed, sig, pem));
        }
    }
}
