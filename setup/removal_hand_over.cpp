/*
 * Finishes the removal of a programs folder that still holds the running uninstaller.
 * hand_over_removal copies the program into a new temporary folder, writes a JSON file beside it
 * that describes the work, and starts the copy. finish_removal is the copy's part: it checks that
 * file, waits for its parent to end and removes in several tries what may go. When the copy cannot
 * be set up, hand_over_removal removes what it can itself and schedules the rest.
 */
#include "setup/removal_hand_over.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "foundation/secure_folder.h"
#include "platform/file_descriptor.h"
#include "platform/pending_removals.h"
#include "setup/folder_validation.h"
#include "setup/payload_staging.h"
#include "setup/product_files.h"
#include "setup/set_aside.h"
#include "setup/setup_log.h"
#include "setup/uninstallation.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace morvantel::setup
{
    namespace
    {
        // Starts the copy detached, in a session of its own, its standard
        // streams on /dev/null; no shell reads its arguments.
        bool start_copy(const std::string& program)
        {
            posix_spawn_file_actions_t actions;
            posix_spawnattr_t attributes;
            posix_spawn_file_actions_init(&actions);
            posix_spawnattr_init(&attributes);
            for (int fd = 0; fd < 3; ++fd)
                posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
            std::string mode = "/finish-removal";
            char* argv[] = {const_cast<char*>(program.c_str()), mode.data(), nullptr};
            pid_t child = 0;
            int rc = posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
            return rc == 0;
        }

        bool copy_running_program(const std::string& destination)
        {
            // /proc/self/exe opens the file this process runs, even when its path has been renamed
            // or removed meanwhile.
            platform::file_descriptor in(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
            std::string error;
            if (!in || file_exists(destination) || !copy_installer_file(in.get(), destination, 0, error)) return false;
            return ::chmod(destination.c_str(), 0755) == 0;
        }

        // Waits for the uninstaller that started this copy. It is this
        // process's parent until it ends, so its id cannot have been reused
        // while the parent id still names it.
        void wait_for_parent(pid_t parent)
        {
            if (parent <= 0 || ::getppid() != parent) return;
            int fd = int(::syscall(SYS_pidfd_open, parent, 0));
            if (fd < 0) return;
            // The parent may end between the first check and pidfd_open, and its id may then
            // belong to another process. The second look at the parent id makes sure that the
            // descriptor names the uninstaller.
            if (::getppid() == parent)
            {
                pollfd p{fd, POLLIN, 0};
                // A pidfd becomes readable when its process ends. An interrupting signal restarts
                // the wait with the full parent_wait_ms.
                while (::poll(&p, 1, parent_wait_ms) < 0 && errno == EINTR) {}
            }
            ::close(fd);
        }
    }

    void hand_over_removal()
    {
        pending_removal& pending = the_pending_removal();
        if (!pending.pending) return;
        // Cleared before the work, so that a second call returns at once.
        pending.pending = false;

        std::string temp = temporary_folder();
        std::string folder, copy;
        // A relative or empty temporary folder leaves folder empty, which makes made false and
        // leads to the fallback below.
        if (!temp.empty() && temp[0] == '/')
        {
            folder = join_path(temp, "morvantel-uninstall-" + random_hex(8));
            copy = join_path(folder, uninstaller_name);
        }
        json doc = json::empty_object();
        doc["program_dir"] = pending.programs_folder;
        doc["uninstaller"] = pending.uninstaller;
        doc["all"] = pending.all;
        json keep = json::empty_array();
        for (const auto& k : pending.kept) keep.push_back(json(k));
        doc["keep"] = std::move(keep);
        doc["parent"] = std::int64_t(::getpid());

        std::string creation_error;
        struct stat st{};
        // The order of the chain matters: the path must be unused, where even a dangling link
        // counts as used, and the JSON file must be complete before start_copy, because the copy
        // reads it while this process goes on.
        bool made = !folder.empty() && ::lstat(folder.c_str(), &st) != 0 &&
                    prepare_data_folder(folder, creation_error, false) && copy_running_program(copy) &&
                    write_file_atomic(join_path(folder, removal_file_name), doc.dump()) && start_copy(copy);
        if (made)
        {
            setup_log("the removal of " + pending.programs_folder + " ends after the uninstaller, from " + folder);
            return;
        }
        setup_log("the removal of " + pending.programs_folder + " ends at the next restart of Windows" +
                  (creation_error.empty() ? std::string() : ": " + creation_error));
        if (!folder.empty() && is_directory(folder) && !is_link(folder)) remove_tree(folder);
        // The uninstaller is still running from this folder, so it is passed as excluded and then
        // scheduled ahead of the folder, which can only go once it is empty.
        remove_folder_entries(pending.programs_folder, pending.all, true, pending.kept, pending.uninstaller, true);
        platform::schedule_removal(pending.uninstaller);
        platform::schedule_removal(full_folder_path(pending.programs_folder));
    }

    int finish_removal()
    {
        std::string folder = install_folder();
        std::string file = join_path(folder, removal_file_name);
        std::string text;
        if (folder.empty() || !owner_is_trusted(folder) || !read_file(file, text, removal_file_limit)) return 1;
        json doc = json::parse_or_null(text);
        const json& dir = doc.member("program_dir");
        const json& named = doc.member("uninstaller");
        std::string program_dir = dir.is_string() ? dir.text : "";
        std::string uninstaller = named.is_string() ? named.text : "";
        // With program_dir /opt/m, the uninstaller /opt/m/morvantel-setup is accepted, while
        // /opt/m itself and /usr/bin/x are refused with 1 before anything is removed. A member
        // that is no string has become empty above and is refused too.
        std::string full = full_folder_path(program_dir);
        std::string full_uninstaller = full_folder_path(uninstaller);
        // The file can only remove a folder that holds the uninstaller it names.
        if (program_dir.empty() || uninstaller.empty() || !is_same_or_inside(full_uninstaller, full) ||
            full_uninstaller == full)
            return 1;
        {
            std::lock_guard lock(setup_log_mutex());
            setup_log_to_data_folder() = is_directory(join_path(data_folder(), "logs"));
        }
        const json& parent = doc.member("parent");
        wait_for_parent(parent.is_number() ? pid_t(parent.integer_or(0)) : 0);

        // The kept paths are brought into full form because remove_folder_entries compares them as
        // whole strings.
        std::vector<std::string> kept;
        const json& keep = doc.member("keep");
        if (keep.is_array())
            for (const auto& k : keep.items())
                if (k.is_string()) kept.push_back(full_folder_path(k.text));
        const json& all_member = doc.member("all");
        // The flag in the file counts only when is_own_folder agrees; otherwise the names decide
        // what is removed.
        bool all = all_member.is_boolean() && all_member.flag && is_own_folder(program_dir);

        bool removed = false;
        for (int i = 0; i < removal_tries; ++i)
        {
            if (i > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
            // Earlier passes only unlink, since a file that cannot go now may go a second later;
            // the last pass sets aside what still refuses. For n tries there are at most n - 1
            // pauses.
            bool last = i == removal_tries - 1;
            if (file_exists(uninstaller) && !is_directory(uninstaller))
            {
                if (last) remove_or_set_aside(uninstaller);
                else ::unlink(uninstaller.c_str());
            }
            remove_folder_entries(program_dir, all, true, kept, "", last);
            // rmdir succeeds only on an empty folder, so kept entries hold it in place. A folder
            // already gone counts as removed as well.
            if (::rmdir(full.c_str()) == 0 || !is_directory(program_dir))
            {
                setup_log("the folder " + program_dir + " is removed");
                removed = true;
                break;
            }
            // Nothing removable is left, so more tries would change nothing.
            if (!folder_holds(program_dir, all, kept, false)) break;
        }
        if (!removed)
        {
            if (folder_holds(program_dir, all, kept, true))
            {
                setup_log("the folder " + program_dir + " stays with the folders kept, or with other files");
            }
            else
            {
                setup_log("the folder " + program_dir + " goes at the next restart of Windows");
                platform::schedule_removal(full);
            }
        }
        // The JSON file has to go first: delete_self_later can remove the folder at once only when
        // the program is its last entry.
        delete_file(file);
        delete_self_later(module_path(), folder);
        write_temp_setup_log();
        return 0;
    }

    void delete_self_later(const std::string& file, const std::string& folder)
    {
        // The file goes before its folder, since rmdir needs the folder empty. ENOENT means that
        // the entry is already gone and needs no scheduling.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) platform::schedule_removal(file);
        if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) platform::schedule_removal(folder);
    }
}
