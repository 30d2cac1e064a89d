/*
 * Builds the file-manager menu from one table, sub_verbs, and writes it in four forms: registry
 * keys, a Dolphin service menu, a desktop entry and one Nautilus script per row.
 * register_shell_verbs drives all of them, and each form runs the same command program with the
 * row's arguments. Labels come through verb_label, either as fixed text in one language or, in the
 * indirect form, as something the reader resolves: a resource reference in the registry, Name
 * lines per language in the desktop files. Paths are quoted separately for each format.
 * Registration and removal both derive their keys from verb_keys, so the two must stay in step.
 */
#include "setup/shell_verbs.h"

#include "clients/common/text_table.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "platform/registry.h"
#include "platform/sandbox_root.h"
#include "setup/product_files.h"
#include "setup/setup_log.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::setup
{
    namespace reg = platform::registry;

    // The digit at the start of each key keeps the rows in menu order when keys are sorted by
    // name. The keys also name the desktop actions, label_key leads to the translated text, and
    // command_flags of 0 means that no CommandFlags value is written.
    const sub_verb sub_verbs[6] = {
        {"1protect", "protect", "Anonymize with tags", 515, "protect", 0},
        {"2protectbare", "protect_bare", "Anonymize without tags", 516, "protect --no-tags", 0},
        {"3protectcopy", "protect_copy", "Anonymize as a copy, with tags", 517, "protect --copy", 0},
        {"4protectcopybare", "protect_copy_bare", "Anonymize as a copy, without tags", 518, "protect --copy --no-tags", 0},
        {"5restore", "restore", "Restore the original", 513, "restore", 0x40},
        {"6restorecopy", "restore_copy", "Restore as a copy", 514, "restore --copy", 0},
    };

    namespace
    {
        constexpr const char* drive_icons_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons";
        constexpr const char* command_program = "morvantel";

        // Feeds the registry keys only; the desktop files select by media_types, so a new file
        // type has to be added to both lists.
        const char* const extensions[] = {
            ".pdf",  ".txt",  ".text", ".log",  ".md",   ".markdown", ".rst",  ".csv",  ".tsv",  ".tab",
            ".json", ".jsonl", ".ndjson", ".xml", ".html", ".htm",   ".xhtml", ".svg", ".yaml", ".yml",
            ".toml", ".ini",  ".cfg",  ".conf", ".properties", ".sql", ".tex",  ".srt",  ".vtt",  ".docx",
            ".docm", ".dotx", ".dotm", ".xlsx", ".xlsm", ".xltx",     ".xltm", ".pptx", ".pptm", ".potx",
            ".potm", ".ppsx", ".ppsm", ".png",  ".jpg",  ".jpeg",     ".jpe",  ".jfif", ".gif",  ".bmp",
            ".tif",  ".tiff", ".webp", ".zip",  ".tar",  ".tgz",      ".tar.gz",
        };

        // The media types of those files as the file managers name them
        // (text/plain covers the text group, whose types derive from it).
        const char* const media_types =
            "application/pdf;text/plain;application/json;application/xml;text/html;application/xhtml+xml;"
            "image/svg+xml;application/vnd.openxmlformats-officedocument.wordprocessingml.document;"
            "application/vnd.ms-word.document.macroEnabled.12;"
            "application/vnd.openxmlformats-officedocument.wordprocessingml.template;"
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;"
            "application/vnd.ms-excel.sheet.macroEnabled.12;"
            "application/vnd.openxmlformats-officedocument.spreadsheetml.template;"
            "application/vnd.openxmlformats-officedocument.presentationml.presentation;"
            "application/vnd.ms-powerpoint.presentation.macroEnabled.12;"
            "application/vnd.openxmlformats-officedocument.presentationml.template;"
            "application/vnd.openxmlformats-officedocument.presentationml.slideshow;"
            "image/png;image/jpeg;image/gif;image/bmp;image/tiff;image/webp;application/zip;application/x-tar;"
            "application/x-compressed-tar;application/gzip;inode/directory;";

        std::string program_path(const std::string& programs_folder)
        {
            return join_path(programs_folder, command_program);
        }

        // The label of one row in every language, for the files whose
        // readers choose the user's language themselves.
        std::string localized_names(const char* text_key, const std::string& fixed, bool indirect)
        {
            // The unmarked Name line is the fallback of the desktop entry format for languages
            // without a line of their own, so it is written in both forms.
            std::string out = "Name=" + fixed + "\n";
            if (!indirect) return out;
            for (const auto& row : text_table_rows())
            {
                if (std::string_view(row.key) != text_key) continue;
                // Starts at 1 because the plain Name line above already holds the default text.
                // language_codes and row.texts share the index, so their orders must agree.
                for (std::size_t i = 1; i < text_language_count; ++i)
                    out += std::string("Name[") + language_codes[i] + "]=" + row.texts[i] + "\n";
            }
            return out;
        }

        const char* text_key_of(const std::string& label_key)
        {
            static const std::pair<const char*, const char*> keys[] = {
                {"menu", "verb_menu"},
                {"protect", "verb_protect_tags"},
                {"protect_bare", "verb_protect_bare"},
                {"protect_copy", "verb_protect_copy_tags"},
                {"protect_copy_bare", "verb_protect_copy_bare"},
                {"restore", "verb_restore"},
                {"restore_copy", "verb_restore_copy"},
            };
            for (const auto& [label, text] : keys)
                if (label_key == label) return text;
            // An unknown label key gives an empty text key. A row added to sub_verbs therefore
            // needs an entry here too, or its translations are not found.
            return "";
        }

        // The text a file of our own shows: the label, or in its
        // indirect form the English text (the readers then pick the language).
        std::string plain_label(const std::string& programs_folder, const verb_labels& labels, bool indirect,
                                const sub_verb& row)
        {
            // verb_label is called with indirect false, because a reference such as
            // "@program,-515" would appear literally in these files.
            return indirect ? std::string(row.english)
                            : verb_label(programs_folder, labels, false, row.label_key, row.english, row.string_id);
        }

        // The parent folders are made first and the mode is set last, on the finished file. If
        // chmod fails the result is false, though the file is already in place.
        bool write_generated(const std::string& path, const std::string& text, mode_t mode)
        {
            if (!create_folders(parent_folder(path)) || !write_file_atomic(path, text)) return false;
            return ::chmod(path.c_str(), mode) == 0;
        }

        // The Actions line lists the row keys, and each needs a "Desktop Action" group of the same
        // name below; both loops walk sub_verbs, so they cannot drift apart. Each Exec line ends
        // with %f, which the file manager replaces by the selected file.
        std::string dolphin_menu(const std::string& programs_folder, const verb_labels& labels, bool indirect)
        {
            std::string prog = program_path(programs_folder);
            std::string out = "[Desktop Entry]\nType=Service\nMimeType=" + std::string(media_types) +
                              "\nX-KDE-Submenu=" + verb_label(programs_folder, labels, false, "menu", "Morvantel", 0) +
                              "\nIcon=" + prog + "\nActions=";
            for (const auto& row : sub_verbs) out += std::string(row.key) + ";";
            out += "\n";
            for (const auto& row : sub_verbs)
            {
                out += std::string("\n[Desktop Action ") + row.key + "]\n";
                out += localized_names(text_key_of(row.label_key), plain_label(programs_folder, labels, indirect, row),
                                       indirect);
                out += "Icon=" + prog + "\nExec=" + desktop_exec_quote(prog) + " " + row.arguments + " %f\n";
            }
            return out;
        }

        // NoDisplay keeps the entry out of application menus while it stays available for its
        // media types. Opening a file with the entry itself runs "protect"; the other commands are
        // reached through the actions.
        std::string desktop_entry(const std::string& programs_folder, const verb_labels& labels, bool indirect)
        {
            std::string prog = program_path(programs_folder);
            std::string out = "[Desktop Entry]\nType=Application\n" +
                              localized_names("verb_menu", verb_label(programs_folder, labels, false, "menu", "Morvantel", 0),
                                              false) +
                              "NoDisplay=true\nIcon=" + prog + "\nExec=" + desktop_exec_quote(prog) +
                              " protect %f\nMimeType=" + media_types + "\nActions=";
            for (const auto& row : sub_verbs) out += std::string(row.key) + ";";
            out += "\n";
            for (const auto& row : sub_verbs)
            {
                out += std::string("\n[Desktop Action ") + row.key + "]\n";
                out += localized_names(text_key_of(row.label_key), plain_label(programs_folder, labels, indirect, row),
                                       indirect);
                out += "Exec=" + desktop_exec_quote(prog) + " " + row.arguments + " %f\n";
            }
            return out;
        }

        // For the row "restore" and a program at /opt/m/morvantel, the loop body is:
        // '/opt/m/morvantel' restore "$item". The program thus runs once per selected item, one
        // after the other.
        std::string nautilus_script(const std::string& programs_folder, const sub_verb& row)
        {
            // Each selected item goes to the program as one argument; no path is read by the shell.
            return "#!/bin/sh\nfor item in \"$@\"; do\n  " + shell_quote(program_path(programs_folder)) + " " +
                   row.arguments + " \"$item\"\ndone\n";
        }
    }

    // Two layers of escaping apply, one for the quoted argument and one for the key's value:
    // /opt/a$b becomes "/opt/a\\$b", with two backslashes before the dollar sign.
    std::string desktop_exec_quote(const std::string& path)
    {
        std::string out = "\"";
        for (char c : path)
        {
            // Inside quotes `"`, backquote, `$` and backslash take a backslash;
            // the key's own escaping then doubles every backslash.
            if (c == '"' || c == '`' || c == '$') out += "\\\\";
            // Three backslashes here and the character itself below make four: quoting turns one
            // into two, and the key's escaping doubles those.
            if (c == '\\') out += "\\\\\\";
            // A single % would start a field code such as %f, so a literal one is written twice.
            if (c == '%') out += '%';
            out += c;
        }
        return out + "\"";
    }

    // Nothing is special inside single quotes except the quote itself, so each one closes the
    // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string shell_quote(const std::string& path)
    {
        std::string out = "'";
        for (char c : path)
        {
            if (c == '\'') out += "'\\''";
            else out += c;
        }
        return out + "'";
    }

    std::vector<std::string> verb_extensions()
    {
        return {std::begin(extensions), std::end(extensions)};
    }

    // Gives the full set of keys that registration writes and removal deletes. If an extension
    // leaves the list, removal no longer finds the key that an earlier installation made for it.
    std::vector<std::string> verb_keys()
    {
        std::vector<std::string> keys;
        for (std::string ext : verb_extensions())
        {
            // The association goes by the last extension, so .tar.gz is registered as .gz; the
            // search below keeps a key from being listed twice should .gz also join the list.
            if (ext == ".tar.gz") ext = ".gz";
            std::string key = "Software\\Classes\\SystemFileAssociations\\" + ext + "\\shell\\Morvantel";
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
        keys.push_back("Software\\Classes\\Directory\\shell\\Morvantel");
        return keys;
    }

    // Tries three sources in turn: the resource reference, the label passed in, the English text.
    // With indirect set, string_id 515 gives "@" plus the program path plus ",-515". The menu
    // title passes 0 and so falls through to the label; an empty label counts as missing.
    std::string verb_label(const std::string& programs_folder, const verb_labels& labels, bool indirect,
                           const std::string& label_key, const std::string& english, int string_id)
    {
        if (indirect && string_id > 0) return "@" + program_path(programs_folder) + ",-" + std::to_string(string_id);
        auto it = labels.find(label_key);
        if (it != labels.end() && !it->second.empty()) return it->second;
        return english;
    }

    // The keys listed here must match the label_key values of sub_verbs plus "menu"; for a key
    // left out, verb_label falls back to the English text.
    verb_labels labels_from_text_table()
    {
        verb_labels labels;
        for (const char* key : {"menu", "protect", "protect_bare", "protect_copy", "protect_copy_bare", "restore",
                                "restore_copy"})
            labels[key] = lookup_text(text_key_of(key));
        return labels;
    }

    std::string dolphin_service_menu_path()
    {
        return platform::system_path("usr/share/kio/servicemenus/morvantel.desktop");
    }

    std::string desktop_entry_path()
    {
        return platform::system_path("usr/share/applications/morvantel-verbs.desktop");
    }

    std::string nautilus_scripts_folder(const std::string& programs_folder)
    {
        return join_path(programs_folder, "nautilus-scripts/Morvantel");
    }

    // A failure does not stop the run: the remaining keys and files are still written, and the
    // result is false if one of the checked steps failed. Calling it again replaces what an
    // earlier call left.
    bool register_shell_verbs(const std::string& programs_folder, const verb_labels& labels, bool indirect)
    {
        std::string prog = program_path(programs_folder);
        std::string menu = verb_label(programs_folder, labels, indirect, "menu", "Morvantel", 0);
        reg::lazy_writes lazy;
        bool ok = true;
        for (const auto& key : verb_keys())
        {
            // The old key goes first, so that values and entries of an earlier registration do not
            // survive beside the new ones.
            reg::delete_key(reg::hive::local_machine, key);
            if (!reg::create_key(reg::hive::local_machine, key))
            {
                ok = false;
                continue;
            }
            reg::write_value(reg::hive::local_machine, key, "MUIVerb", reg::value::text(menu));
            reg::write_value(reg::hive::local_machine, key, "Icon", reg::value::text(prog + ",0"));
            reg::write_value(reg::hive::local_machine, key, "SubCommands", reg::value::text(""));
            for (const auto& row : sub_verbs)
            {
                std::string sub = key + "\\shell\\" + row.key;
                if (!reg::create_key(reg::hive::local_machine, sub))
                {
                    ok = false;
                    continue;
                }
                reg::write_value(reg::hive::local_machine, sub, "MUIVerb",
                                 reg::value::text(verb_label(programs_folder, labels, indirect, row.label_key,
                                                             row.english, row.string_id)));
                reg::write_value(reg::hive::local_machine, sub, "MultiSelectModel", reg::value::text("Player"));
                if (row.command_flags != 0)
                    reg::write_value(reg::hive::local_machine, sub, "CommandFlags", reg::value::dword(row.command_flags));
                std::string command = sub + "\\command";
                // The program path and the %1 placeholder are both quoted, so that paths with
                // spaces remain one argument each.
                if (!reg::write_value(reg::hive::local_machine, command, "",
                                      reg::value::text("\"" + prog + "\" " + row.arguments + " \"%1\"")))
                    ok = false;
            }
        }
        if (!write_generated(dolphin_service_menu_path(), dolphin_menu(programs_folder, labels, indirect), 0755) ||
            !write_generated(desktop_entry_path(), desktop_entry(programs_folder, labels, indirect), 0644))
            ok = false;
        std::string scripts = nautilus_scripts_folder(programs_folder);
        // The scripts are named after their labels. Without this removal, a change of language
        // would leave the old names beside the new ones.
        remove_tree(scripts);
        for (const auto& row : sub_verbs)
            if (!write_generated(join_path(scripts, plain_label(programs_folder, labels, indirect, row)),
                                 nautilus_script(programs_folder, row), 0755))
                ok = false;
        if (!ok) setup_log("the commands of the Explorer are not all registered");
        return ok;
    }

    // Results are not checked, so a part that was never registered does not keep the others from
    // being removed.
    void remove_shell_verbs(const std::string& programs_folder)
    {
        reg::lazy_writes lazy;
        for (const auto& key : verb_keys()) reg::delete_key(reg::hive::local_machine, key);
        ::unlink(dolphin_service_menu_path().c_str());
        ::unlink(desktop_entry_path().c_str());
        // Takes the parent of the folder that nautilus_scripts_folder names, so that no empty
        // folder stays behind.
        remove_tree(join_path(programs_folder, "nautilus-scripts"));
    }

    void remove_drive_icon(const std::string& programs_folder)
    {
        std::string tray = join_path(programs_folder, "morvantel-tray");
        for (char letter = 'A'; letter <= 'Z'; ++letter)
        {
            std::string key = std::string(drive_icons_key) + "\\" + letter;
            reg::value v;
            // A letter without an icon key, or with a value that is not a plain string, is passed
            // over.
            if (!reg::read_value(reg::hive::local_machine, key + "\\DefaultIcon", "", v) || v.type != reg::value_type::sz)
                continue;
            // Only the start of the value is compared, so text after the tray's path, such as an
            // icon index ",0", does not prevent a match. The whole key of the letter is deleted,
            // not just its DefaultIcon part.
            if (v.data.size() >= tray.size() && v.data.compare(0, tray.size(), tray) == 0)
                reg::delete_key(reg::hive::local_machine, key);
        }
    }
}
