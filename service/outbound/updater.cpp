#include "service/outbound/updater.h"

#include "foundation/atomic_file.h"
#include "foundation/exclusive_file.h"
#include "foundation/paths.h"
#include "foundation/secure_folder.h"
#include "foundation/time_stamps.h"
#include "foundation/version_compare.h"
#include "platform/file_security.h"
#include "service/outbound/http_client.h"
#include "service/records/digests.h"
#include "update_feed_key.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace morvantel
{
    namespace
    {
        constexpr std::string_view name_forbidden = "/\\:*?\"<>|";

        bool valid_plain_name(const std::string& name)
        {
            return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
                   name.find_first_of(name_forbidden) == std::string::npos;
        }

        std::uint64_t size_of(const json& value)
        {
            const std::int64_t n = value.is_number() ? value.integer_or(0) : 0;
            return n > 0 ? static_cast<std::uint64_t>(n) : 0;
        }

        user_error error_with(std::string message, std::string code, std::string_view arg = {},
                              std::string_view value = {})
        {
            user_error error(std::move(message), std::move(code));
            if (!arg.empty()) error.set_arg(arg, value);
            return error;
        }

        user_error record_error(const std::string& version, const std::string& folder)
        {
            return error_with("the update of version " + version + " cannot be recorded in " + folder,
                              "update_record", "version", version);
        }

        // Starts the program open at fd with its arguments, detached in a
        // session of its own, with no other descriptor and the standard ones
        // on /dev/null. The kernel runs the file of the descriptor, whatever
        // the path names by now. 0 when started, else the errno.
        int start_detached(int fd, const std::string& shown_path)
        {
            int report[2];
            if (::pipe2(report, O_CLOEXEC) != 0) return errno;
            const std::string program = "/proc/self/fd/" + std::to_string(fd);
            std::vector<std::string> words{shown_path, "/update", "/silent"};
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            const pid_t child = ::fork();
            if (child < 0)
            {
                const int e = errno;
                ::close(report[0]);
                ::close(report[1]);
                return e;
            }
            if (child == 0)
            {
                ::close(report[0]);
                ::setsid();
                const pid_t grandchild = ::fork();
                if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
                const int null_fd = ::open("/dev/null", O_RDWR);
                if (null_fd >= 0)
                {
                    ::dup2(null_fd, 0);
                    ::dup2(null_fd, 1);
                    ::dup2(null_fd, 2);
                }
                // Nothing of the service is inherited but the installer
                // itself, which an interpreter reads through its fd path.
                for (int other = 3; other < 1024; ++other)
                    if (other != fd && other != report[1]) ::close(other);
                ::fcntl(fd, F_SETFD, 0);
                ::execve(program.c_str(), argv.data(), environ);
                const int e = errno;
                (void)!::write(report[1], &e, sizeof e);
                ::_exit(127);
            }
            ::close(report[1]);
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
            int e = 0;
            ssize_t n;
            while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {}
            ::close(report[0]);
            if (n == static_cast<ssize_t>(sizeof e)) return e != 0 ? e : EIO;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ECHILD;
            return 0;
        }
    }

    bool valid_version_text(std::string_view text)
    {
        if (text.empty() || text.size() > 32 || text.front() == '.') return false;
        for (char c : text)
            if (c != '.' && (c < '0' || c > '9')) return false;
        return true;
    }

    std::string json_text(const json& value) { return value.is_string() ? value.text : std::string(); }

    std::string installer_url(std::string_view feed_url, std::string_view name)
    {
        std::string_view base = feed_url.substr(0, feed_url.find_first_of("?#"));
        const std::size_t slash = base.rfind('/');
        if (base.empty() || slash == std::string_view::npos) return {};
        return std::string(base.substr(0, slash + 1)) + std::string(name);
    }

    user_error stopping_error() { return user_error("the service stops", "stopping"); }

    updater::updater(std::string feed_url, std::string folder, outbound_log_sink log)
        : updater(std::move(feed_url), std::move(folder), std::string(builtin_feed_public_key), std::move(log))
    {
    }

    updater::updater(std::string feed_url, std::string folder, std::string public_key_pem, outbound_log_sink log)
        : feed_url_(std::move(feed_url)), folder_(std::move(folder)), public_key_(std::move(public_key_pem)),
          log_(std::move(log))
    {
        status_["current"] = json(running_version);
        status_["state"] = json("idle");
        create_folders(folder_);
        const std::string final_folder = final_path(folder_);
        if (!final_folder.empty()) folder_ = final_folder;
        load_at_start();
    }

    updater::~updater()
    {
        closed_ = true;
        std::lock_guard<std::mutex> lock(start_mutex_);
        if (check_thread_.joinable()) check_thread_.join();
    }

    void updater::close() { closed_ = true; }

    json updater::status() const
    {
        std::lock_guard<std::mutex> lock(status_mutex_);
        return status_;
    }

    std::string updater::installer_path(std::string_view version) const
    {
        return join_path(folder_, "morvantel-setup-" + std::string(version) + ".exe");
    }

    std::string updater::feed_copy_path(std::string_view version) const
    {
        return join_path(folder_, "feed-" + std::string(version) + ".json");
    }

    bool updater::stopped() const { return closed_ || downloads_cancelled(); }

    void updater::log(outbound_log_level level, const std::string& line) const
    {
        write_outbound_log(log_, level, "updates: " + line);
    }

    void updater::start_check()
    {
        std::lock_guard<std::mutex> lock(start_mutex_);
        if (closed_) return;
        if (running_.exchange(true)) return;
        if (check_thread_.joinable()) check_thread_.join();
        check_thread_ = std::thread([this] { run_check(); });
    }

    void updater::run_check()
    {
        try
        {
            check();
        }
        catch (const std::exception& e)
        {
            std::lock_guard<std::mutex> lock(status_mutex_);
            status_["state"] = json("error");
            set_error(error_with(e.what(), "update_check", "e", e.what()));
        }
        running_ = false;
    }

    void updater::set_error(const user_error& error)
    {
        status_["error"] = json(error.message);
        status_["code"] = json(error.code);
        status_["args"] = error.args.is_object() ? error.args : json::empty_object();
    }

    void updater::clear_error()
    {
        status_.erase("error");
        status_.erase("code");
        status_.erase("args");
    }

    void updater::finish_check(std::string_view state, const user_error& error)
    {
        std::lock_guard<std::mutex> lock(status_mutex_);
        if (staged_.is_object())
        {
            status_["state"] = json("ready");
            status_["latest"] = staged_.member("version");
            status_["notes"] = staged_.member("notes");
            status_["file"] = staged_.member("file");
        }
        else
            status_["state"] = json(state);
        if (!error.message.empty()) set_error(error);
        else clear_error();
    }

    void updater::fail_check(const user_error& error)
    {
        if (stopped()) finish_check("idle", user_error());
        else finish_check("error", error);
    }

    void updater::check()
    {
        if (stopped()) return;
        {
            std::lock_guard<std::mutex> lock(status_mutex_);
            status_["state"] = json("checking");
        }
        {
            std::lock_guard<std::mutex> lock(status_mutex_);
            status_["checked_at"] = json(now_seconds());
        }
        std::string feed, signature, failure;
        const bool fetched = http_get(feed_url_, feed, failure, update_feed_limit, update_feed_seconds) &&
                             http_get(feed_url_ + ".sig", signature, failure, update_signature_limit,
                                      update_feed_seconds);
        if (!fetched)
        {
            fail_check(error_with(failure, "update_check", "e", failure));
            if (!stopped()) log(outbound_log_level::warning, failure);
            return;
        }
        if (!verify_signature(feed, signature, public_key_))
        {
            fail_check(error_with("the signature of the update feed is not valid", "update_signature", "file",
                                  "feed.json"));
            log(outbound_log_level::error, "the signature of the feed is not valid, feed ignored");
            return;
        }
        const json document = json::parse_or_null(feed);
        const json& stable = document.member("channels").member("stable");
        const std::string version = json_text(stable.member("version"));
        const json notes = stable.member("notes");
        if (!valid_version_text(version))
        {
            fail_check(user_error("the update feed names no version", "update_feed_invalid"));
            log(outbound_log_level::error, "the update feed names no version");
            return;
        }
        std::string staged_version;
        {
            std::lock_guard<std::mutex> lock(status_mutex_);
            staged_version = json_text(staged_.member("version"));
        }
        if (compare_versions(version, running_version) <= 0 ||
            (!staged_version.empty() && compare_versions(version, staged_version) <= 0))
        {
            {
                std::lock_guard<std::mutex> lock(status_mutex_);
                status_["latest"] = json(version);
                status_["notes"] = notes;
            }
            finish_check("up_to_date", user_error());
            // A feed older than what runs would be a downgrade: refused like
            // an equal one, and said in the log.
            if (compare_versions(version, running_version) < 0)
                log(outbound_log_level::warning,
                    "the update feed names the older version " + version + ", not taken");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(status_mutex_);
            status_["latest"] = json(version);
        }
        {
            std::lock_guard<std::mutex> lock(status_mutex_);
            status_["notes"] = notes;
        }
        const json& installer = stable.member("installer");
        const std::string file = json_text(installer.member("file"));
        std::string address;
        if (!file.empty()) address = valid_plain_name(file) ? installer_url(feed_url_, file) : std::string();
        else address = json_text(installer.member("url"));
        const std::string sha256 = json_text(installer.member("sha256"));
        const std::uint64_t size = size_of(installer.member("size"));
        if (!address.starts_with("https://") || sha256.size() != 64 || size == 0)
        {
            fail_check(user_error("the update feed is incomplete", "update_feed_invalid"));
            return;
        }
        create_folders(folder_);
        const std::string target = installer_path(version);
        const bool present = file_exists(target) && sha256_of_file(target, {}, &closed_) == sha256;
        if (!present)
        {
            {
                std::lock_guard<std::mutex> lock(status_mutex_);
                status_["state"] = json("downloading");
                status_["total"] = json(size);
                status_["received"] = json(std::uint64_t{0});
            }
            user_error error = record_error(version, folder_);
            error.code.clear();
            if (stopped() || !download(address, target, size, sha256, version, error))
            {
                if (error.code.empty()) error = user_error("the update feed is incomplete", "update_feed_invalid");
                fail_check(error);
                if (!stopped())
                    log(outbound_log_level::error, "download of " + version + " failed: " + error.message);
                return;
            }
        }
        user_error error;
        if (record_staged(version, sha256, notes, feed, signature, error))
            log(outbound_log_level::info, "version " + version + " downloaded, applied at the next restart");
        else
        {
            fail_check(error);
            log(outbound_log_level::error, error.message);
        }
    }

    bool updater::download(const std::string& address, const std::string& target, std::uint64_t size,
                           const std::string& sha256, const std::string& version, user_error& error)
    {
        const std::string partial = target + ".partial";
        delete_file(partial);
        {
            std::lock_guard<std::mutex> lock(status_mutex_);
            status_["received"] = json(std::uint64_t{0});
        }
        const user_error recording = record_error(version, folder_);
        const user_error mismatch = error_with("the downloaded installer does not match the feed",
                                               "update_installer_mismatch", "version", version);
        exclusive_file out;
        const bool created = out.open(partial);
        bool too_large = false, write_failed = false, transferred = false, closed_well = false;
        std::uint64_t received = 0;
        std::string failure;
        if (created)
        {
            transferred = http_get_range(
                address, 0, -1,
                [&](const char* bytes, std::size_t n) {
                    if (received + n > size)
                    {
                        too_large = true;
                        return false;
                    }
                    if (!out.write(bytes, n))
                    {
                        write_failed = true;
                        return false;
                    }
                    received += n;
                    {
                        std::lock_guard<std::mutex> lock(status_mutex_);
                        status_["received"] = json(received);
                    }
                    return !closed_;
                },
                failure);
            closed_well = out.close();
        }
        if (!created || write_failed) error = recording;
        else if (transferred)
        {
            if (!closed_well) error = recording;
            else if (too_large || received != size || sha256_of_file(partial, {}, &closed_) != sha256)
                error = mismatch;
            else if (!move_file_replacing(partial, target)) error = recording;
            else error = user_error();
        }
        else if (too_large) error = mismatch;
        else error = error_with(failure, "update_download", "e", failure);
        if (!error.code.empty() && created) delete_file(partial);
        return error.code.empty();
    }

    bool updater::record_staged(const std::string& version, const std::string& sha256, const json& notes,
                                const std::string& feed, const std::string& signature, user_error& error)
    {
        json record;
        record["version"] = json(version);
        record["file"] = json(installer_path(version));
        record["sha256"] = json(sha256);
        record["notes"] = notes;
        std::lock_guard<std::mutex> lock(status_mutex_);
        create_folders(folder_);
        const std::string copy = feed_copy_path(version);
        if (!write_file_atomic(copy + ".sig", signature) || !write_file_atomic(copy, feed) ||
            !write_file_atomic(join_path(folder_, "staged.json"), record.dump()))
        {
            error = record_error(version, folder_);
            return false;
        }
        staged_ = record;
        status_["latest"] = json(version);
        status_["notes"] = notes;
        status_["file"] = record.member("file");
        status_["state"] = json("ready");
        clear_error();
        return true;
    }

    void updater::load_at_start()
    {
        std::string text;
        if (!read_file(join_path(folder_, "staged.json"), text, update_feed_limit)) return;
        const json staged = json::parse_or_null(text);
        const std::string version = json_text(staged.member("version"));
        if (!valid_version_text(version) || compare_versions(version, running_version) <= 0) return;
        user_error error;
        if (!load_staged(staged, error))
        {
            log(outbound_log_level::warning, error.message + ", the update waits for the next check");
            return;
        }
        staged_ = staged;
        status_["state"] = json("ready");
        status_["latest"] = staged.member("version");
        status_["notes"] = staged.member("notes");
        status_["file"] = staged.member("file");
    }

    bool updater::load_staged(const json& staged, user_error& error)
    {
        const std::string version = json_text(staged.member("version"));
        const std::string file = json_text(staged.member("file"));
        const std::string expected = installer_path(version);
        if (file_name_of(file) != file_name_of(expected) || final_path(parent_folder(file)) != folder_)
        {
            error = error_with("the staged installer " + file + " lies outside " + folder_, "update_outside", "file",
                               file);
            return false;
        }
        std::uint64_t size = 0;
        std::string sha256;
        if (!verify_staged(version, size, sha256, error)) return false;
        if (json_text(staged.member("sha256")) != sha256 || file_size(expected) != size ||
            sha256_of_file(expected) != sha256)
        {
            error = error_with("the installer of version " + version + " does not match its signed feed",
                               "update_installer_mismatch", "version", version);
            return false;
        }
        return true;
    }

    bool updater::verify_staged(const std::string& version, std::uint64_t& size, std::string& sha256,
                                user_error& error)
    {
        const std::string path = feed_copy_path(version);
        std::string feed, signature;
        if (!read_file(path, feed, update_feed_limit) ||
            !read_file(path + ".sig", signature, update_signature_limit))
        {
            error = error_with("no signed feed beside the installer of version " + version, "update_feed_missing",
                               "version", version);
            return false;
        }
        if (!verify_signature(feed, signature, public_key_))
        {
            error = error_with("the signature of " + path + " is not valid", "update_signature", "file", path);
            return false;
        }
        const json document = json::parse_or_null(feed);
        const json& stable = document.member("channels").member("stable");
        sha256 = json_text(stable.member("installer").member("sha256"));
        size = size_of(stable.member("installer").member("size"));
        if (json_text(stable.member("version")) != version || sha256.size() != 64 || size == 0)
        {
            error = error_with(path + " does not describe the installer of version " + version,
                               "update_feed_mismatch", "file", path);
            error.set_arg("version", version);
            return false;
        }
        return true;
    }

    void updater::reject_staged(const user_error& error)
    {
        log(outbound_log_level::error, error.message + ", the update waits for the next check");
        delete_file(join_path(folder_, "staged.json"));
        std::lock_guard<std::mutex> lock(status_mutex_);
        staged_ = json();
        status_["state"] = json("error");
        set_error(error);
        status_.erase("file");
    }

    std::string updater::staged_file() const
    {
        std::lock_guard<std::mutex> lock(status_mutex_);
        return json_text(status_.member("state")) == "ready" ? json_text(status_.member("file")) : std::string();
    }

    bool updater::ready_to_apply(user_error& error) const
    {
        if (!staged_file().empty()) return true;
        error = user_error("no update is ready", "update_not_ready");
        return false;
    }

    bool updater::apply(user_error& error)
    {
        std::string version;
        {
            std::lock_guard<std::mutex> lock(status_mutex_);
            if (json_text(status_.member("state")) == "ready") version = json_text(staged_.member("version"));
        }
        if (version.empty())
        {
            error = user_error("no update is ready", "update_not_ready");
            return false;
        }
        const std::string target = installer_path(version);
        if (!valid_version_text(version))
        {
            error = error_with("the staged version " + version + " is not valid", "update_invalid", "version",
                               version);
            reject_staged(error);
            return false;
        }
        std::uint64_t size = 0;
        std::string sha256;
        if (!verify_staged(version, size, sha256, error))
        {
            reject_staged(error);
            return false;
        }
        // One descriptor serves the size, the digest and the start: what
        // runs is the file whose bytes were read here.
        const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        bool matches = false;
        if (fd >= 0)
        {
            // A file that another account may write to could change under
            // the descriptor after its digest: it is not started.
            struct stat st;
            bool others_write = true;
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == size &&
                is_trusted_owner(fd) && platform::grants_write_to_untrusted(fd, others_write) && !others_write)
            {
                sha256_stream digest;
                std::unique_ptr<char[]> block(new char[installer_read_size]);
                bool complete = true;
                std::uint64_t read_total = 0;
                for (;;)
                {
                    if (closed_)
                    {
                        complete = false;
                        break;
                    }
                    const ssize_t n = ::pread(fd, block.get(), installer_read_size, static_cast<off_t>(read_total));
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0)
                    {
                        complete = false;
                        break;
                    }
                    if (n == 0) break;
                    digest.update(block.get(), static_cast<std::size_t>(n));
                    read_total += static_cast<std::uint64_t>(n);
                }
                matches = complete && read_total == size && digest.finish_hex() == sha256;
            }
        }
        if (!matches)
        {
            if (fd >= 0) ::close(fd);
            if (closed_)
            {
                error = stopping_error();
                return false;
            }
            error = error_with("the installer " + target + " does not match the signed feed of version " + version,
                               "update_installer_mismatch", "version", version);
            reject_staged(error);
            return false;
        }
        if (verified_hook_) verified_hook_(target);
        // The download carries no execute permission; the owner gets it on
        // the verified file itself.
        struct stat st;
        int failure = ::fstat(fd, &st) == 0 && ::fchmod(fd, (st.st_mode & 07777) | S_IXUSR) == 0 ? 0 : errno;
        if (failure == 0) failure = start_detached(fd, target);
        ::close(fd);
        if (failure != 0)
        {
            const std::string n = std::to_string(static_cast<unsigned>(failure));
            error = error_with("cannot start the installer (error " + n + ")", "update_start", "code", n);
            std::lock_guard<std::mutex> lock(status_mutex_);
            set_error(error);
            return false;
        }
        delete_file(join_path(folder_, "staged.json"));
        log(outbound_log_level::info, "installer started: " + target);
        return true;
    }
}
