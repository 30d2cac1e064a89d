// One run of the service: the start-up in its fixed order, serving, and the
// take-down; and the start of the engine.
#include "service/core/service.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "foundation/secure_folder.h"
#include "foundation/time_stamps.h"
#include "platform/accounts.h"
#include "platform/file_security.h"
#include "service/drive/drive.h"
#include "service/core/route_installer.h"
#include "service/core/server_pool.h"
#include "service/core/service_log.h"
#include "service/outbound/updater.h"
#include "service/outbound/http_client.h"
#include "service/outbound/local_authority.h"
#include "service/outbound/proxy_selection.h"
#include "service/records/master_key.h"
#include "service/records/records_database.h"
#include "service/records/vault_store.h"

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <system_error>
#include <thread>

namespace morvantel
{
    void background_thread_main(service& owner);

    namespace
    {
        // Server options of every run.
        constexpr std::size_t largest_request_body = 0x80100000;
        constexpr std::size_t requests_per_connection = 20;
        constexpr time_t keep_alive_seconds = 1;
        constexpr time_t read_timeout_seconds = 30;
        constexpr time_t write_timeout_seconds = 60;
        // Milliseconds a stop waits for the server to begin serving.
        constexpr int stop_wait_rounds = 5000;

        std::string trim_blanks(std::string_view text)
        {
            const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
            std::size_t first = 0, last = text.size();
            while (first < last && blank(text[first])) ++first;
            while (last > first && blank(text[last - 1])) --last;
            return std::string(text.substr(first, last - first));
        }

        // Writes the token so that the service writes it and the interactive
        // users' group reads it; nobody else does. When the group does not
        // exist or cannot be given the file, it keeps the service's group.
        bool write_admin_token(const std::string& data_folder, const std::string& token)
        {
            platform::file_descriptor folder(::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!folder) return false;
            if (!write_file_atomic_at(folder.get(), "admin.token", token, platform::group_readable_file_mode))
                return false;
            gid_t group = 0;
            if (platform::interactive_users_gid(group))
                (void)::fchownat(folder.get(), "admin.token", static_cast<uid_t>(-1), group, AT_SYMLINK_NOFOLLOW);
            return true;
        }

        // Address reuse only: the old socket of an in-process restart may
        // linger in TIME_WAIT. The server listens on 127.0.0.1 alone, and
        // SO_REUSEPORT (which would let another program share the port) is
        // never set.
        void reuse_address(socket_t socket)
        {
            int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        }

        // The server over the certificate and key held in memory; null when
        // either does not parse.
        std::unique_ptr<httplib::SSLServer> make_server(const std::string& certificate, const std::string& key)
        {
            BIO* cert_bio = BIO_new_mem_buf(certificate.data(), static_cast<int>(certificate.size()));
            BIO* key_bio = BIO_new_mem_buf(key.data(), static_cast<int>(key.size()));
            X509* cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
            EVP_PKEY* pkey = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
            std::unique_ptr<httplib::SSLServer> server;
            if (cert && pkey) server = std::make_unique<httplib::SSLServer>(cert, pkey);
            EVP_PKEY_free(pkey);
            X509_free(cert);
            BIO_free(key_bio);
            BIO_free(cert_bio);
            return server;
        }
    }

    template <typename Item, typename Check, typename ToJson, typename Setter>
    bool service::impose_stored_list(const char* key, const char* plural, const char* singular, Check check,
                                     ToJson to_json, Setter setter, std::vector<Item>& in_force, std::string& error)
    {
        std::vector<Item> list;
        const json stored = json::parse_or_null(records_->get_value(key));
        if (!stored.is_null())
        {
            std::string message, code;
            std::int64_t index = -1;
            if (!check(stored, list, message, code, index))
            {
                log_warning(std::string(plural) + ": the imposed " + plural + " of the database are left aside: " +
                            message);
                list.clear();
            }
        }
        std::string refusal;
        if (!((*engine_).*setter)(to_json(list), refusal))
        {
            error = std::string("the engine refuses the imposed ") + plural + ": " + refusal;
            return false;
        }
        {
            std::lock_guard<std::mutex> hold(imposed_mutex_);
            in_force = list;
        }
        if (!list.empty())
            log_info(std::string(plural) + ": " + std::to_string(list.size()) + " imposed " + singular + "(s)");
        return true;
    }

