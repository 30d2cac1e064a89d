// The file-manager verbs of the command program: a "Morvantel" menu with six
// entries on the file types the system protects and on folders. They are
// kept as the registry keys of the verbs (so that a removal finds them) and
// written as the files the file managers read: a Dolphin service menu and a
// desktop entry with actions, both system-wide, and Nautilus scripts in the
// programs folder for the desktop user's script folder.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace morvantel::setup
{
    struct sub_verb
    {
        const char* key;
        const char* label_key;
        const char* english;
        int string_id;
        const char* arguments;
        unsigned command_flags;
    };
    extern const sub_verb sub_verbs[6];

    using verb_labels = std::map<std::string, std::string>;

    std::vector<std::string> verb_extensions();
    std::vector<std::string> verb_keys();
    std::string verb_label(const std::string& programs_folder, const verb_labels& labels, bool indirect,
                           const std::string& label_key, const std::string& english, int string_id);
    // The labels of the text table in the current language.
    verb_labels labels_from_text_table();

    bool register_shell_verbs(const std::string& programs_folder, const verb_labels& labels, bool indirect);
    void remove_shell_verbs(const std::string& programs_folder);
    // Deletes the drive-icon keys whose icon names this installation's tray program.
    void remove_drive_icon(const std::string& programs_folder);

    // Where the generated files go.
    std::string dolphin_service_menu_path();
    std::string desktop_entry_path();
    std::string nautilus_scripts_folder(const std::string& programs_folder);
    // A path quoted for the Exec key of a desktop entry.
    std::string desktop_exec_quote(const std::string& path);
    // A path quoted for a POSIX shell script.
    std::string shell_quote(const std::string& path);
}
