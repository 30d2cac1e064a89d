#include "setup/folder_validation.h"

#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/known_folders.h"
#include "platform/sandbox_root.h"
#include "setup/setup_log.h"
#include "setup/setup_options.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;

    constexpr uid_t other_uid = 54321;

    class folders : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::string root = box.root().string();

        void SetUp() override
        {
            if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another account";
        }
        std::string make(const std::string& rel, mode_t mode = 0755)
        {
            std::string p = root + "/" + rel;
            create_folders(p);
            chmod(p.c_str(), mode);
            return p;
        }
        void file(const std::string& path) { std::ofstream(path) << "x"; }
        void drive_kind(const char* kind)
        {
            struct statfs fs{};
            ASSERT_EQ(statfs(root.c_str(), &fs), 0);
            create_folders(root + "/etc/morvantel");
            char magic[32];
            std::snprintf(magic, sizeof magic, "%lx", static_cast<unsigned long>(fs.f_type));
            std::ofstream(root + "/etc/morvantel/filesystem-types") << magic << " " << kind << "\n";
        }
    };

    TEST_F(folders, each_unsafe_programs_folder_is_refused_with_its_code)
    {
        std::string opt = platform::program_files_folder();
        create_folders(opt);
        std::string tools = make("srv/tools");
        std::string open = make("srv/open", 0777);
        std::string elsewhere = make("srv/elsewhere");
        std::string link = root + "/srv/link";
        ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), other_uid, other_uid), 0);
        std::string own_link = root + "/srv/own-link";
        ASSERT_EQ(symlink(elsewhere.c_str(), own_link.c_str()), 0);
        std::string full = make("srv/full");
        file(full + "/other.txt");
        std::string kept = make("srv/kept");
        file(kept + "/morvantel-files.json");
        std::string stolen = make("srv/stolen");
        file(stolen + "/morvantel-service");
        ASSERT_EQ(chown(stolen.c_str(), other_uid, other_uid), 0);
        file(root + "/srv/plain-file");

        struct row { std::string folder, code; };
        const row rows[] = {
            {"relative/path", "folder_not_local"},
            {"", "folder_not_local"},
            {"/", "folder_system"},
            {root, "folder_system"},
            {opt, "folder_system"},
            {platform::program_data_folder(), "folder_system"},
            {data_folder(), "folder_system"},
            {root + "/home/Public/Apps", "folder_system"},
            {link + "/Morvantel", "folder_foreign"},
            {own_link + "/Morvantel", ""},
            {open + "/Morvantel", "folder_parent_unsafe"},
            {tools + "/missing/Morvantel", ""},
            {full, "folder_not_empty"},
            {root + "/srv/plain-file", "folder_not_empty"},
            {kept, ""},
            {stolen, "folder_foreign"},
            {opt + "/Morvantel", ""},
            {opt + "/Morvantel/", ""},
        };
        for (const auto& r : rows) EXPECT_EQ(validate_programs_folder(r.folder), r.code) << r.folder;
    }

    TEST_F(folders, each_unsafe_data_folder_is_refused_with_its_code)
    {
        std::string programs = make("opt/Morvantel");
        std::string open = make("srv/open", 0777);
        std::string kept = make("srv/kept");
        file(kept + "/settings.json");
        std::string full = make("srv/full");
        file(full + "/notes.txt");
        struct row { std::string folder, code; };
        const row rows[] = {
            {"data", "folder_not_local"},
            {programs + "/data", "folder_overlap"},
            {programs, "folder_overlap"},
            {root + "/opt", "folder_system"},
            {root + "/home/Public/Data", "folder_system"},
            {root + "/srv/data", ""},
            {open + "/data", "folder_parent_unsafe"},
            {kept, ""},
            {full, "folder_not_empty"},
        };
        for (const auto& r : rows) EXPECT_EQ(validate_data_folder(r.folder, programs), r.code) << r.folder;
        // Overlap the other way round: the programs folder inside the data folder.
        EXPECT_EQ(validate_data_folder(root + "/srv/data", root + "/srv/data/bin"), "folder_overlap");
        EXPECT_EQ(validate_data_folder(root + "/srv/data", ""), "");
    }

    TEST_F(folders, network_and_removable_drives)
    {
        drive_kind("network");
        EXPECT_EQ(validate_programs_folder(root + "/srv/Morvantel"), "folder_not_local");
        EXPECT_EQ(validate_data_folder(root + "/srv/data", ""), "folder_not_fixed");
        drive_kind("ram-disk");
        EXPECT_EQ(validate_programs_folder(root + "/srv/Morvantel"), "");
        EXPECT_EQ(validate_data_folder(root + "/srv/data", ""), "folder_not_fixed");
    }

    TEST(folder_paths, same_or_inside_compares_whole_components)
    {
        EXPECT_FALSE(is_same_or_inside("/ab", "/a"));
        EXPECT_TRUE(is_same_or_inside("/a/b", "/a"));
        EXPECT_TRUE(is_same_or_inside("/a", "/a"));
        EXPECT_FALSE(is_same_or_inside("/a", "/a/b"));
        EXPECT_EQ(full_folder_path("/a/b//../c/"), "/a/c");
    }

    TEST_F(folders, a_data_folder_made_by_another_account_is_renamed_aside)
    {
        setenv("TMPDIR", root.c_str(), 1);
        std::string data = data_folder();
        create_folders(data);
        file(data + "/planted");
        ASSERT_EQ(chown(data.c_str(), other_uid, other_uid), 0);
        std::string error;
        ASSERT_TRUE(check_data_folder_owner(error)) << error;
        EXPECT_TRUE(is_directory(data + "/logs"));
        EXPECT_TRUE(is_directory(data + "/certificates"));
        EXPECT_FALSE(file_exists(data + "/planted"));
        std::string aside;
        for (const auto& n : list_folder(parent_folder(data)))
            if (n.starts_with("Morvantel.untrusted-")) aside = n;
        EXPECT_EQ(aside.size(), std::string("Morvantel.untrusted-").size() + 8);
        setup_log("after");
        std::ifstream in(data + "/logs/setup.log");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("the data folder, made by another account, is renamed "), std::string::npos) << text;
        EXPECT_NE(text.find(" after\n"), std::string::npos);
        std::lock_guard lock(setup_log_mutex());
        setup_log_to_data_folder() = false;
        unsetenv("TMPDIR");
    }
}
