// The payload is a ZIP archive appended to the installer's own program
// file, its offsets counted from the file's start (so the file reads as an
// archive as a whole); it is read in place from a read-only mapping. Each
// member is staged beside its final place under its name with ".new"
// appended; staged_files keeps the list and deletes what was never
// committed.
#pragma once

#include "setup/service_control.h"
#include "setup/setup_options.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace morvantel::setup
{
    // The uninstaller's name in the programs folder.
    inline constexpr const char* uninstaller_name = "morvantel-setup";
    inline constexpr std::size_t staged_write_piece = 1073741824;
    inline constexpr std::size_t copy_buffer_size = 1048576;

    struct payload_view
    {
        const unsigned char* bytes = nullptr;   // empty when there is no payload
        std::uint64_t size = 0;
        std::uint64_t program_size = 0;         // the program's own bytes before the payload
    };

    // The length of the ELF image at the start of bytes (its section headers
    // end it); 0 when it is not one.
    std::uint64_t elf_image_size(const unsigned char* bytes, std::uint64_t size);

    // Maps the file read-only for the rest of the process and tells where its payload lies.
    payload_view map_payload(const std::string& path);
    // The running program's payload (mapped once).
    payload_view payload_bytes();
    std::uint64_t payload_size();

    using staged_sink = std::function<bool(const unsigned char* data, std::size_t length)>;
    using staged_producer = std::function<bool(const staged_sink& sink, std::string& error)>;

    class staged_files
    {
    public:
        struct entry
        {
            std::string target;
            std::string staged;
            std::string aside;
            bool remove_only = false;
            bool installed = false;
            bool left_in_place = false;
        };

        std::vector<entry> entries;
        bool replaced = false;
        std::string not_put_back;

        staged_files() = default;
        staged_files(const staged_files&) = delete;
        staged_files& operator=(const staged_files&) = delete;
        ~staged_files();

        std::string add_staged(const std::string& target);
        bool write(const std::string& target, const staged_producer& producer, std::string& error);
        std::vector<std::string> installed_targets() const;

        // Setting aside and putting back (set_aside.cpp).
        void add_removal(const std::string& path);
        // True when every entry is in place; else the entries handled are put back.
        bool replace(std::string& error);
        // The roll-back: true when nothing stays aside.
        bool put_back(std::string& error);
        // Once the run succeeded: deletes the set-aside files and the files left in place.
        void discard_set_aside();
    };

    // Stages every member of the archive at bytes below folder.
    bool stage_archive(const payload_view& payload, const std::string& folder, staged_files& staged,
                       const setup_progress& progress, std::string& error);
    bool stage_payload(const std::string& folder, staged_files& staged, const setup_progress& progress,
                       std::string& error);

    // Copies the first `length` bytes of the file (all of it when length is 0).
    bool copy_installer_file(int fd, const std::string& destination, std::uint64_t length, std::string& error);
    bool write_uninstaller(const std::string& programs_folder, staged_files& staged, std::string& error);
}
