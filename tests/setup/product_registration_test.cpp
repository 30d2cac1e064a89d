#include "setup/product_registration.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/registry.h"
#include "setup/payload_staging.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"
#include "setup/shell_verbs.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;
    namespace reg = platform::registry;
    constexpr reg::hive hklm = reg::hive::local_machine;

    const setup_progress no_progress = [](int, const std::string&, bool) {};

    mode_t mode_of(const std::string& path)
    {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    TEST(product_registration, the_uninstall_entry_holds_its_values_in_order)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        std::string error;
        ASSERT_TRUE(write_uninstall_entry(programs, 10000000, error)) << error;
        std::vector<std::string> names = reg::value_names(hklm, uninstall_key);
        const std::vector<std::string> expected = {
            "DisplayName", "DisplayVersion", "Publisher",    "DisplayIcon",   "InstallLocation", "UninstallString",
            "QuietUninstallString", "URLInfoAbout", "HelpLink", "Comments", "Contact",        "InstallDate",
            "EstimatedSize", "NoModify", "NoRepair", "VersionMajor", "VersionMinor", "DataFolderChecked"};
        EXPECT_EQ(names, expected);
        struct row
        {
            const char* name;
            reg::value value;
        };
        std::string quoted = "\"" + programs + "/morvantel-setup\"";
        const row rows[] = {
            {"DisplayName", reg::value::text("Morvantel Lantern")},
            {"DisplayVersion", reg::value::text("1.0.11")},
            {"DisplayIcon", reg::value::text(programs + "/morvantel-tray,0")},
            {"InstallLocation", reg::value::text(programs)},
            {"UninstallString", reg::value::text(quoted + " /uninstall")},
            {"QuietUninstallString", reg::value::text(quoted + " /uninstall /silent")},
            {"EstimatedSize", reg::value::dword(9765)},
            {"NoModify", reg::value::dword(1)},
            {"VersionMinor", reg::value::dword(0)},
            {"DataFolderChecked", reg::value::dword(1)},
        };
        for (const auto& r : rows)
        {
            reg::value v;
            ASSERT_TRUE(reg::read_value(hklm, uninstall_key, r.name, v)) << r.name;
            EXPECT_EQ(v, r.value) << r.name;
        }
        delete_uninstall_entry();
        EXPECT_FALSE(reg::key_exists(hklm, uninstall_key));
    }

    TEST(product_registration, install_dates_are_the_utc_day)
    {
        EXPECT_EQ(install_date_text(1772668800), "20260305");   // 2026-03-05 00:00 UTC
        EXPECT_EQ(install_date_text(1772755199), "20260305");   // 23:59:59 the same day
        EXPECT_EQ(install_date_text(0), "19700101");
    }

    TEST(product_registration, the_data_folder_value)
    {
        morvantel::testing::sandbox box;
        std::string error;
        EXPECT_EQ(read_data_folder_value(), "");
        ASSERT_TRUE(record_data_folder((box / "srv/data/").string(), error)) << error;
        EXPECT_EQ(read_data_folder_value(), (box / "srv/data").string()) << "kept in its full form";
        EXPECT_EQ(data_folder(), (box / "srv/data").string());
        ASSERT_TRUE(reg::create_key(hklm, std::string(data_folder_key) + "\\Other"));
        delete_data_folder_key();
        EXPECT_TRUE(reg::key_exists(hklm, data_folder_key)) << "a key with sub-keys stays";
        reg::delete_key(hklm, std::string(data_folder_key) + "\\Other");
        delete_data_folder_key();
        EXPECT_FALSE(reg::key_exists(hklm, data_folder_key));
    }

    TEST(product_registration, the_menu_entry_starts_the_tray_with_open)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel $x").string();
        create_shortcuts(programs, true);
        std::string text;
        ASSERT_TRUE(read_file(start_menu_shortcut_path(), text, 4096));
        EXPECT_EQ(start_menu_shortcut_path(), (box / "usr/share/applications/morvantel.desktop").string());
        EXPECT_NE(text.find("\nExec=" + desktop_exec_quote(programs + "/morvantel-tray") + " --open\n"),
                  std::string::npos) << text;
        EXPECT_NE(text.find("\nPath=" + programs + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nName=Morvantel\n"), std::string::npos);
        EXPECT_EQ(mode_of(start_menu_shortcut_path()), 0644u);
        EXPECT_EQ(desktop_shortcut_path(), "") << "no desktop is shared by all users";
        remove_shortcuts();
        EXPECT_FALSE(file_exists(start_menu_shortcut_path()));
        EXPECT_FALSE(create_shortcut(start_menu_shortcut_path(), programs + "\nExec=x", "", "Morvantel"))
            << "a line break would add a key";
        EXPECT_FALSE(file_exists(start_menu_shortcut_path()));
    }

    TEST(product_registration, the_programs_folder_of_an_installation_is_made_with_its_parents)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "srv/apps/Morvantel").string();
        std::string error;
        ASSERT_TRUE(prepare_programs_folder(programs, false, error)) << error;
        EXPECT_TRUE(is_directory(programs));
        EXPECT_EQ(mode_of(programs), 0755u);
        EXPECT_EQ(mode_of((box / "srv/apps").string()), 0755u);
        // Another product's folder is refused with its text.
        std::string other = (box / "srv/other").string();
        ASSERT_TRUE(create_folders(other));
        ASSERT_TRUE(write_file_atomic(other + "/readme", "x"));
        EXPECT_FALSE(prepare_programs_folder(other, false, error));
        EXPECT_EQ(error, folder_message("folder_not_empty", other));
    }

    // An update does not go on in a folder that another account may change:
    // the folder itself is repaired, a parent others may write is refused.
    TEST(product_registration, an_update_goes_on_only_over_a_safe_programs_folder)
    {
        morvantel::testing::sandbox box;
        std::string parent = (box / "srv").string();
        std::string programs = parent + "/Morvantel";
        ASSERT_TRUE(create_folders(programs));
        ASSERT_TRUE(write_file_atomic(programs + "/morvantel-service", "x"));
        ::chmod(parent.c_str(), 0755);
        ::chmod(programs.c_str(), 0777);
        std::string error;
        EXPECT_TRUE(prepare_programs_folder(programs, true, error)) << error;
        EXPECT_EQ(mode_of(programs), 0755u) << "the folder's own rule is repaired";

        ::chmod(parent.c_str(), 0777);
        error.clear();
        EXPECT_FALSE(prepare_programs_folder(programs, true, error));
        EXPECT_EQ(error, folder_message("folder_parent_unsafe", programs));
        EXPECT_NE(pending_setup_log().find("the folder of the programs is not safe: " + error), std::string::npos);
        ::chmod(parent.c_str(), 0755);
    }

    TEST(product_registration, an_update_rewrites_the_service_entry_and_verbs_and_nothing_else)
    {
        if (::geteuid() != 0) GTEST_SKIP() << "registering the service needs root";
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        ASSERT_TRUE(create_folders(programs));
        std::string error;
        ASSERT_TRUE(record_data_folder((box / "var/lib/Morvantel").string(), error));
        ASSERT_TRUE(create_folders((box / "var/lib/Morvantel/certificates").string()));
        setup_options options;
        options.programs_folder = programs;
        options.data_folder = data_folder();
        std::vector<int> steps;
        setup_progress progress = [&](int v, const std::string&, bool detail) {
            EXPECT_FALSE(detail);
            steps.push_back(v);
        };
        ASSERT_TRUE(register_product(options, false, progress, error)) << error;
        EXPECT_EQ(steps, (std::vector<int>{850, 900, 930}));
        EXPECT_TRUE(file_exists(join_path(data_folder(), "settings.json")));
        EXPECT_TRUE(service_exists());
        EXPECT_TRUE(tray_autostart_on());
        EXPECT_TRUE(file_exists(start_menu_shortcut_path()));
        EXPECT_TRUE(reg::key_exists(hklm, context_menu_key));
        EXPECT_TRUE(file_exists(desktop_entry_path()));

        // The user's choices of the installed copy are left as they are.
        set_tray_autostart(programs, false);
        remove_shortcuts();
        ASSERT_TRUE(write_file_atomic(join_path(data_folder(), "settings.json"), "{\"mine\": 1}\n"));
        steps.clear();
        options.context_menu = false;
        ASSERT_TRUE(register_product(options, true, progress, error)) << error;
        EXPECT_EQ(steps, (std::vector<int>{850, 900}));
        EXPECT_FALSE(tray_autostart_on());
        EXPECT_FALSE(file_exists(start_menu_shortcut_path()));
        std::string settings;
        ASSERT_TRUE(read_file(join_path(data_folder(), "settings.json"), settings, 4096));
        EXPECT_EQ(settings, "{\"mine\": 1}\n");
        EXPECT_FALSE(reg::key_exists(hklm, context_menu_key)) << "an update without the menu removes the verbs";
        EXPECT_FALSE(file_exists(desktop_entry_path()));
        EXPECT_TRUE(delete_service(error)) << error;
    }
}
