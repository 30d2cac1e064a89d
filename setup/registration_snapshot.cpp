/*
 * Copies files, registry keys and the service's record into memory before a registration and
 * writes them back after a failed one. take must run before the first change, since what it finds
 * is what gets restored. A path absent at that time is recorded too, so that a file created there
 * since is deleted. write_back logs a file or key it cannot restore and goes on with the next. The
 * service's record is put back separately, by write_back_service.
 */
#include "setup/registration_snapshot.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/trusted_roots.h"
#include "setup/certificate_cleanup.h"
#include "setup/product_registration.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"
#include "setup/shell_verbs.h"

#include <sys/stat.h>

namespace morvantel::setup
{
    namespace
    {
        namespace reg = platform::registry;
        constexpr reg::hive hklm = reg::hive::local_machine;
    }

    registration_snapshot registration_snapshot::take(const std::string& programs_folder)
    {
        registration_snapshot s;
        std::string data = data_folder();
        s.add_file(join_path(data, "settings.json"));
        for (const auto& path : certificate_file_paths(join_path(data, "certificates"))) s.add_file(path);
        s.add_file(tray_autostart_path());
        s.add_file(start_menu_shortcut_path());
        s.add_file(dolphin_service_menu_path());
        s.add_file(desktop_entry_path());
        std::string scripts = nautilus_scripts_folder(programs_folder);
        for (const auto& name : list_folder(scripts)) s.add_file(join_path(scripts, name));
        for (const auto& root : platform::list_trusted_roots())
            if (names_our_authority(root.pem)) s.add_file(root.path);
        for (const auto& key : verb_keys()) s.add_key(key);
        s.service_existed = platform::read_service_registration(service_name, s.service);
        return s;
    }

    registration_snapshot::~registration_snapshot()
    {
        // The certificates' private keys are among the contents.
        for (auto& f : files)
        {
            // volatile keeps the compiler from dropping these writes, which nothing reads before
            // the string is freed.
            volatile char* p = f.content.data();
            for (std::size_t i = 0; i < f.content.size(); ++i) p[i] = 0;
        }
    }

    void registration_snapshot::add_file(const std::string& path)
    {
        if (path.empty()) return;
        file_state f;
        f.path = path;
        struct stat st{};
        // Only regular files are recorded; anything else is not the product's to write back.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && read_file(path, f.content, snapshot_file_limit))
        {
            f.existed = true;
            f.mode = st.st_mode & 07777;
        }
        files.push_back(std::move(f));
    }

    void registration_snapshot::add_key(const std::string& key)
    {
        // Recorded even when the key is missing, so that write_back also deletes a key created
        // since.
        roots.push_back(key);
        if (reg::key_exists(hklm, key)) add_key_below(key, 0);
    }

    void registration_snapshot::add_key_below(const std::string& key, std::size_t depth)
    {
        key_state k;
        k.key = key;
        for (const auto& name : reg::value_names(hklm, key))
        {
            reg::value v;
            if (reg::read_value(hklm, key, name, v)) k.values.emplace_back(name, v);
        }
        // Stored before the recursion, so that a parent stands ahead of its sub-keys and
        // write_back can create the keys in this order.
        keys.push_back(std::move(k));
        // The key given to add_key is at depth 0. One at depth 16, the limit, is still recorded
        // with its values, but its sub-keys are not read.
        if (depth >= snapshot_key_depth) return;
        for (const auto& sub : reg::subkey_names(hklm, key)) add_key_below(key + "\\" + sub, depth + 1);
    }

    void registration_snapshot::write_back() const
    {
        for (const auto& f : files)
        {
            if (!f.existed)
            {
                struct stat st{};
                // A link at the path goes itself, not its target, and a folder there is left
                // alone.
                if (::lstat(f.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) delete_file(f.path);
                continue;
            }
            std::string current;
            struct stat st{};
            // A file whose type, permission bits and content are unchanged is not written again.
            // The content is read only when the tests before it pass.
            bool same = ::lstat(f.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == f.mode &&
                        read_file(f.path, current, snapshot_file_limit) && current == f.content;
            if (same) continue;
            if (!create_folders(parent_folder(f.path)) || !write_file_atomic(f.path, f.content) ||
                ::chmod(f.path.c_str(), f.mode) != 0)
                setup_log("cannot write back " + f.path);
        }
        reg::lazy_writes lazy;
        // The recorded roots go before any key is created, which also drops values added since;
        // deleting them afterwards would take the restored keys away again.
        for (const auto& root : roots) reg::delete_key(hklm, root);
        for (const auto& k : keys)
        {
            if (!reg::create_key(hklm, k.key))
            {
                setup_log("cannot write back the registry key " + k.key);
                continue;
            }
            for (const auto& [name, v] : k.values) reg::write_value(hklm, k.key, name, v);
        }
    }

    void registration_snapshot::write_back_service() const
    {
        if (!service_existed) return;
        platform::service_registration now;
        // The service is registered again only when its record is gone or differs.
        if (platform::read_service_registration(service_name, now) && now == service) return;
        std::string reason;
        if (!platform::register_service(service_name, service, reason))
            setup_log("cannot write back the record of the service: " + reason);
    }
}
