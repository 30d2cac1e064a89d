// What a run's registration may change outside the programs folder, taken
// before it changes anything, so that a failed run puts back exactly what
// was there: the files it writes (settings, certificates, the autostart
// entry, the menu entry, the file managers' verb files), the verbs' registry
// keys with everything below them and the service's record.
#pragma once

#include "platform/registry.h"
#include "platform/service_manager.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morvantel::setup
{
    inline constexpr std::uint64_t snapshot_file_limit = 16777216;
    inline constexpr std::size_t snapshot_key_depth = 16;

    class registration_snapshot
    {
    public:
        struct file_state
        {
            std::string path;
            bool existed = false;
            std::string content;
            mode_t mode = 0644;
        };
        struct key_state
        {
            std::string key;
            std::vector<std::pair<std::string, platform::registry::value>> values;
        };

        registration_snapshot() = default;
        registration_snapshot(registration_snapshot&&) = default;
        registration_snapshot& operator=(registration_snapshot&&) = default;
        ~registration_snapshot();

        // The files and registry keys a registration in this programs folder writes.
        static registration_snapshot take(const std::string& programs_folder);
        void add_file(const std::string& path);
        // The key and every key below it.
        void add_key(const std::string& key);

        // Writes every recorded file and key back as it was, and deletes what did not exist.
        void write_back() const;
        // The service's record as it was; a service that had none is left to the caller.
        void write_back_service() const;

        std::vector<file_state> files;
        std::vector<std::string> roots;     // the keys recorded, missing ones included
        std::vector<key_state> keys;        // every key that existed below them, parents first
        bool service_existed = false;
        platform::service_registration service;

    private:
        void add_key_below(const std::string& key, std::size_t depth);
    };
}
