/*
 * These tests register the context menu verbs in a sandbox and read back what the registration
 * wrote: registry keys for each file extension and for folders, a Dolphin service menu, a desktop
 * entry and Nautilus scripts. The labels come from the text table in the language chosen at that
 * moment, so register_shell_verbs depends on choose_language having been called before
 * labels_from_text_table. One test runs a generated script against a recording program to see
 * which arguments really arrive. The rest cover the quoting of paths and the removal of drive
 * icons.
 */
#include "setup/shell_verbs.h"

#include "clients/common/text_table.h"
#include "foundation/paths.h"
#include "platform/registry.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace
{
    namespace fs = std::filesystem;
    namespace reg = morvantel::platform::registry;
    using namespace morvantel;
    using namespace morvantel::setup;

    // Reads the whole file through its stream buffer. A file that cannot be opened gives an empty
    // text, so a comparison with expected content fails instead of the test breaking off.
    std::string slurp(const fs::path& p)
    {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::string text_value(const std::string& key, const std::string& name)
    {
        reg::value v;
        return reg::read_value(reg::hive::local_machine, key, name, v) ? v.data : "<none>";
    }

    TEST(shell_verbs, the_keys_cover_each_extension_once_and_folders_last)
    {
        auto ext = verb_extensions();
        EXPECT_EQ(ext.size(), 57u);
        auto keys = verb_keys();
        // One key for each of the 57 extensions and one for folders: 57 + 1 = 58. Whoever adds an
        // extension has to raise both numbers.
        EXPECT_EQ(keys.size(), 58u);
        EXPECT_EQ(keys.front(), "Software\\Classes\\SystemFileAssociations\\.pdf\\shell\\Morvantel");
        EXPECT_EQ(keys.back(), "Software\\Classes\\Directory\\shell\\Morvantel");
        EXPECT_NE(std::find(keys.begin(), keys.end(), "Software\\Classes\\SystemFileAssociations\\.gz\\shell\\Morvantel"),
                  keys.end());
    }

    TEST(shell_verbs, registration_writes_the_values_of_every_row)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        const std::string key = "Software\\Classes\\SystemFileAssociations\\.docx\\shell\\Morvantel";
        // A verb left by an earlier registration under a name that is no longer used. Registering
        // has to clear the old tree first, or the menu would go on showing it.
        reg::write_value(reg::hive::local_machine, key + "\\shell\\9stale", "MUIVerb", reg::value::text("old"));

        ASSERT_TRUE(register_shell_verbs(programs, labels_from_text_table(), true));
        EXPECT_FALSE(reg::key_exists(reg::hive::local_machine, key + "\\shell\\9stale"));
        EXPECT_EQ(text_value(key, "MUIVerb"), "Morvantel");
        EXPECT_EQ(text_value(key, "Icon"), programs + "/morvantel,0");
        EXPECT_EQ(text_value(key, "SubCommands"), "");
        // Each number is the id of a text resource in the program, and the minus sign before it
        // marks it as an id rather than an index. 1protect thus gets the label
        // @<programs>/morvantel,-515, which Windows resolves in the user's language.
        const std::pair<const char*, int> ids[] = {{"1protect", 515}, {"2protectbare", 516}, {"3protectcopy", 517},
                                                   {"4protectcopybare", 518}, {"5restore", 513}, {"6restorecopy", 514}};
        for (const auto& [sub, id] : ids)
        {
            std::string k = key + "\\shell\\" + sub;
            EXPECT_EQ(text_value(k, "MUIVerb"), "@" + programs + "/morvantel,-" + std::to_string(id));
            EXPECT_EQ(text_value(k, "MultiSelectModel"), "Player");
            reg::value flags;
            // The read has to succeed for 5restore and fail for the other five, so a flag written
            // to each row would be noticed too.
            EXPECT_EQ(reg::read_value(reg::hive::local_machine, k, "CommandFlags", flags), std::string(sub) == "5restore");
            if (std::string(sub) == "5restore")
            {
                EXPECT_EQ(flags.number, 0x40u);
            }
        }
        // The quotes around the program and around %1 keep a path with spaces together as one
        // argument.
        EXPECT_EQ(text_value(key + "\\shell\\2protectbare\\command", ""),
                  "\"" + programs + "/morvantel\" protect --no-tags \"%1\"");

        // A fixed language writes its texts; an empty label falls back to English.
        choose_language("fr");
        auto labels = labels_from_text_table();
        labels["restore_copy"] = "";
        // With false the labels are written as plain text, so the language is fixed at the time of
        // registration. The keys of the first registration still exist, which shows that labels
        // are replaced.
        ASSERT_TRUE(register_shell_verbs(programs, labels, false));
        EXPECT_EQ(text_value(key + "\\shell\\1protect", "MUIVerb"), "Anonymiser avec balises");
        EXPECT_EQ(text_value(key + "\\shell\\6restorecopy", "MUIVerb"), "Restore as a copy");
        // The chosen language outlives this test and its sandbox. A later test looks for a script
        // by its English name and would not find it in French.
        choose_language("en");

        remove_shell_verbs(programs);
        for (const auto& k : verb_keys()) EXPECT_FALSE(reg::key_exists(reg::hive::local_machine, k)) << k;
        EXPECT_FALSE(fs::exists(dolphin_service_menu_path()));
        EXPECT_FALSE(fs::exists(desktop_entry_path()));
    }

    TEST(shell_verbs, the_files_the_file_managers_read_are_valid_and_hand_over_each_item_as_it_is)
    {
        morvantel::testing::sandbox box;
        // A programs folder whose name a shell or a desktop entry would misread.
        std::string programs = (box / "opt/Mor van'tel \"$x\" `y`").string();
        fs::create_directories(programs);
        std::string record = (box / "calls.txt").string();
        std::ofstream(fs::path(programs) / "morvantel") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                                                        << record << "'\n";
        ::chmod((fs::path(programs) / "morvantel").c_str(), 0755);
        ASSERT_TRUE(register_shell_verbs(programs, labels_from_text_table(), true));

        std::string menu = slurp(dolphin_service_menu_path());
        EXPECT_NE(menu.find("Name[fr]=Anonymiser avec balises"), std::string::npos);
        EXPECT_NE(menu.find("X-KDE-Submenu=Morvantel"), std::string::npos);
        struct stat st{};
        ASSERT_EQ(::stat(dolphin_service_menu_path().c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR);   // Dolphin runs only executable service menus
        // The validator is an optional tool: without it only this block is left out and the rest
        // of the test still runs.
        if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0)
        {
            std::string command = "desktop-file-validate '" + desktop_entry_path() + "' 2>&1";
            FILE* p = ::popen(command.c_str(), "r");
            std::string out;
            char buffer[512];
            while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
            // pclose gives the exit status of the validator, and 0 means that it accepted the
            // entry. A failed popen counts as -1 and so fails as well.
            EXPECT_EQ(p ? ::pclose(p) : -1, 0) << out;
            EXPECT_EQ(out.find("error"), std::string::npos) << out;
        }

        // The script of a verb gives every selected item to the program as one argument.
        std::string script = join_path(nautilus_scripts_folder(programs), "Anonymize as a copy, without tags");
        ASSERT_TRUE(fs::exists(script));
        // Were the item read by a shell, it would make the file "injected" in the sandbox.
        std::string injected = (box / "injected").string();
        // INJ stands twice in the name and is replaced by the full path of the marker file. The
        // search goes on behind the inserted text, so a path that contained INJ itself could not
        // keep the loop running.
        std::string item = (box / "a file; touch INJ 'q' $(touch INJ).txt").string();
        for (std::size_t at = 0; (at = item.find("INJ", at)) != std::string::npos; at += injected.size())
            item.replace(at, 3, injected);
        // The command line passes through a shell here, so the test quotes the script and the item
        // itself. Whatever is misread after that is the fault of the generated script.
        std::string run = shell_quote(script) + " " + shell_quote(item) + " /tmp/second";
        ASSERT_EQ(std::system(run.c_str()), 0);
        // Two selected items give two runs of the program, each with the full set of options and
        // one path, in the order of selection.
        EXPECT_EQ(slurp(record), "protect\n--copy\n--no-tags\n" + item + "\nprotect\n--copy\n--no-tags\n/tmp/second\n");
        EXPECT_FALSE(fs::exists(injected));
    }

    TEST(shell_verbs, exec_quoting_follows_the_desktop_entry_rules)
    {
        // Two layers of escaping lie on top of each other: one for the quoted argument and one for
        // the string value of the entry. A single backslash therefore becomes two and then four,
        // and a dollar sign gets two backslashes before it. A percent sign is doubled, since a
        // single one starts a field code.
        const std::pair<const char*, const char*> rows[] = {
            {"/opt/M", "\"/opt/M\""},
            {"/opt/a b", "\"/opt/a b\""},
            {"/o\"p", "\"/o\\\\\"p\""},
            {"/o$p`q", "\"/o\\\\$p\\\\`q\""},
            {"/o\\p", "\"/o\\\\\\\\p\""},
            {"/100%", "\"/100%%\""},
        };
        for (const auto& [path, quoted] : rows) EXPECT_EQ(desktop_exec_quote(path), quoted) << path;
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is
        // written, and the quoting is opened again.
        EXPECT_EQ(shell_quote("/a'b"), "'/a'\\''b'");
    }

    TEST(shell_verbs, only_this_installations_drive_icons_go)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        const std::string base = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\";
        reg::write_value(reg::hive::local_machine, base + "M\\DefaultIcon", "", reg::value::text(programs + "/morvantel-tray,0"));
        reg::write_value(reg::hive::local_machine, base + "N\\DefaultIcon", "", reg::value::text("/elsewhere/morvantel-tray,0"));
        // This path begins with the same text as the programs folder but belongs to a folder named
        // Morvantel2. Comparing without the separator after the folder would take its icon away as
        // well.
        reg::write_value(reg::hive::local_machine, base + "O\\DefaultIcon", "", reg::value::text(programs + "2/morvantel-tray,0"));
        remove_drive_icon(programs);
        // The icon's value lies in DefaultIcon, yet the key of the letter above it has to go too.
        EXPECT_FALSE(reg::key_exists(reg::hive::local_machine, base + "M"));
        EXPECT_TRUE(reg::key_exists(reg::hive::local_machine, base + "N"));
        EXPECT_TRUE(reg::key_exists(reg::hive::local_machine, base + "O"));
    }
}