    bool service::start_engine(std::string& error)
    {
        engine_.reset();
        library_ = std::make_shared<engine_library>();
        if (!library_->load(install_folder_, engine_choice_from_environment(), error)) return false;
        json options;
        options["date_order"] = json(settings().date_order);
        {
            derived_keys keys = derive_keys(master_key_);
            std::string session_error;
            engine_ = std::make_unique<engine_session>(library_, keys.pseudonymization_key, options, session_error);
            if (!engine_->ready())
            {
                error = session_error;
                return false;
            }
        }
        fingerprint_ = engine_->key_fingerprint();

        if (!impose_stored_list<imposed_term>("imposed_terms", "terms", "term", check_terms, terms_to_json,
                                              &engine_session::set_terms, imposed_terms_, error) ||
            !impose_stored_list<imposed_column>("imposed_columns", "columns", "column", check_columns,
                                                columns_to_json, &engine_session::set_columns, imposed_columns_, error))
            return false;

        log_info("engine: " + library_->path + " (" + engine_->variant() + ", " + engine_->build() + "), key " +
                 fingerprint_);
        return true;
    }

    bool service::run(std::string& error)
    {
        std::string certificate, key;
        bool started = false;
        try
        {
            started = start_up(error, certificate, key);
        }
        catch (const std::exception& e)
        {
            // A failing random source or a refused allocation ends the
            // start like any failed step.
            error = e.what();
            started = false;
        }
        secure_clear(key);
        certificate.clear();
        if (!started) return false;
        if (!server_ready_) return true;
        serve_and_take_down();
        return true;
    }

