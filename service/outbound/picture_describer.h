// The client of the outside picture-description server (Tolvane): it finds
// the server through its registry value DataDir and its settings file,
// trusts only the server's own certificate authority, refuses a server
// whose data folder others may change, chooses the model that reads
// pictures and sends one picture per chat-completion request. A lookup's
// outcome is kept for a minute; while one runs, other callers get the kept
// outcome at once instead of waiting for it.
#pragma once

#include "foundation/json.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace morvantel
{
    // The registry key and value that name the server's data folder.
    inline constexpr std::string_view describer_registry_key = "Software\\Tolvane";
    inline constexpr std::string_view describer_registry_value = "DataDir";
    // Bytes of the value's buffer, its terminating NUL included, in UTF-16.
    inline constexpr std::size_t describer_registry_buffer = 2048;
    inline constexpr int describer_default_port = 8443;
    inline constexpr std::uint64_t describer_settings_limit = 1048576;
    inline constexpr std::size_t describer_picture_limit = 15728640;
    inline constexpr int describer_connect_seconds = 3;
    inline constexpr int describer_models_seconds = 10;
    inline constexpr int describer_request_seconds = 300;
    // Seconds a lookup's outcome is reused.
    inline constexpr std::int64_t describer_lookup_seconds = 60;
    // The model chosen whenever it reads pictures.
    inline constexpr std::string_view describer_preferred_model = "tolvane-general";

    // The server's data folder from the registry when it exists as a
    // folder, else empty.
    std::string describer_data_folder();
    // The description without its "<think>" passages and outer blanks.
    std::string strip_reasoning(std::string text);

    class picture_describer
    {
    public:
        // Switches the client on or off and forgets the last lookup.
        void set_enabled(bool enabled);
        bool enabled() const;

        // True when the server can describe now; looks it up at most once
        // a minute.
        bool available(std::string& reason);

        // The description of the picture in the language; empty with the
        // reason filled when there is none.
        std::string describe(std::string_view picture, std::string_view media_type, std::string_view language,
                             std::string& reason);

        // {"enabled", "found", "port", "model", "reason"} for the status
        // routes.
        json status_json();

    private:
        struct lookup_result
        {
            int port = describer_default_port;
            std::string authority;
            std::string model;
            std::string reason;
        };
        static bool lookup(lookup_result& out);

        mutable std::mutex state_mutex_;
        std::mutex request_mutex_;
        bool enabled_ = true;
        bool looking_ = false;
        std::int64_t last_lookup_ = 0;
        bool found_ = false;
        int port_ = describer_default_port;
        std::string authority_;
        std::string model_;
        std::string reason_;
    };
}
