// The file-manager verbs that the installer registers run the command
// program: every Exec line of the desktop entry and of the Dolphin service
// menu, read back as a desktop file's command is, and every Nautilus
// script, run without a terminal, give the tray the sentence that the same
// arguments print in a terminal.
#include "tests/clients/command/command_fixture.h"

#include "setup/shell_verbs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvantel::testing
{
    namespace
    {
        const std::string letter = "Dear Jane Martin,\nplease write to jane.martin@example.com today.\n";

        // The Exec lines of a desktop file's "[Desktop Action NAME]" groups.
        std::map<std::string, std::string> action_commands(const std::string& file)
        {
            std::map<std::string, std::string> out;
            std::istringstream in(read_bytes(file));
            std::string group;
            for (std::string line; std::getline(in, line);) {
                if (line.starts_with("[Desktop Action "))
                    group = line.substr(16, line.size() - 17);
                else if (line.starts_with("["))
                    group.clear();
                else if (!group.empty() && line.starts_with("Exec="))
                    out[group] = line.substr(5);
            }
            return out;
        }

        // A desktop file's command as its readers split it: the key's own
        // escapes first, then quoted arguments with their backslashes, then
        // the field codes (%f: the file, %%: a percent sign).
        std::vector<std::string> split_exec(const std::string& value, const std::string& file)
        {
            std::string text;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) {
                    const char next = value[++i];
                    text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
                } else {
                    text += value[i];
                }
            }
            std::vector<std::string> args;
            std::string current;
            bool quoted = false;
            bool any = false;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                if (quoted) {
                    if (c == '\\' && i + 1 < text.size())
                        current += text[++i];
                    else if (c == '"')
                        quoted = false;
                    else
                        current += c;
                } else if (c == '"') {
                    quoted = any = true;
                } else if (c == ' ') {
                    if (any)
                        args.push_back(current);
                    current.clear();
                    any = false;
                } else {
                    current += c;
                    any = true;
                }
            }
            if (any)
                args.push_back(current);
            std::vector<std::string> out;
            for (const std::string& a : args) {
                if (a == "%f")
                    out.push_back(file);
                else if (a == "%%")
                    out.push_back("%");
                else
                    out.push_back(a);
            }
            return out;
        }

        TEST_F(command_fixture, the_registered_verbs_run_the_program_as_a_terminal_does)
        {
            // A programs folder whose name needs the desktop file's quoting.
            const fs::path programs = box_.root() / "opt/Morvantel \"1$\"";
            fs::create_directories(programs);
            fs::create_symlink(MVT_COMMAND_PROGRAM, programs / "morvantel");
            ASSERT_TRUE(setup::register_shell_verbs(programs.string(), setup::labels_from_text_table(), false));

            start_tray();
            int n = 0;
            // Runs one verb's command line without a terminal and the same
            // arguments from one, on fresh files, and compares the sentences.
            const auto check = [&](const std::vector<std::string>& verb_line, const std::string& source) {
                EXPECT_EQ(verb_line[0], (programs / "morvantel").string());
                ++n;
                // Each run in a folder of its own, so both meet the same names.
                const std::string by_verb = tree("verb" + std::to_string(n) + "/letter.txt").string();
                const std::string by_hand = tree("hand" + std::to_string(n) + "/letter.txt").string();
                write_bytes(by_verb, source);
                write_bytes(by_hand, source);
                std::vector<std::string> verb_args(verb_line.begin() + 1, verb_line.end());
                std::replace(verb_args.begin(), verb_args.end(), std::string("@FILE@"), by_verb);
                std::vector<std::string> hand_args(verb_line.begin() + 1, verb_line.end());
                std::replace(hand_args.begin(), hand_args.end(), std::string("@FILE@"), by_hand);
                const std::size_t before = tray_messages().size();
                EXPECT_EQ(run(verb_args, false).code, 0);
                const program_run hand = run(hand_args);
                EXPECT_EQ(hand.code, 0) << hand.output;
                const std::vector<json> messages = tray_messages();
                ASSERT_EQ(messages.size(), before + 1);
                EXPECT_TRUE(messages.back().member("ok").flag);
                EXPECT_EQ(messages.back().member("text").text + "\n", hand.output);
                EXPECT_EQ(fs::exists(by_verb), fs::exists(by_hand));
            };

            // The protected form of the letter, for the restore verbs.
            write_bytes(tree("seed.txt"), letter);
            ASSERT_EQ(run({"protect", tree("seed.txt").string()}).code, 0);
            const std::string protected_letter = read_bytes(tree("seed.txt"));

            for (const std::string& file : {setup::desktop_entry_path(), setup::dolphin_service_menu_path()}) {
                SCOPED_TRACE(file);
                const std::map<std::string, std::string> actions = action_commands(file);
                ASSERT_EQ(actions.size(), 6u);
                for (const auto& [name, exec] : actions) {
                    SCOPED_TRACE(name);
                    const std::vector<std::string> line = split_exec(exec, "@FILE@");
                    ASSERT_GE(line.size(), 3u);
                    check(line, line[1] == "restore" ? protected_letter : letter);
                }
            }

            // The Nautilus scripts take the selected items as their arguments.
            std::size_t scripts = 0;
            for (const auto& entry : fs::directory_iterator(setup::nautilus_scripts_folder(programs.string()))) {
                ++scripts;
                const std::string script = read_bytes(entry.path());
                const bool restore = script.find(" restore") != std::string::npos;
                const std::string item = tree("script" + std::to_string(scripts) + ".txt").string();
                write_bytes(item, restore ? protected_letter : letter);
                const std::size_t before = tray_messages().size();
                std::vector<std::string> args = {"sh", entry.path().string(), item};
                std::vector<char*> argv;
                for (std::string& a : args)
                    argv.push_back(a.data());
                argv.push_back(nullptr);
                ::setenv("MORVANTEL_WINDOWING", ("record:" + recording_).c_str(), 1);
                posix_spawnattr_t attributes;
                posix_spawnattr_init(&attributes);
                posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
                pid_t pid = 0;
                ASSERT_EQ(posix_spawnp(&pid, "sh", nullptr, &attributes, argv.data(), environ), 0);
                posix_spawnattr_destroy(&attributes);
                int status = 0;
                ::waitpid(pid, &status, 0);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << entry.path();
                ASSERT_EQ(tray_messages().size(), before + 1);
                EXPECT_TRUE(tray_messages().back().member("ok").flag) << tray_messages().back().dump();
            }
            EXPECT_EQ(scripts, 6u);
            EXPECT_TRUE(ui_log().empty());
        }
    }
}
