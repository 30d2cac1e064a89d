// The command program against a running service of the tests, on a sandbox
// tree. The program's client reaches a front server of the test, which
// passes every request to the service and answers itself only the routes
// the service does not serve (an empty 404): the information with a drive
// the test chooses, the lookup of outputs it saw, the name routes (a
// reversible stand-in: "X" and the name reversed) and the location records.
// A tray of the test listens on the user's runtime folder.
#pragma once

#include "clients/common/tray_message.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "platform/user_runtime.h"
#include "tests/clients/running_service.h"
#include "tests/service/outbound/local_servers.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Runs the command program as a separate process and observes it through its output, its files, a
// recording of its windows and its HTTP requests. SetUp builds a sandbox, starts the service, then
// replaces the authority and the port in the data folder so that the program reaches front_. While
// run waits for the program, the server's threads enter pass, which notes the path, calls the
// test's hooks, then forwards the request or hands it to stand_in. These threads, the tray thread
// and the test share lists guarded by mutex_, which the accessors copy out. Hooks, drive_ and
// refused_names_ have no lock: set them between runs.
extern char** environ;

namespace morvantel::testing
{
    namespace fs = std::filesystem;

    // A file that cannot be opened reads as an empty string, like an empty file; a test that must
    // tell them apart also checks fs::exists.
    inline std::string read_bytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    inline void write_bytes(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so a program started
        // next reads the complete bytes.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Gives 64 lowercase hexadecimal digits. pass stores outputs_ under this text and stand_in
    // finds the client's sha256 parameter by plain comparison, so the form must match the
    // client's.
    inline std::string sha256_of(const std::string& bytes)
    {
        unsigned char digest[32];
        unsigned int length = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
        std::string hex;
        for (unsigned char b : digest) {
            static const char d[] = "0123456789abcdef";
            // High half first: 0xAF gives "af", and 0x0A keeps its zero as "0a".
            hex += d[b >> 4];
            hex += d[b & 15];
        }
        return hex;
    }

    // The stand-in form of a protected name ("X" and the name reversed; a
    // name in that form stays as it is), and back (up to a " (" of a copy
    // suffix).
    inline std::string stand_in_name(const std::string& name)
    {
        // "letter.txt" becomes "Xtxt.rettel"; calling it again on the result changes nothing.
        return name.starts_with("X") ? name : "X" + std::string(name.rbegin(), name.rend());
    }

    inline std::string stand_in_original(const std::string& name)
    {
        if (!name.starts_with("X"))
            return name;
        // For "Xtxt.rettel (2)" end is 11, the core is the 10 characters after the X, and the
        // result is "letter.txt (2)". Without a suffix, min turns npos into the length. The
        // leading X keeps end at 1 or more, so end - 1 cannot wrap.
        const std::size_t end = std::min(name.find(" ("), name.size());
        const std::string core = name.substr(1, end - 1);
        return std::string(core.rbegin(), core.rend()) + name.substr(end);
    }

    // code stays -1 when the program could not be started or was ended by a signal, which no
    // normal exit status can equal.
    struct program_run
    {
        int code = -1;
        std::string output;
    };

    class command_fixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (!outbound_test::have_tool("openssl"))
                GTEST_SKIP() << "openssl is not installed";
            // The front server writes to the service over TLS.
            std::signal(SIGPIPE, SIG_IGN);
            fs::create_directories(runtime_);
            fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
            ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            fs::create_directories(box_ / "home/Documents");
            ::setenv("HOME", (box_ / "home").c_str(), 1);
            // HOME and the runtime folder are set first, so what starts from here on finds the
            // sandbox's folders.
            service_ = std::make_unique<running_service>(box_.root());
            ASSERT_TRUE(service_->serving());
            const fs::path certificates = fs::path(service_->data_folder()) / "certificates";
            // Saved before the file is overwritten below: pass needs the service's own authority
            // to verify its connection to the service.
            real_authority_ = (box_ / "real-authority.crt").string();
            fs::copy_file(certificates / "morvantel-authority.crt", real_authority_);
            fs::create_directories(box_ / "front");
            ASSERT_TRUE(outbound_test::make_openssl_authority(box_ / "front"));
            ASSERT_TRUE(outbound_test::make_openssl_leaf(box_ / "front", "server", "DNS:localhost"));
            // The programs trust the front server's authority instead.
            fs::copy_file(box_ / "front/ca.crt", certificates / "morvantel-authority.crt",
                          fs::copy_options::overwrite_existing);
            front_ = std::make_unique<outbound_test::library_server>((box_ / "front/server.crt").string(),
                                                                     (box_ / "front/server.key").string());
            front_->routes().Get(".*", [this](const httplib::Request& q, httplib::Response& a) { pass(q, a); });
            front_->routes().Post(".*", [this](const httplib::Request& q, httplib::Response& a) { pass(q, a); });
            front_->start();
            // Written after start, when the front server's port is known. The service keeps the
            // port it already listens on, which pass reads from service_->port().
            write_bytes(fs::path(service_->data_folder()) / "settings.json",
                        "{\"port\": " + std::to_string(front_->port()) +
                            ", \"drive_letter\": \"\", \"check_updates\": false}\n");
            recording_ = (box_ / "ui.log").string();
        }

