/*
 * These tests run installer_options in a sandbox and compare the choices it offers with what the
 * computer holds. On an empty sandbox it gives fixed defaults; a settings.json in the data folder
 * replaces single choices, and the uninstall entry in the registry switches the folder, autostart
 * and context menu to what is really installed. Each test of the fixture gets its own sandbox, so
 * files and registry values of one do not reach the next. The last tests check drive letters,
 * message texts and the installer's hold on its own file.
 */
#include "setup/setup_options.h"

#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/known_folders.h"
#include "platform/registry.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;

    class options : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        // Opening the stream truncates the file, so each call replaces the former settings. The
        // temporary stream closes at the end of its statement, and the text is complete on disk
        // before installer_options reads it.
        void settings(const std::string& text)
        {
            create_folders(data_folder());
            std::ofstream(join_path(data_folder(), "settings.json")) << text;
        }
    };

    TEST_F(options, a_computer_without_the_product_gets_the_defaults)
    {
        auto o = installer_options();
        EXPECT_EQ(o.programs_folder, join_path(platform::program_files_folder(), "Morvantel"));
        EXPECT_EQ(o.data_folder, data_folder());
        EXPECT_EQ(o.drive_letter, "A");
        EXPECT_EQ(o.language, "auto");
        EXPECT_EQ(o.port, 8444);
        EXPECT_TRUE(o.autostart);
        EXPECT_TRUE(o.context_menu);
        EXPECT_TRUE(o.trust_authority);
        EXPECT_FALSE(o.desktop_shortcut);
    }

    TEST_F(options, settings_are_taken_only_when_valid)
    {
        struct row { const char* text; int port; const char* letter; const char* language; bool trust; };
        // Each member is judged alone. Port 80 is refused while 9000 is taken, 9001.7 is cut to
        // 9001, and 65536, one above the highest port, falls back to 8444. A letter of the wrong
        // type does not fall back to A as a missing one does. Text that is no JSON object leaves
        // the defaults.
        const row rows[] = {
            {R"({"port":9000,"drive_letter":"M","language":"fr","trust_authority":false})", 9000, "M", "fr", false},
            {R"({"port":80,"drive_letter":7,"language":"EN","trust_authority":"no"})", 8444, "", "auto", true},
            {R"({"port":9001.7})", 9001, "A", "auto", true},
            {R"({"port":65536,"language":"eng"})", 8444, "A", "auto", true},
            {R"([1,2])", 8444, "A", "auto", true},
            {"not json", 8444, "A", "auto", true},
        };
        for (const auto& r : rows)
        {
            settings(r.text);
            auto o = installer_options();
            EXPECT_EQ(o.port, r.port) << r.text;
            EXPECT_EQ(o.drive_letter, r.letter) << r.text;
            EXPECT_EQ(o.language, r.language) << r.text;
            EXPECT_EQ(o.trust_authority, r.trust) << r.text;
        }
    }

    TEST_F(options, an_installed_product_gives_its_folder_and_choices_back)
    {
        using platform::registry::hive;
        // From here the uninstall entry exists, so autostart and context menu follow the real
        // state. Both turn false although their defaults are true, until the two calls further
        // down create what they report.
        ASSERT_TRUE(platform::registry::write_value(hive::local_machine, uninstall_key, "InstallLocation",
                                          platform::registry::value::text("/srv/morvantel")));
        auto o = installer_options();
        EXPECT_EQ(o.programs_folder, "/srv/morvantel");
        EXPECT_FALSE(o.autostart);
        EXPECT_FALSE(o.context_menu);
        set_tray_autostart("/srv/morvantel", true);
        ASSERT_TRUE(platform::registry::create_key(hive::local_machine, context_menu_key));
        o = installer_options();
        EXPECT_TRUE(o.autostart);
        EXPECT_TRUE(o.context_menu);
    }

    TEST_F(options, drive_letters)
    {
        EXPECT_TRUE(valid_drive_letter("d"));
        EXPECT_TRUE(valid_drive_letter("A"));
        EXPECT_FALSE(valid_drive_letter("C"));
        EXPECT_FALSE(valid_drive_letter("DE"));
        EXPECT_FALSE(valid_drive_letter("1"));
        auto free = free_drive_letters("m");
        // The alphabet without C: 26 - 1 = 25.
        EXPECT_EQ(free.size(), 25u);
        EXPECT_EQ(free.front(), "A");
        EXPECT_EQ(std::count(free.begin(), free.end(), "C"), 0);
    }

    TEST(folder_message, names_the_folder)
    {
        EXPECT_EQ(folder_message("folder_not_empty", "/opt/x"), "/opt/x already holds other files: choose a new or empty folder.");
        // This is 2^64 - 1, the largest unsigned 64-bit number; a signed conversion on the way
        // would print -1.
        EXPECT_EQ(decimal_text(18446744073709551615ull), "18446744073709551615");
    }

    TEST(installer_image, the_running_program_is_held)
    {
        check_installer_image();
        // Zero is a valid descriptor, so only a negative number means that the file is not held.
        EXPECT_GE(held_installer_file(), 0) << held_installer_error();
    }
}
