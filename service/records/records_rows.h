// The rows of the records database as the service reads and writes them.
#pragma once

#include <cstdint>
#include <string>

namespace morvantel
{
    // One row of `files`: a protected file. A fresh record has empty texts,
    // zero numbers and tags set; created 0 asks the write for the current time.
    struct file_record
    {
        std::int64_t id = 0;
        std::int64_t created = 0;
        std::string source;
        std::string original_name;
        std::string output_name;
        std::string original_sha256;
        std::string output_sha256;
        std::string original_blob;
        std::int64_t original_size = 0;
        std::int64_t output_size = 0;
        std::string kind;
        std::string object_id;
        std::string path;
        std::int64_t removed = 0;
        bool tags = true;
        std::string encoding;
    };

    // One row of `entries`: a member of a protected archive.
    struct record_entry
    {
        std::int64_t record = 0;
        std::string name;
        std::string original;
        std::string sha256;
        std::string kind;
    };

    // One row of `pictures`; created 0 asks the write for the current time.
    struct picture_record
    {
        std::string id;
        std::string sha256;
        std::string media_type;
        std::string blob;
        std::string description;
        std::int64_t created = 0;
    };

    // What a lookup of the forgotten notes gives of the newest match.
    struct forgotten_note
    {
        std::int64_t time = 0;
        std::string reason;
        bool tags = true;
    };

    // One row of `folder_files`: a file or folder seen in a watched folder.
    struct folder_file
    {
        std::string folder;
        std::string path;
        std::int64_t size = 0;
        std::int64_t written = 0;
        std::string sha256;
        std::int64_t record = 0;
        std::string state;
    };

    // A substitute handed out by the engine and the tag it stood for.
    struct substitute_pair
    {
        std::string substitute;
        std::string tag;

        bool operator==(const substitute_pair&) const = default;
    };
}