        // front_ is null when SetUp skipped or stopped early. The server must stop here, because
        // the mutexes and lists its handlers use are declared after front_ and so are destroyed
        // before it.
        void TearDown() override
        {
            stop_tray();
            if (front_)
                front_->stop();
            ::unsetenv("XDG_RUNTIME_DIR");
        }

        // Runs the program with the arguments: with a terminal (console)
        // or in a session of its own with the standard output on a pipe;
        // stdout_file sends the standard output to a file, terminal kept.
        program_run run(const std::vector<std::string>& arguments, bool console = true,
                        const std::string& stdout_file = "")
        {
            std::vector<std::string> all = {MVT_COMMAND_PROGRAM};
            all.insert(all.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            // argv points into the strings of all, so all must not grow or change after this loop.
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::setenv("MORVANTEL_WINDOWING", ("record:" + recording_).c_str(), 1);
            program_run result;
            if (console) {
                int master = -1;
                // The child gets a new terminal as its standard input, output and error, so it
                // finds a console even when the tests run without one.
                const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
                if (pid == 0) {
                    // Replaces descriptor 1 alone; what the program writes to the terminal still
                    // lands in result.output.
                    if (!stdout_file.empty()) {
                        const int fd = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                        ::dup2(fd, 1);
                    }
                    ::execv(argv[0], argv.data());
                    ::_exit(127);
                }
                char buffer[4096];
                // Reads to the end before waiting: a child blocked on a full terminal would
                // otherwise not exit. On Linux the read fails with EIO once the terminal's other
                // side is closed, which ends the loop like an end of file.
                for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
                    result.output.append(buffer, static_cast<std::size_t>(n));
                ::close(master);
                int status = 0;
                ::waitpid(pid, &status, 0);
                result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                // The terminal turns line ends into "\r\n".
                std::string plain;
                for (const char c : result.output)
                    if (c != '\r')
                        plain += c;
                result.output = plain;
            } else {
                int out[2];
                if (::pipe(out) != 0)
                    return result;
                posix_spawn_file_actions_t actions;
                posix_spawn_file_actions_init(&actions);
                posix_spawn_file_actions_adddup2(&actions, out[1], 1);
                posix_spawn_file_actions_addclose(&actions, out[0]);
                posix_spawnattr_t attributes;
                posix_spawnattr_init(&attributes);
                // A new session has no controlling terminal, so the program cannot fall back on
                // the one the tests were started from.
                posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
                pid_t pid = 0;
                const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
                posix_spawn_file_actions_destroy(&actions);
                posix_spawnattr_destroy(&attributes);
                ::close(out[1]);
                // posix_spawn returns its error number; there is no child to wait for then, and
                // code keeps its -1.
                if (spawned != 0) {
                    ::close(out[0]);
                    return result;
                }
                char buffer[4096];
                // The parent's write end is closed above. If it stayed open, this loop would not
                // see the end of the output after the child exits.
                for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
                    result.output.append(buffer, static_cast<std::size_t>(n));
                ::close(out[0]);
                int status = 0;
                ::waitpid(pid, &status, 0);
                result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            return result;
        }

        // The tray of the test: every command_result taken, in order.
        void start_tray()
        {
            const std::string path = platform::local_socket_path(tray_socket_name);
            tray_listener_ = platform::listen_local(path);
            ASSERT_TRUE(tray_listener_.valid()) << path;
            // Set before the thread starts, or its loop could end at once.
            tray_running_ = true;
            tray_ = std::thread([this] {
                // The wait of 100 ms bounds how long stop_tray waits for an idle thread to notice
                // the flag.
                while (tray_running_)
                    receive_command_result(tray_listener_.get(), std::chrono::milliseconds(100), [this](json&& result) {
                        const std::lock_guard<std::mutex> lock(mutex_);
                        tray_messages_.push_back(std::move(result));
                    });
            });
        }

        // Can be called with no tray started and more than once: a test may stop the tray before
        // TearDown does. The thread is joined before the descriptor it uses is closed.
        void stop_tray()
        {
            tray_running_ = false;
            if (tray_.joinable())
                tray_.join();
            tray_listener_.reset();
        }

        std::vector<json> tray_messages()
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            return tray_messages_;
        }

        // Read afresh at each call; a recording that does not exist yet gives an empty list.
        std::vector<std::string> ui_log()
        {
            std::vector<std::string> lines;
            std::ifstream in(recording_);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            return lines;
        }

        void answer_dialog(const std::string& answer)
        {
            std::ofstream(recording_ + ".answers", std::ios::app) << answer << '\n';
        }

        // Counts since SetUp, whoever answered: "/" counts every request. To check a single run,
        // take the count before and after it.
        std::size_t requests(const std::string& path_start)
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            std::size_t n = 0;
            for (const std::string& p : paths_)
                n += p.starts_with(path_start);
            return n;
        }

