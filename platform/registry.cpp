#include "platform/registry.h"

#include "platform/file_descriptor.h"
#include "platform/percent_decoding.h"
#include "platform/sandbox_root.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::platform::registry
{
    namespace
    {
        constexpr const char* values_file = ".values";
        constexpr const char* values_temp = ".values.tmp";
        constexpr const char* lock_file = ".lock";
        constexpr mode_t folder_mode = 0755;
        constexpr mode_t file_mode = 0644;

        struct entry
        {
            std::string name;
            value v;
        };

        const char* hive_name(hive h)
        {
            switch (h)
            {
            case hive::local_machine:
                return "HKEY_LOCAL_MACHINE";
            }
            return "HKEY_LOCAL_MACHINE";
        }

        char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

        bool same_name(std::string_view a, std::string_view b)
        {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (lower(a[i]) != lower(b[i])) return false;
            return true;
        }

        std::vector<std::string> split_key(std::string_view key)
        {
            std::vector<std::string> parts;
            std::size_t at = 0;
            while (at <= key.size())
            {
                std::size_t end = key.find('\\', at);
                if (end == std::string_view::npos) end = key.size();
                if (end > at) parts.emplace_back(key.substr(at, end - at));
                at = end + 1;
            }
            return parts;
        }

        const char hex_digits[] = "0123456789ABCDEF";

        void append_escaped(std::string& out, unsigned char c)
        {
            out += '%';
            out += hex_digits[c >> 4];
            out += hex_digits[c & 15];
        }

        // Folder names of keys: never beginning with "." (so they cannot
        // meet the store's own files) and never holding "/".
        std::string encode_component(std::string_view name)
        {
            std::string out;
            for (std::size_t i = 0; i < name.size(); ++i)
            {
                auto c = static_cast<unsigned char>(name[i]);
                if (c == '%' || c == '/' || c < 0x20 || c == 0x7f || (i == 0 && c == '.')) append_escaped(out, c);
                else out += static_cast<char>(c);
            }
            return out;
        }

        // Fields of the values file: no tab, line break or other control
        // byte is written as itself.
        std::string escape_field(std::string_view text)
        {
            std::string out;
            for (char ch : text)
            {
                auto c = static_cast<unsigned char>(ch);
                if (c == '%' || c < 0x20 || c == 0x7f) append_escaped(out, c);
                else out += ch;
            }
            return out;
        }

        struct type_name
        {
            value_type type;
            const char* name;
        };
        constexpr type_name type_names[] = {
            {value_type::none, "REG_NONE"},         {value_type::sz, "REG_SZ"},
            {value_type::expand_sz, "REG_EXPAND_SZ"}, {value_type::binary, "REG_BINARY"},
            {value_type::dword, "REG_DWORD"},       {value_type::multi_sz, "REG_MULTI_SZ"},
            {value_type::qword, "REG_QWORD"},
        };

        bool is_number(value_type t) { return t == value_type::dword || t == value_type::qword; }

        bool parse_number(std::string_view text, value_type t, std::uint64_t& n)
        {
            if (text.empty() || text.size() > 20) return false;
            std::uint64_t v = 0;
            for (char c : text)
            {
                if (c < '0' || c > '9') return false;
                std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
                if (v > (UINT64_MAX - digit) / 10) return false;
                v = v * 10 + digit;
            }
            if (t == value_type::dword && v > UINT32_MAX) return false;
            n = v;
            return true;
        }

        std::vector<entry> parse_values(std::string_view text)
        {
            std::vector<entry> out;
            std::size_t at = 0;
            while (at < text.size())
            {
                std::size_t end = text.find('\n', at);
                if (end == std::string_view::npos) end = text.size();
                std::string_view line = text.substr(at, end - at);
                at = end + 1;
                std::size_t tab1 = line.find('\t');
                if (tab1 == std::string_view::npos) continue;
                std::size_t tab2 = line.find('\t', tab1 + 1);
                if (tab2 == std::string_view::npos) continue;
                std::string_view tname = line.substr(0, tab1);
                const type_name* found = nullptr;
                for (const type_name& t : type_names)
                    if (tname == t.name) found = &t;
                if (!found) continue;
                entry e;
                e.name = percent_decode(line.substr(tab1 + 1, tab2 - tab1 - 1));
                e.v.type = found->type;
                std::string_view data = line.substr(tab2 + 1);
                if (is_number(e.v.type))
                {
                    if (!parse_number(data, e.v.type, e.v.number)) continue;
                }
                else e.v.data = percent_decode(data);
                out.push_back(std::move(e));
            }
            return out;
        }

        std::string format_values(const std::vector<entry>& entries)
        {
            std::string out;
            for (const entry& e : entries)
            {
                const char* tname = "REG_NONE";
                for (const type_name& t : type_names)
                    if (t.type == e.v.type) tname = t.name;
                out += tname;
                out += '\t';
                out += escape_field(e.name);
                out += '\t';
                out += is_number(e.v.type) ? std::to_string(e.v.number) : escape_field(e.v.data);
                out += '\n';
            }
            return out;
        }

        bool make_folder(const std::string& path)
        {
            if (::mkdir(path.c_str(), folder_mode) != 0)
            {
                if (errno != EEXIST) return false;
                struct stat st;
                return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            return ::chmod(path.c_str(), folder_mode) == 0;
        }

        bool make_folders(const std::string& path)
        {
            struct stat st;
            if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
            auto slash = path.find_last_of('/');
            if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash))) return false;
            return make_folder(path);
        }

        std::string hive_folder(hive h) { return store_folder() + "/" + hive_name(h); }

        // The subfolder of folder whose decoded name equals the key name.
        std::optional<std::string> find_child(const std::string& folder, std::string_view name)
        {
            DIR* dir = ::opendir(folder.c_str());
            if (!dir) return std::nullopt;
            std::optional<std::string> found;
            while (dirent* d = ::readdir(dir))
            {
                if (d->d_name[0] == '.') continue;
                if (!same_name(percent_decode(d->d_name), name)) continue;
                std::string path = folder + "/" + d->d_name;
                struct stat st;
                if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                {
                    found = std::move(path);
                    break;
                }
            }
            ::closedir(dir);
            return found;
        }

        // The folder of a key; with create, missing keys are made (the
        // caller holds the lock). Empty when the key does not exist.
        std::string key_folder(hive h, std::string_view key, bool create)
        {
            std::string folder = hive_folder(h);
            if (create && !make_folders(folder)) return {};
            for (const std::string& part : split_key(key))
            {
                if (auto child = find_child(folder, part))
                {
                    folder = *child;
                    continue;
                }
                if (!create) return {};
                std::string path = folder + "/" + encode_component(part);
                if (!make_folder(path)) return {};
                folder = std::move(path);
            }
            struct stat st;
            if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
            return folder;
        }

        bool read_whole(const std::string& path, std::string& out)
        {
            out.clear();
            file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (!fd) return errno == ENOENT;
            char buffer[8192];
            for (;;)
            {
                ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) return false;
                if (got == 0) return true;
                out.append(buffer, static_cast<std::size_t>(got));
            }
        }

        bool load(const std::string& folder, std::vector<entry>& entries)
        {
            std::string text;
            if (!read_whole(folder + "/" + values_file, text)) return false;
            entries = parse_values(text);
            return true;
        }

        // Writes made while a lazy_writes lives on this thread are left to the system's write-back.
        thread_local int deferred_depth = 0;

        bool save(const std::string& folder, const std::vector<entry>& entries)
        {
            std::string temp = folder + "/" + values_temp;
            std::string text = format_values(entries);
            ::unlink(temp.c_str());
            file_descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, file_mode));
            if (!fd) return false;
            bool ok = ::fchmod(fd.get(), file_mode) == 0;
            std::size_t done = 0;
            while (ok && done < text.size())
            {
                ssize_t put = ::write(fd.get(), text.data() + done, text.size() - done);
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) ok = false;
                else done += static_cast<std::size_t>(put);
            }
            ok = ok && (deferred_depth > 0 || ::fsync(fd.get()) == 0);
            ok = fd.reset() && ok;
            ok = ok && ::rename(temp.c_str(), (folder + "/" + values_file).c_str()) == 0;
            if (!ok)
            {
                ::unlink(temp.c_str());
                return false;
            }
            if (deferred_depth > 0) return true;
            file_descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            return dir && ::fsync(dir.get()) == 0;
        }

        // The writers' lock: one file of the store, held with flock.
        class store_lock
        {
        public:
            store_lock()
            {
                if (!make_folders(store_folder())) return;
                std::string path = store_folder() + "/" + lock_file;
                fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, file_mode));
                if (!fd_) return;
                while (::flock(fd_.get(), LOCK_EX) != 0)
                {
                    if (errno != EINTR)
                    {
                        fd_.reset();
                        return;
                    }
                }
            }
            bool held() const { return fd_.valid(); }

        private:
            file_descriptor fd_;
        };

        std::vector<entry>::iterator find_entry(std::vector<entry>& entries, std::string_view name)
        {
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (same_name(it->name, name)) return it;
            return entries.end();
        }
    }

    value value::texts(const std::vector<std::string>& list)
    {
        value v{value_type::multi_sz, {}, 0};
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            if (i) v.data += '\0';
            v.data += list[i];
        }
        return v;
    }

    std::string store_folder() { return system_path("etc/morvantel/registry"); }

    bool read_value(hive h, std::string_view key, std::string_view name, value& out)
    {
        std::string folder = key_folder(h, key, false);
        if (folder.empty()) return false;
        std::vector<entry> entries;
        if (!load(folder, entries)) return false;
        auto it = find_entry(entries, name);
        if (it == entries.end()) return false;
        out = it->v;
        return true;
    }

    bool write_value(hive h, std::string_view key, std::string_view name, const value& v)
    {
        store_lock lock;
        if (!lock.held()) return false;
        std::string folder = key_folder(h, key, true);
        if (folder.empty()) return false;
        std::vector<entry> entries;
        if (!load(folder, entries)) return false;
        auto it = find_entry(entries, name);
        if (it != entries.end()) it->v = v;
        else entries.push_back({std::string(name), v});
        return save(folder, entries);
    }

    bool delete_value(hive h, std::string_view key, std::string_view name)
    {
        store_lock lock;
        if (!lock.held()) return false;
        std::string folder = key_folder(h, key, false);
        if (folder.empty()) return false;
        std::vector<entry> entries;
        if (!load(folder, entries)) return false;
        auto it = find_entry(entries, name);
        if (it == entries.end()) return false;
        entries.erase(it);
        return save(folder, entries);
    }

    bool create_key(hive h, std::string_view key)
    {
        store_lock lock;
        return lock.held() && !key_folder(h, key, true).empty();
    }

    bool delete_key(hive h, std::string_view key)
    {
        if (split_key(key).empty()) return false;  // a hive is not a key to remove
        store_lock lock;
        if (!lock.held()) return false;
        std::string folder = key_folder(h, key, false);
        if (folder.empty()) return false;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        return !ec;
    }

    bool key_exists(hive h, std::string_view key) { return !key_folder(h, key, false).empty(); }

    std::vector<std::string> subkey_names(hive h, std::string_view key)
    {
        std::vector<std::string> names;
        std::string folder = key_folder(h, key, false);
        if (folder.empty()) return names;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return names;
        while (dirent* d = ::readdir(dir))
        {
            if (d->d_name[0] == '.') continue;
            struct stat st;
            std::string path = folder + "/" + d->d_name;
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(percent_decode(d->d_name));
        }
        ::closedir(dir);
        return names;
    }

    std::vector<std::string> value_names(hive h, std::string_view key)
    {
        std::vector<std::string> names;
        std::string folder = key_folder(h, key, false);
        std::vector<entry> entries;
        if (folder.empty() || !load(folder, entries)) return names;
        for (entry& e : entries) names.push_back(std::move(e.name));
        return names;
    }

    lazy_writes::lazy_writes()
    {
        ++deferred_depth;
    }

    lazy_writes::~lazy_writes()
    {
        --deferred_depth;
    }
}
