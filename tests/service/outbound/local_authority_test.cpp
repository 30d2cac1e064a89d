#include "service/outbound/local_authority.h"

#include "foundation/atomic_file.h"
#include "platform/data_protection.h"
#include "platform/trusted_roots.h"
#include "tests/platform/openssl_sealing.h"
#include "tests/service/outbound/local_servers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>

#include <filesystem>
#include <sys/stat.h>

namespace morvantel
{
    namespace
    {
        using namespace outbound_test;
        using textfmt_test::read_file;
        using textfmt_test::write_file;
        namespace fs = std::filesystem;

        // Keys and a random generator for certificates the tests make
        // themselves.
        struct test_keys
        {
            mbedtls_entropy_context entropy;
            mbedtls_ctr_drbg_context drbg;
            mbedtls_pk_context authority, server;

            test_keys()
            {
                mbedtls_entropy_init(&entropy);
                mbedtls_ctr_drbg_init(&drbg);
                mbedtls_pk_init(&authority);
                mbedtls_pk_init(&server);
                if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0) != 0) std::abort();
                for (mbedtls_pk_context* k : {&authority, &server})
                    if (mbedtls_pk_setup(k, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) != 0 ||
                        mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(*k), mbedtls_ctr_drbg_random,
                                            &drbg) != 0)
                        std::abort();
            }
            ~test_keys()
            {
                mbedtls_pk_free(&server);
                mbedtls_pk_free(&authority);
                mbedtls_ctr_drbg_free(&drbg);
                mbedtls_entropy_free(&entropy);
            }
            static std::string pem_of(mbedtls_pk_context* key)
            {
                unsigned char buffer[4096] = {};
                if (mbedtls_pk_write_key_pem(key, buffer, sizeof buffer) != 0) std::abort();
                return reinterpret_cast<const char*>(buffer);
            }
            std::string authority_certificate(int days, const std::string& subject = std::string(authority_name))
            {
                std::string pem;
                if (!make_certificate(&authority, &authority, subject, subject, true, days, &drbg, pem)) std::abort();
                return pem;
            }
            std::string server_certificate(int days)
            {
                std::string pem;
                if (!make_certificate(&server, &authority, std::string(server_name), std::string(authority_name),
                                      false, days, &drbg, pem))
                    std::abort();
                return pem;
            }
            // A complete certificates folder of the given validities.
            void fill(const certificate_files& files, int authority_days_left, int server_days_left)
            {
                std::filesystem::create_directories(std::filesystem::path(files.server_certificate).parent_path());
                write_file(files.authority_certificate, authority_certificate(authority_days_left));
                write_file(files.server_certificate, server_certificate(server_days_left));
                if (!protect_server_key(files.server_key_protected, pem_of(&server))) std::abort();
            }
        };

        struct log_lines
        {
            std::vector<std::pair<outbound_log_level, std::string>> lines;
            outbound_log_sink sink()
            {
                return [this](outbound_log_level level, const std::string& line) { lines.emplace_back(level, line); };
            }
            bool has(outbound_log_level level, const std::string& line) const
            {
                for (const auto& l : lines)
                    if (l.first == level && l.second == line) return true;
                return false;
            }
        };

        class certificates : public ::testing::Test
        {
        protected:
            std::string folder() const { return (sandbox_ / "data/certificates").string(); }
            certificate_files files() const { return certificate_files(folder()); }
            std::string shell(const std::string& command, bool& ok) const
            {
                return run_command("cd '" + folder() + "' && " + command + " 2>&1", ok);
            }
            bool ensure(bool& made_new)
            {
                std::string error;
                const bool ok = ensure_certificates(folder(), made_new, error, log_.sink());
                EXPECT_TRUE(ok) << error;
                return ok;
            }

            testing::sandbox sandbox_;
            log_lines log_;
        };

        mode_t mode_of(const std::string& path)
        {
            struct stat st;
            return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
        }
    }

    TEST_F(certificates, fresh_folder_gets_a_chain_that_openssl_accepts)
    {
        bool made_new = false;
        ASSERT_TRUE(ensure(made_new));
        EXPECT_TRUE(made_new);
        EXPECT_TRUE(log_.has(outbound_log_level::info,
                             "certificates: new local authority and server certificate in " + folder()));

        // Three files, the authority's key nowhere; the sealed server key
        // readable by this account only.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"morvantel-authority.crt", "morvantel-server.crt",
                                                   "morvantel-server.key.protected"}));
        EXPECT_EQ(mode_of(files().server_key_protected), 0600u);
        EXPECT_EQ(read_file(files().server_key_protected).find("PRIVATE KEY"), std::string::npos);

        std::string key;
        ASSERT_TRUE(read_server_credentials(folder(), key));
        EXPECT_TRUE(key.starts_with("-----BEGIN EC PRIVATE KEY-----")) << key;

        if (!have_tool("openssl")) GTEST_SKIP() << "openssl is not installed";
        bool ok;
        const std::string verified =
            shell("openssl verify -purpose sslserver -CAfile morvantel-authority.crt morvantel-server.crt", ok);
        EXPECT_TRUE(ok) << verified;

        const std::string authority = shell("openssl x509 -noout -text -in morvantel-authority.crt", ok);
        ASSERT_TRUE(ok) << authority;
        for (const char* part :
             {"Subject: CN = Morvantel Local Authority, O = Vontek Technology, C = FR",
              "Issuer: CN = Morvantel Local Authority, O = Vontek Technology, C = FR", "CA:TRUE, pathlen:0",
              "Certificate Sign, CRL Sign", "TLS Web Server Authentication", "X509v3 Name Constraints: \n",
              "Permitted:", "DNS:localhost", "IP:127.0.0.0/255.0.0.0",
              "IP:0:0:0:0:0:0:0:1/FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF", "X509v3 Subject Key Identifier",
              "X509v3 Authority Key Identifier", "ecdsa-with-SHA256", "NIST CURVE: P-256"})
            EXPECT_NE(authority.find(part), std::string::npos) << part << "\n" << authority;
        EXPECT_EQ(authority.find("Excluded:"), std::string::npos);
        EXPECT_EQ(authority.find("Subject Alternative Name"), std::string::npos);

        const std::string server = shell("openssl x509 -noout -text -in morvantel-server.crt", ok);
        ASSERT_TRUE(ok) << server;
        for (const char* part : {"Subject: CN = localhost, O = Vontek Technology", "CA:FALSE", "Digital Signature",
                                 "TLS Web Server Authentication",
                                 "DNS:localhost, IP Address:127.0.0.1, IP Address:0:0:0:0:0:0:0:1"})
            EXPECT_NE(server.find(part), std::string::npos) << part << "\n" << server;
        EXPECT_EQ(server.find("Name Constraints"), std::string::npos);

        // Validity: 397 days for the server, 398 for the authority.
        const std::string dates = shell("openssl x509 -noout -enddate -startdate -in morvantel-server.crt", ok);
        EXPECT_TRUE(ok) << dates;
        const std::int64_t left = seconds_left(files().server_certificate);
        EXPECT_GT(left, 397LL * 86400 - 3600 - 120);
        EXPECT_LE(left, 397LL * 86400 - 3600);
        EXPECT_GT(seconds_left(files().authority_certificate), left);

        // The key belongs to the certificate.
        write_file(sandbox_ / "server.key", key);
        const std::string from_key = run_command("openssl pkey -pubout -in '" + (sandbox_ / "server.key").string() + "'", ok);
        const std::string from_certificate = shell("openssl x509 -noout -pubkey -in morvantel-server.crt", ok);
        EXPECT_EQ(from_key, from_certificate);
        secure_clear(key);
        EXPECT_TRUE(key.empty());
    }

    TEST_F(certificates, kept_while_good_and_renewed_together)
    {
        bool made_new = false;
        ASSERT_TRUE(ensure(made_new));
        const std::string first = read_file(files().authority_certificate);
        ASSERT_TRUE(ensure(made_new));
        EXPECT_FALSE(made_new);
        EXPECT_EQ(read_file(files().authority_certificate), first);

        // 31 days made an hour ago leave more than 30 days; 30 days do not.
        struct row
        {
            int authority_days, server_days;
            bool renewed;
        } rows[] = {{31, 31, false}, {398, 30, true}, {30, 397, true}, {398, 397, false}};
        for (const row& r : rows)
        {
            test_keys keys;
            keys.fill(files(), r.authority_days, r.server_days);
            const std::string before = read_file(files().server_certificate);
            ASSERT_TRUE(ensure(made_new));
            EXPECT_EQ(made_new, r.renewed) << r.authority_days << "/" << r.server_days;
            EXPECT_EQ(read_file(files().server_certificate) != before, r.renewed);
            if (r.renewed)
            {
                EXPECT_GT(seconds_left(files().server_certificate), 396LL * 86400);
            }
        }

        // A certificate that does not parse counts as expired.
        write_file(files().server_certificate, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
        EXPECT_EQ(seconds_left(files().server_certificate), -1);
        ASSERT_TRUE(ensure(made_new));
        EXPECT_TRUE(made_new);
        EXPECT_TRUE(log_.lines.size() >= 1);
    }

    TEST_F(certificates, server_key_of_another_account_or_another_certificate)
    {
        test_keys keys;
        keys.fill(files(), 398, 397);
        bool made_new = false;

        // A key sealed by another account does not open here.
        ASSERT_TRUE(protect_server_key(files().server_key_protected, test_keys::pem_of(&keys.server)));
        const std::string theirs =
            testing::seal_for_account(::geteuid() + 1, server_key_description, test_keys::pem_of(&keys.server));
        ASSERT_FALSE(theirs.empty());
        ASSERT_TRUE(write_file_atomic(files().server_key_protected, theirs));
        ASSERT_TRUE(ensure(made_new));
        EXPECT_TRUE(made_new);
        EXPECT_TRUE(log_.has(outbound_log_level::warning,
                             "certificates: the key of the server cannot be read here, new certificates are made"));

        // A key that opens but belongs to another certificate.
        log_.lines.clear();
        ASSERT_TRUE(protect_server_key(files().server_key_protected, test_keys::pem_of(&keys.authority)));
        ASSERT_TRUE(ensure(made_new));
        EXPECT_TRUE(made_new);
        EXPECT_TRUE(log_.has(outbound_log_level::warning,
                             "certificates: the key of the server cannot be read here, new certificates are made"));
    }

    TEST_F(certificates, key_files_of_older_installations)
    {
        test_keys keys;
        std::filesystem::create_directories(folder());
        keys.fill(files(), 398, 397);
        const std::string kept = read_file(files().server_certificate);

        // An unprotected server key is sealed and removed; the certificates
        // stay.
        std::filesystem::remove(files().server_key_protected);
        write_file(files().old_server_key, test_keys::pem_of(&keys.server));
        bool made_new = true;
        ASSERT_TRUE(ensure(made_new));
        EXPECT_FALSE(made_new);
        EXPECT_FALSE(fs::exists(files().old_server_key));
        EXPECT_EQ(mode_of(files().server_key_protected), 0600u);
        EXPECT_EQ(read_file(files().server_certificate), kept);
        EXPECT_TRUE(log_.has(outbound_log_level::info,
                             "certificates: the key of the server is now encrypted for the account of the service"));

        // A stored authority key is deleted and everything is made anew.
        write_file(files().old_authority_key, test_keys::pem_of(&keys.authority));
        ASSERT_TRUE(ensure(made_new));
        EXPECT_TRUE(made_new);
        EXPECT_FALSE(fs::exists(files().old_authority_key));
        EXPECT_NE(read_file(files().server_certificate), kept);
        EXPECT_TRUE(log_.has(outbound_log_level::info, "certificates: the key of the earlier local authority is deleted"));
        EXPECT_TRUE(log_.has(outbound_log_level::warning,
                             "certificates: the local authority kept its key on disk, a new authority replaces it"));
    }

    TEST_F(certificates, folder_that_cannot_be_made)
    {
        write_file(sandbox_ / "data", "a file where the folder goes");
        bool made_new = true;
        std::string error;
        EXPECT_FALSE(ensure_certificates(folder(), made_new, error));
        EXPECT_FALSE(made_new);
        EXPECT_EQ(error, "cannot create " + folder());
    }

    TEST(name_constraints, value_and_check)
    {
        // SEQUENCE { [0] { SEQUENCE { dNSName localhost }, SEQUENCE { iPAddress
        // 127.0.0.0/8 }, SEQUENCE { iPAddress ::1/128 } } }
        const std::string expected = textfmt_test::bytes_of_hex(
            "303F A03D"
            "300B 8209 6C6F63616C686F7374"
            "300A 8708 7F000000 FF000000"
            "3022 8720 00000000000000000000000000000001 FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
        EXPECT_EQ(name_constraints_der(), expected);
        EXPECT_TRUE(check_name_constraints(name_constraints_der()));

        const std::string v4 = std::string("\x30\x0A\x87\x08\x7F\x00\x00\x00\xFF\x00\x00\x00", 12);
        const std::string upper = "\x30\x0B\x82\x09LOCALHOST";
        const std::string other = std::string("\x30\x0D\x82\x0B") + "example.com";
        const std::string wide_v4 = std::string("\x30\x0A\x87\x08\x0A\x00\x00\x00\xFF\x00\x00\x00", 12);
        auto wrap = [](const std::string& subtrees) {
            return std::string("\x30") + char(subtrees.size() + 2) + "\xA0" + char(subtrees.size()) + subtrees;
        };
        struct row
        {
            std::string value;
            bool accepted;
        } rows[] = {
            {wrap(v4), true},
            {wrap(upper), true},
            {wrap(v4 + other), false},
            {wrap(wide_v4), false},
            {wrap(""), false},
            {std::string("\x30\x02\xA1\x00", 4), false},
            {wrap(v4).substr(0, 10), false},
            {"", false},
        };
        for (const row& r : rows) EXPECT_EQ(check_name_constraints(r.value), r.accepted);
    }

    // A certificate for another name signed by an authority of this profile
    // is refused by openssl and by curl; the server certificate is taken.
    TEST_F(certificates, other_names_refused_by_openssl_and_curl)
    {
        if (!have_tool("openssl")) GTEST_SKIP() << "openssl is not installed";
        test_keys keys;
        fs::create_directories(folder());
        write_file(fs::path(folder()) / "ca.crt", keys.authority_certificate(398));
        write_file(fs::path(folder()) / "ca.key", test_keys::pem_of(&keys.authority));
        write_file(fs::path(folder()) / "good.crt", keys.server_certificate(397));
        write_file(fs::path(folder()) / "good.key", test_keys::pem_of(&keys.server));
        ASSERT_TRUE(make_openssl_leaf(folder(), "evil", "DNS:evil.example.test"));
        ASSERT_TRUE(make_openssl_leaf(folder(), "wide", "IP:10.0.0.1"));

        bool ok;
        std::string out = shell("openssl verify -CAfile ca.crt good.crt", ok);
        EXPECT_TRUE(ok) << out;
        out = shell("openssl verify -CAfile ca.crt evil.crt", ok);
        EXPECT_FALSE(ok) << out;
        EXPECT_NE(out.find("permitted subtree violation"), std::string::npos) << out;
        out = shell("openssl verify -CAfile ca.crt wide.crt", ok);
        EXPECT_FALSE(ok) << out;

        if (!have_tool("curl")) GTEST_SKIP() << "curl is not installed";
        for (const char* leaf : {"good", "evil"})
        {
            library_server server(folder() + "/" + leaf + ".crt", folder() + "/" + leaf + ".key");
            server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("hello", "text/plain");
            });
            server.start();
            const std::string port = std::to_string(server.port());
            const std::string host = std::string(leaf) == "good" ? "localhost" : "evil.example.test";
            out = shell("curl -sS --max-time 10 --noproxy '*' --cacert ca.crt --resolve " + host + ":" + port +
                            ":127.0.0.1 https://" + host + ":" + port + "/",
                        ok);
            EXPECT_EQ(ok, std::string(leaf) == "good") << leaf << ": " << out;
            if (ok)
            {
                EXPECT_EQ(out, "hello");
            }
        }
    }

    class trusted_roots : public certificates
    {
    protected:
        void SetUp() override
        {
            fs::create_directories(platform::trusted_roots_folder());
            bool made_new = false;
            ASSERT_TRUE(ensure(made_new));
        }
        std::vector<std::string> store_files() const
        {
            std::vector<std::string> names;
            for (const platform::trusted_root& root : platform::list_trusted_roots())
                names.push_back(fs::path(root.path).filename());
            return names;
        }
    };

    TEST_F(trusted_roots, install_replaces_earlier_authorities)
    {
        EXPECT_FALSE(authority_trusted());
        test_keys keys;
        int error_number = 0;
        // Two earlier authorities of this program and one of someone else.
        ASSERT_TRUE(platform::add_trusted_root("old-one", keys.authority_certificate(398), error_number));
        ASSERT_TRUE(platform::add_trusted_root(
            "old-two", keys.authority_certificate(398, "CN=Old morvantel LOCAL authority,O=Vontek Technology"),
            error_number));
        ASSERT_TRUE(platform::add_trusted_root("someone-else", keys.authority_certificate(398, "CN=Someone Else"),
                                               error_number));
        EXPECT_TRUE(authority_trusted());

        std::string error;
        ASSERT_TRUE(install_authority(folder(), error)) << error;
        EXPECT_EQ(store_files(), (std::vector<std::string>{"morvantel-local-authority.crt", "someone-else.crt"}));
        EXPECT_TRUE(authority_trusted());
        const std::string stored = read_file(platform::trusted_roots_folder() + "/morvantel-local-authority.crt");
        EXPECT_EQ(stored, read_file(files().authority_certificate));
        EXPECT_EQ(mode_of(platform::trusted_roots_folder() + "/morvantel-local-authority.crt"), 0644u);

        remove_trusted_authorities();
        EXPECT_EQ(store_files(), (std::vector<std::string>{"someone-else.crt"}));
        EXPECT_FALSE(authority_trusted());
    }

    TEST_F(trusted_roots, refuses_authorities_it_does_not_make)
    {
        const std::string refused =
            "the certificate of the local authority is not one that Morvantel makes; it is not trusted";
        test_keys keys;
        std::string error;

        write_file(files().authority_certificate,
                   keys.authority_certificate(398, "CN=Morvantel local Authority,O=Vontek Technology,C=FR"));
        EXPECT_FALSE(install_authority(folder(), error));
        EXPECT_EQ(error, refused);

        // Signed by another key than its own.
        std::string pem;
        ASSERT_TRUE(make_certificate(&keys.server, &keys.authority, std::string(authority_name),
                                     std::string(authority_name), true, 398, &keys.drbg, pem));
        write_file(files().authority_certificate, pem);
        EXPECT_FALSE(install_authority(folder(), error));
        EXPECT_EQ(error, refused);

        if (have_tool("openssl"))
        {
            // The right name, constraints for another host.
            bool ok;
            const std::string out = shell(
                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout wide.key"
                " -out morvantel-authority.crt -days 2 -subj '/CN=Morvantel Local Authority'"
                " -addext 'nameConstraints=permitted;DNS:localhost,permitted;DNS:example.com'",
                ok);
            ASSERT_TRUE(ok) << out;
            EXPECT_FALSE(install_authority(folder(), error));
            EXPECT_EQ(error, refused);
        }

        write_file(files().authority_certificate, "not a certificate");
        EXPECT_FALSE(install_authority(folder(), error));
        EXPECT_EQ(error, "the certificate of the local authority cannot be read");
        EXPECT_TRUE(store_files().empty());
    }

    TEST_F(certificates, install_without_a_store)
    {
        bool made_new = false;
        ASSERT_TRUE(ensure(made_new));
        std::string error;
        EXPECT_FALSE(install_authority(folder(), error));
        EXPECT_EQ(error, "cannot open the trusted roots of the machine (error 2)");
        EXPECT_FALSE(authority_trusted());
    }
}
