/*
 * Checks that setup takes away the program's own certificates and leaves everyone else's alone.
 * One test makes real certificates with the openssl command, puts them among the trusted roots and
 * looks at what untrust_authority leaves there. The other plants files in the certificates folder
 * and follows them through replace_certificates and delete_certificates. Each test creates its
 * sandbox before it asks for the trusted roots or the data folder.
 */
#include "setup/certificate_cleanup.h"

#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/trusted_roots.h"
#include "setup/setup_log.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
    namespace fs = std::filesystem;
    using namespace morvantel;
    using namespace morvantel::setup;

    // A file that cannot be opened gives an empty string.
    std::string slurp(const fs::path& p)
    {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // The arguments pass through the shell, so paths and subjects need their own quotes. The
    // output is thrown away and only the exit status counts.
    bool openssl(const std::string& args)
    {
        return std::system(("openssl " + args + " >/dev/null 2>&1").c_str()) == 0;
    }

    TEST(certificate_cleanup, only_the_programs_authorities_leave_the_trusted_roots)
    {
        if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl is not installed";
        morvantel::testing::sandbox box;
        std::string d = box.root().string();
        // The key is written without a passphrase so that no prompt stops the test, and it stays
        // on disk because ours.key signs the leaf below.
        auto self_signed = [&](const std::string& name, const std::string& subject) {
            return openssl("req -x509 -newkey rsa:2048 -nodes -days 2 -keyout '" + d + "/" + name + ".key' -out '" + d +
                           "/" + name + ".crt' -subj '" + subject + "'");
        };
        ASSERT_TRUE(self_signed("ours", "/C=FR/O=Vontek Technology/CN=Morvantel Local Authority"));
        // Lower case and a suffix after the name: the match must allow for both.
        ASSERT_TRUE(self_signed("older", "/CN=morvantel local authority 2019"));
        ASSERT_TRUE(self_signed("other", "/CN=Some Other Authority"));
        // A certificate that our authority signed names it only as its issuer: it stays.
        ASSERT_TRUE(openssl("req -newkey rsa:2048 -nodes -keyout '" + d + "/leaf.key' -out '" + d +
                            "/leaf.csr' -subj '/CN=localhost'"));
        ASSERT_TRUE(openssl("x509 -req -in '" + d + "/leaf.csr' -CA '" + d + "/ours.crt' -CAkey '" + d +
                            "/ours.key' -CAcreateserial -days 2 -out '" + d + "/leaf.crt'"));

        // Each row holds a file name and whether its certificate should count as ours.
        const std::pair<const char*, bool> rows[] = {{"ours", true}, {"older", true}, {"other", false}, {"leaf", false}};
        int error = 0;
        fs::create_directories(platform::trusted_roots_folder());
        for (const auto& [name, ours] : rows)
        {
            std::string pem = slurp(box / (std::string(name) + ".crt"));
            EXPECT_EQ(names_our_authority(pem), ours) << name;
            ASSERT_TRUE(platform::add_trusted_root(name, pem, error)) << error;
        }
        // A bundle holding ours after another certificate counts too.
        EXPECT_TRUE(names_our_authority(slurp(box / "other.crt") + slurp(box / "ours.crt")));
        // The body decodes to three bytes of ff, which is no certificate. The answer must be a
        // plain no.
        EXPECT_FALSE(names_our_authority("-----BEGIN CERTIFICATE-----\n////\n-----END CERTIFICATE-----\n"));

        untrust_authority();
        std::vector<std::string> left;
        for (const auto& r : platform::list_trusted_roots()) left.push_back(file_name_of(r.path));
        // The two that stay are compared in the order listed, and the signed leaf is one of them.
        EXPECT_EQ(left, (std::vector<std::string>{"leaf.crt", "other.crt"}));
    }

    TEST(certificate_cleanup, certificate_files_go_and_their_folder_only_when_empty)
    {
        morvantel::testing::sandbox box;
        std::string folder = join_path(data_folder(), "certificates");
        create_folders(folder);
        for (const char* f : {"morvantel-authority.crt", "morvantel-server.key.protected"})
            std::ofstream(fs::path(folder) / f) << "x";
        std::string error;
        EXPECT_TRUE(replace_certificates(false, error));   // an update leaves them
        EXPECT_TRUE(fs::exists(fs::path(folder) / "morvantel-authority.crt"));
        // With true the files go but the folder stays, as the next check needs it to exist and be
        // empty.
        EXPECT_TRUE(replace_certificates(true, error)) << error;
        EXPECT_TRUE(fs::is_empty(folder));

        std::ofstream(fs::path(folder) / "morvantel-server.crt") << "x";
        std::ofstream(fs::path(folder) / "notes.txt") << "mine";
        // Only the program's file is deleted. The user's note stays and keeps the folder in place.
        delete_certificates();
        EXPECT_TRUE(fs::exists(fs::path(folder) / "notes.txt"));
        EXPECT_FALSE(fs::exists(fs::path(folder) / "morvantel-server.crt"));
        fs::remove(fs::path(folder) / "notes.txt");
        // With the note gone the folder is empty, so this second call removes it as well.
        delete_certificates();
        EXPECT_FALSE(fs::exists(folder));
    }
}
