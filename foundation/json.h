// The JSON value of the whole system, with its reader and writer.
//
// A json is a plain value: it owns everything it holds, copies are deep and
// nothing is shared. Objects keep their members in document order; the reader
// gives a repeated member name its first place and its last value.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // Limits every caller passes to json::parse for outside input.
    inline constexpr std::uint64_t json_max_depth = 128;
    inline constexpr std::uint64_t json_max_values = 1048576;

    enum class json_kind : std::int32_t
    {
        null = 0,
        boolean = 1,
        number = 2,
        string = 3,
        array = 4,
        object = 5,
    };

    struct json_member;

    class json
    {
    public:
        // The payload of every kind, side by side; only the fields of the
        // current kind carry meaning, the others stay cleared.
        json_kind kind = json_kind::null;
        bool flag = false;
        double number = 0.0;
        // Set when the number has an exact signed 64-bit form; number then
        // equals integer converted to double.
        bool has_integer = false;
        std::int64_t integer = 0;
        std::string text;
        std::vector<json> elements;
        std::vector<json_member> member_list;

        json() = default;
        json(bool value);
        json(std::int64_t value);
        json(std::uint64_t value);
        // Any other integer type goes through the 64-bit form of its sign.
        template <std::integral T>
            requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t> &&
                     !std::same_as<T, std::uint64_t>)
        json(T value)
            : json(to_64(value))
        {
        }
        // A number without integer form (NaN and infinities are kept).
        json(double value);
        json(float value)
            : json(static_cast<double>(value))
        {
        }
        json(const std::string& value);
        json(std::string&& value);
        json(std::string_view value);
        // A null pointer gives the empty string.
        json(const char* value);

        json(const json& other);
        json(json&& other) noexcept;
        json& operator=(const json& other);
        json& operator=(json&& other) noexcept;
        ~json();

        static json empty_array();
        static json empty_object();

        // The shared read-only null value given for absent members.
        static const json& null_value();

        // Makes the value null; emptied sequences keep their capacity.
        void reset();

        bool is_null() const { return kind == json_kind::null; }
        bool is_boolean() const { return kind == json_kind::boolean; }
        bool is_number() const { return kind == json_kind::number; }
        bool is_string() const { return kind == json_kind::string; }
        bool is_array() const { return kind == json_kind::array; }
        bool is_object() const { return kind == json_kind::object; }

        // The member of that name for change, appended as null when absent;
        // a value that is not an object is reset and made an object first.
        json& operator[](std::string_view name);
        json& operator[](const std::string& name) { return (*this)[std::string_view(name)]; }
        json& operator[](const char* name);
        json& operator[](std::size_t) = delete;

        // The first member of that name, or null_value() when it is absent
        // or the value is not an object.
        const json& member(std::string_view name) const;
        const json& member(const std::string& name) const { return member(std::string_view(name)); }
        const json& member(const char* name) const;
        bool has_member(std::string_view name) const;

        // Removes every member of that name, the others keeping their order;
        // true when one was removed.
        bool erase(std::string_view name);

        // Elements of an array; the shared empty sequence for other kinds.
        const std::vector<json>& items() const;
        // Elements for change; a value that is not an array becomes an
        // empty array first.
        std::vector<json>& array_items();
        // Members of an object; the shared empty sequence for other kinds.
        const std::vector<json_member>& members() const;

        std::size_t size() const;
        // True for an empty array or object and for every scalar value.
        bool empty() const;

        std::string string_or(const std::string& fallback) const;
        double number_or(double fallback) const;
        // Integral numbers exactly; other numbers within +-9.2e18 truncated
        // toward zero; fallback otherwise.
        std::int64_t integer_or(std::int64_t fallback) const;

        // Moves value to the end of the elements (on a value that is already
        // an array).
        void push_back(json value);

        // Reads one document. On failure destination is left untouched and
        // error_out, when given, receives "<message> at offset <n>".
        static bool parse(std::string_view text, json& destination, std::string* error_out = nullptr,
                          std::uint64_t max_depth = json_max_depth,
                          std::uint64_t max_values = json_max_values);
        // Reads with the standard limits; null on any failure.
        static json parse_or_null(std::string_view text);

        // Compact form: no white space, members in stored order.
        void write(std::string& out) const;
        std::string dump() const;
        // Appends a number: its integer form when it has one, null for NaN
        // and infinities, otherwise the fewest of 15, 16 or 17 significant
        // digits that read back to the same double.
        void write_number(std::string& out) const;
        // The same text at buffer (room for 40 bytes); the end of it.
        char* format_number(char* buffer) const;

        // One member or element per line, each level indented by indent
        // blanks; a negative indent keeps everything on one line with ", "
        // and ": " separators. No final line break.
        std::string dump_indented(int indent) const;
        void write_indented(std::string& out, int indent, int depth) const;

    private:
        template <std::integral T>
        static auto to_64(T value)
        {
            if constexpr (std::is_signed_v<T>)
                return static_cast<std::int64_t>(value);
            else
                return static_cast<std::uint64_t>(value);
        }
    };

    struct json_member
    {
        std::string name;
        json value;
    };

    // Makes a value that is not an array an empty array, moves value to the
    // end of its elements and returns the new element.
    json& append_json(json& array, json value);

    // Appends value as a quoted JSON string: control characters and 0x7F
    // escaped, valid UTF-8 copied, each invalid byte written as U+FFFD.
    void write_json_string(std::string& out, std::string_view value);

    // The room write_json_string_at needs for a value of size bytes: six
    // for each byte ("\u001f"), the quotes, and sixteen for the last block,
    // stored whole.
    constexpr std::size_t json_string_room(std::size_t size) noexcept { return 6 * size + 18; }

    // Writes value at out as write_json_string appends it, out having
    // json_string_room(value.size()) bytes; the end of what was written.
    // For a writer that keeps its own buffer.
    char* write_json_string_at(char* out, std::string_view value);

    // Writes an integer at out as the writer writes it (room for 24 bytes,
    // some of them written over past the end); the end of what was written.
    char* write_json_integer_at(char* out, std::int64_t value) noexcept;
}