    bool service::start_up(std::string& error, std::string& certificate, std::string& key)
    {
        started_at_ = now_seconds();
        reset_downloads();
        if (install_folder_.empty()) install_folder_ = morvantel::install_folder();
        if (data_folder_.empty()) data_folder_ = morvantel::data_folder();
        const std::string& data = data_folder_;

        std::string reason;
        if (!prepare_data_folder(data, reason, false))
        {
            error = "the data folder " + data + " cannot be prepared: " + reason;
            return false;
        }
        const std::string logs = join_path(data, "logs");
        if (!make_private_folder(logs, reason)) log_warning("service: " + reason);
        logger::instance().open(join_path(logs, "service.log"), logger::default_size_limit);
        log_info("service: " + std::string(product_name) + " " + std::string(product_version) +
                 " starts, data in " + data);

        if (!settings_) settings_ = settings_store::load(join_path(data, "settings.json"));
        const host_settings current = settings_->current();
        port_ = current.port;

        const std::string token_path = join_path(data, "admin.token");
        std::string token_text;
        std::string token;
        if (read_file(token_path, token_text, admin_token_file_limit)) token = trim_blanks(token_text);
        secure_clear(token_text);
        if (token.size() < shortest_admin_token)
        {
            token = random_hex(admin_token_length);
            if (!write_admin_token(data, token))
            {
                error = "cannot write " + token_path;
                return false;
            }
        }
        admin_token_ = token;
        secure_clear(token);

        bool made = false;
        const std::string keys_folder = join_path(data, "keys");
        // An imported key waits beside the key it replaced: a start that
        // cannot build the chain from it puts the replaced key back.
        const bool imported = master_key_.empty() && has_previous_master_key(keys_folder);
        const auto give_back_previous_key = [&] {
            std::string why;
            if (restore_previous_master_key(keys_folder, why))
                log_warning("keys: the imported master key cannot be used, the earlier key is back");
            else
                log_error("keys: " + why);
        };
        if (master_key_.empty())
        {
            std::string master;
            if (!load_or_create_master_key(keys_folder, master, made, reason))
            {
                if (!imported)
                {
                    error = reason;
                    return false;
                }
                give_back_previous_key();
                if (!load_or_create_master_key(keys_folder, master, made, reason))
                {
                    error = reason;
                    return false;
                }
            }
            set_master_key(std::move(master));
        }
        if (made) log_info("keys: a new master key was made");
        if (!make_key_folder(join_path(data, "vault"), reason) || !make_key_folder(join_path(data, "db"), reason))
        {
            error = reason;
            return false;
        }
        {
            derived_keys keys = derive_keys(master_key_);
            vault_ = std::make_unique<vault_store>(join_path(data, "vault"), keys.vault_encryption_key,
                                                   keys.vault_authentication_key);
        }

        try
        {
            records_ = std::make_unique<records_database>(join_path(join_path(data, "db"), "morvantel.db"));
            const std::int64_t pictures = records_->remove_orphan_pictures();
            if (pictures > 0) log_info("pictures: " + std::to_string(pictures) + " that no record names removed");
            const std::int64_t blobs = remove_orphan_blobs(0);
            if (blobs > 0) log_info("vault: " + std::to_string(blobs) + " blob(s) that no record names removed");
        }
        catch (const std::exception& e)
        {
            error = e.what();
            return false;
        }

        if (!start_engine(error))
        {
            if (imported && has_previous_master_key(keys_folder)) give_back_previous_key();
            return false;
        }
        if (imported && has_previous_master_key(keys_folder))
        {
            if (drop_previous_master_key(keys_folder, reason))
                log_info("keys: the imported master key is in use");
            else
                log_warning("keys: " + reason);
        }
        size_worker_slots(slots_, machine_worker_slot_count(current.max_file_mb));

        const std::string certificates = join_path(data, "certificates");
        const bool trusted_before = authority_trusted();
        bool new_authority = false;
        if (!ensure_certificates(certificates, new_authority, reason))
        {
            error = reason;
            return false;
        }
        if (new_authority && (current.trust_authority || trusted_before))
        {
            if (install_authority(certificates, reason))
                log_info("certificates: the new local authority is trusted by this computer");
            else
                log_warning("certificates: " + reason);
        }

        set_proxy_setting(current.proxy);
        updater_ = std::make_unique<updater>(current.feed_url, join_path(data, "updates"),
                                             [](outbound_log_level level, const std::string& line) {
                                                 if (level == outbound_log_level::info) log_info(line);
                                                 else if (level == outbound_log_level::warning) log_warning(line);
                                                 else log_error(line);
                                             });
        if (!updater_->staged_file().empty())
        {
            user_error refusal;
            if (updater_->ready_to_apply(refusal) && updater_->apply(refusal))
            {
                log_info("updates: the installer of the update starts");
                installer_started_ = true;
                return true;
            }
            log_warning("updates: " + refusal.message);
        }
        describer_.set_enabled(current.tolvane != "off");

        drive_ = std::make_unique<drive>(*this);
        if (!current.drive_letter.empty())
        {
            if (drive_->start(current.drive_letter, reason))
                log_info("drive: " + current.drive_letter + ": mounted");
            else
                log_warning("drive: " + reason);
        }

        const certificate_files files(certificates);
        if (!read_file(files.server_certificate, certificate, certificate_file_limit) ||
            !read_server_credentials(certificates, key))
        {
            error = "the certificate or the key of the local server cannot be read in " + certificates;
            return false;
        }

        httplib::SSLServer* server = nullptr;
        {
            std::lock_guard<std::mutex> hold(server_mutex_);
            if (stopping_) return true;
            server_ = make_server(certificate, key);
            server = server_.get();
        }
        secure_clear(key);
        if (!server || !server->is_valid())
        {
            error = "the TLS configuration of the server failed";
            return false;
        }
        server->set_payload_max_length(largest_request_body);
        server->set_keep_alive_max_count(requests_per_connection);
        server->set_keep_alive_timeout(keep_alive_seconds);
        server->set_read_timeout(read_timeout_seconds, 0);
        server->set_write_timeout(write_timeout_seconds, 0);
        server->new_task_queue = [] {
            return new server_pool(server_base_threads, server_most_threads, server_most_waiting, server_idle_end,
                                   server_busy_answerers);
        };
        server->set_socket_options(reuse_address);

        bool bound = false;
        for (int attempt = 0; attempt < bind_attempts && !bound; ++attempt)
        {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(bind_pause_ms));
            if (stopping_) break;
            bound = server->bind_to_port("127.0.0.1", port_);
        }
        if (!bound)
        {
            if (drive_) drive_->stop();
            error = "the port " + std::to_string(port_) + " is in use or cannot be opened";
            return false;
        }
        install_routes(*server, *this);
        {
            std::lock_guard<std::mutex> hold(server_mutex_);
            if (stopping_) server->stop();
        }
        log_info("server: https://localhost:" + std::to_string(port_) + "/");
        try
        {
            start_background();
        }
        catch (const std::system_error&)
        {
            // The run cannot serve without its upkeep.
            if (drive_) drive_->stop();
            error = "the background tasks cannot be started";
            return false;
        }
        server_ready_ = true;
        return true;
    }

    void service::start_background()
    {
        if (!background_thread_.joinable()) background_thread_ = std::thread([this] { background_thread_main(*this); });
    }

    void service::join_background()
    {
        if (background_thread_.joinable()) background_thread_.join();
    }

    void service::serve_and_take_down()
    {
        httplib::SSLServer* server = nullptr;
        {
            std::lock_guard<std::mutex> hold(server_mutex_);
            if (!stopping_)
            {
                server = server_.get();
                listening_ = true;
            }
        }
        if (server) server->listen_after_bind();
        listen_returned_ = true;
        stop();
        if (updater_) updater_->close();
        cancel_downloads("the service stops");
        join_background();
        if (drive_) drive_->stop();
        log_info("service: stopped");
    }

    void service::stop()
    {
        stopping_.exchange(true);
        close_worker_slots(slots_);
        {
            std::lock_guard<std::mutex> hold(background_mutex_);
            background_wake_.notify_all();
        }
        std::lock_guard<std::mutex> hold(server_mutex_);
        if (!server_) return;
        // The server closes its socket only once it serves: a stop that
        // comes between the decision to serve and the serving itself waits
        // for it (briefly) so that it is not lost.
        if (listening_)
            for (int wait = 0; wait < stop_wait_rounds && !server_->is_running() && !listen_returned_; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server_->stop();
    }

    void service::restart()
    {
        restart_requested_.exchange(true);
        stop();
    }
}
