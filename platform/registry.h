// A small file-backed registry in place of the system's. It lives under
// <root>/etc/morvantel/registry: one folder per hive, one folder per key
// below it, and in each key folder a file ".values" that holds the key's
// values with their types. Key and value names are compared without regard
// to ASCII case and keep the spelling they were created with. Writes are
// atomic (temporary file, flush, rename) and serialised by a lock file, so
// readers need no lock. Key paths use backslashes between names, as in
// "Software\\Morvantel".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel::platform::registry
{
    enum class hive { local_machine };

    enum class value_type : std::uint32_t
    {
        none = 0,
        sz = 1,         // REG_SZ
        expand_sz = 2,  // REG_EXPAND_SZ
        binary = 3,     // REG_BINARY
        dword = 4,      // REG_DWORD
        multi_sz = 7,   // REG_MULTI_SZ
        qword = 11,     // REG_QWORD
    };

    // A value: texts (UTF-8) and raw bytes in data (a multi-string holds its
    // texts separated by NUL bytes), numbers in number.
    struct value
    {
        value_type type = value_type::none;
        std::string data;
        std::uint64_t number = 0;

        static value text(std::string s) { return {value_type::sz, std::move(s), 0}; }
        static value expandable(std::string s) { return {value_type::expand_sz, std::move(s), 0}; }
        static value bytes(std::string b) { return {value_type::binary, std::move(b), 0}; }
        static value dword(std::uint32_t n) { return {value_type::dword, {}, n}; }
        static value qword(std::uint64_t n) { return {value_type::qword, {}, n}; }
        static value texts(const std::vector<std::string>& list);

        bool operator==(const value&) const = default;
    };

    // The folder of the store under the current sandbox root.
    std::string store_folder();

    // False when the key or the value does not exist or cannot be read.
    bool read_value(hive h, std::string_view key, std::string_view name, value& out);

    // Creates the key and its parents as needed and sets the value,
    // replacing one of the same name.
    bool write_value(hive h, std::string_view key, std::string_view name, const value& v);

    // True when the value existed and was removed.
    bool delete_value(hive h, std::string_view key, std::string_view name);

    // Creates the key and its parents; an existing key counts as success.
    bool create_key(hive h, std::string_view key);

    // Removes the key with its values and subkeys; true when it existed and
    // is gone.
    bool delete_key(hive h, std::string_view key);

    bool key_exists(hive h, std::string_view key);

    // Names as created; empty lists when the key does not exist.
    std::vector<std::string> subkey_names(hive h, std::string_view key);
    std::vector<std::string> value_names(hive h, std::string_view key);

    // While one lives on this thread, writes are still atomic but skip their
    // own flushes and are left to the system's write-back, as registry
    // writes are without RegFlushKey. For callers that write many keys in
    // one step.
    class lazy_writes
    {
    public:
        lazy_writes();
        ~lazy_writes();
        lazy_writes(const lazy_writes&) = delete;
        lazy_writes& operator=(const lazy_writes&) = delete;
    };
}