        std::vector<json> locations()
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            return locations_;
        }

        fs::path tree(const std::string& relative) const { return box_.root() / "tree" / relative; }

        // Declared before runtime_, whose initializer calls box_.root().
        sandbox box_;
        fs::path runtime_ = box_.root() / "run-user";
        std::unique_ptr<running_service> service_;
        std::string real_authority_;
        std::unique_ptr<outbound_test::library_server> front_;
        std::string recording_;
        // The drive the information stand-in reports.
        json drive_ = json::empty_object();
        // Runs before a protect request goes on to the service.
        std::function<void(const httplib::Request&)> before_protect_;
        // Answers a request in place of the service when it returns true.
        std::function<bool(const httplib::Request&, httplib::Response&)> answer_instead_;
        // The name stand-in refuses these names.
        std::vector<std::string> refused_names_;

    private:
        // Runs on the server's threads. The path is noted first, so a request that a hook answers
        // is counted too.
        void pass(const httplib::Request& q, httplib::Response& a)
        {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                paths_.push_back(q.path);
            }
            // Called without mutex_ held, so a hook may use requests or locations. The program has
            // already sent the file's bytes at this point and waits for the answer.
            if (q.path == "/v1/anonymize" && before_protect_)
                before_protect_(q);
            // Comes before the kept routes, so a test can replace even the lookup.
            if (answer_instead_ && answer_instead_(q, a))
                return;
            // A route the service was seen not to serve goes to the stand-in
            // at once.
            const std::string route = q.path.starts_with("/v1/records/") ? "/v1/records/" : q.path;
            bool missing = false;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                missing = missing_routes_.count(route) != 0;
            }
            // The info, lookup, name and location routes keep the fixture's
            // stand-ins whatever the service serves: the tests set the drive,
            // reverse the names and read the locations back from here.
            const bool kept = q.path == "/v1/info" || q.path == "/v1/lookup" || q.path.starts_with("/v1/names/") ||
                              (q.path.starts_with("/v1/records/") && q.path.ends_with("/location"));
            // The lock above is released by now; stand_in takes mutex_ itself, and a std::mutex
            // cannot be locked twice by one thread.
            if (missing || kept) {
                stand_in(q, a);
                return;
            }
            // One connection to the service, kept between requests.
            const std::lock_guard<std::mutex> pass_lock(pass_mutex_);
            if (!service_client_) {
                service_client_ = std::make_unique<httplib::SSLClient>("localhost", service_->port());
                service_client_->set_hostname_addr_map({{"localhost", "127.0.0.1"}});
                service_client_->set_ca_cert_path(real_authority_, "");
                service_client_->enable_server_certificate_verification(true);
                service_client_->set_read_timeout(600, 0);
                service_client_->set_keep_alive(true);
            }
            httplib::SSLClient& service = *service_client_;
            httplib::Headers headers{{"X-Morvantel-Admin", q.get_header_value("X-Morvantel-Admin")}};
            std::string target = q.path;
            std::string query;
            // q.path carries no query, so it is built again from the decoded parameters: a=1 and
            // b="x y" give "?a=1&b=x%20y".
            for (const auto& [name, value] : q.params)
                query += (query.empty() ? "?" : "&") + name + "=" + httplib::detail::encode_query_param(value);
            target += query;
            const httplib::Result answer =
                q.method == "GET" ? service.Get(target.c_str(), headers)
                                  : service.Post(target.c_str(), headers, q.body,
                                                 q.get_header_value("Content-Type").c_str());
            // An empty 404 means a route that is not served; a 404 with a body is a real answer
            // and goes back to the program.
            if (answer && !(answer->status == 404 && answer->body.empty())) {
                a.status = answer->status;
                // Length and connection headers are left out, since the front server makes its
                // own. Values are percent encoded, as the tests do with the headers they set: "a
                // b.txt" travels as "a%20b.txt".
                for (const auto& [name, value] : answer->headers)
                    if (name.starts_with("X-Morvantel") || name == "Content-Type")
                        a.set_header(name, httplib::detail::encode_query_param(value));
                a.body = answer->body;
                // Lets a later lookup recognize these exact bytes as an output and name its
                // record.
                if (q.path == "/v1/anonymize" && answer->status == 200) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    outputs_[sha256_of(answer->body)] = answer->get_header_value("X-Morvantel-Record");
                }
                return;
            }
            // A failed connection gives no answer and is not remembered, so the next request tries
            // the service again. mutex_ is taken here inside pass_mutex_; code that needs both
            // must keep that order.
            if (answer) {
                const std::lock_guard<std::mutex> lock(mutex_);
                missing_routes_.insert(route);
            }
            stand_in(q, a);
        }

        void stand_in(const httplib::Request& q, httplib::Response& a)
        {
            const json body = json::parse_or_null(q.body);
            json out = json::empty_object();
            if (q.path == "/v1/info") {
                out["version"] = "1.0.11";
                out["records"] = 0;
                out["drive"] = drive_;
            } else if (q.path == "/v1/lookup") {
                const std::lock_guard<std::mutex> lock(mutex_);
                const auto found = outputs_.find(q.get_param_value("sha256"));
                out["known"] = found != outputs_.end();
                if (found != outputs_.end()) {
                    out["record"] = std::stoll(found->second);
                    out["exact"] = true;
                }
            } else if (q.path == "/v1/names/anonymize" || q.path == "/v1/names/restore") {
                const std::string name = body.member("name").text;
                // A malformed name gives 400, a well-formed one listed in refused_names_ gives
                // 422, so tests can provoke both errors.
                const bool bad = name.empty() || name.size() > 1024 || name == "." || name == ".." ||
                                 name.find_first_of("/\\") != std::string::npos;
                if (bad || std::find(refused_names_.begin(), refused_names_.end(), name) != refused_names_.end()) {
                    a.status = bad ? 400 : 422;
                    out["error"] = bad ? "the name must be a name alone, of 1024 bytes at most" : "no name for it";
                    out["code"] = bad ? "bad_request" : "protect_failed";
                    if (!bad)
                        out["args"]["error"] = "no name for it";
                } else if (q.path == "/v1/names/anonymize") {
                    out["name"] = stand_in_name(name);
                } else {
                    out["name"] = stand_in_original(name);
                }
            } else if (q.path.starts_with("/v1/records/") && q.path.ends_with("/location")) {
                const std::lock_guard<std::mutex> lock(mutex_);
                json noted = body;
                // Cuts the 12 characters of "/v1/records/" and the 9 of "/location":
                // "/v1/records/12/location" has 23, which leaves 2, "12". The identifier is kept
                // as text.
                noted["record"] = q.path.substr(12, q.path.size() - 12 - 9);
                locations_.push_back(noted);
            } else {
                // Leaves the body empty, the same mark of an unserved route that pass looks for.
                a.status = 404;
                return;
            }
            a.set_content(out.dump(), "application/json");
        }

        // Guards paths_, outputs_, locations_, missing_routes_ and tray_messages_.
        std::mutex mutex_;
        // Guards service_client_ and lets one request at a time through to the service.
        std::mutex pass_mutex_;
        std::unique_ptr<httplib::SSLClient> service_client_;
        std::vector<std::string> paths_;
        std::map<std::string, std::string> outputs_;
        std::vector<json> locations_;
        std::set<std::string> missing_routes_;
        platform::file_descriptor tray_listener_;
        std::atomic<bool> tray_running_{false};
        std::thread tray_;
        std::vector<json> tray_messages_;
    };
}
