/*
 * Builds, copies, moves, looks up and edits JSON values whose kind field says which payload field
 * counts. The const accessors never change a value and answer a wrong kind with a fallback, the
 * shared null or a shared empty sequence. The changing accessors turn a wrong kind into the one
 * they need through reset(), so the old content is lost. Members sit in a plain vector, so each
 * lookup by name is a linear scan, and a reference into a value holds only until its sequence
 * grows or is replaced.
 */
#include "foundation/json.h"

#include <cmath>
#include <limits>
#include <utility>

namespace morvantel
{
    namespace
    {
        // Shared read-only values, made once on first use (thread-safe local
        // statics) and never changed.
        const std::vector<json>& shared_empty_elements()
        {
            static const std::vector<json> empty;
            return empty;
        }

        const std::vector<json_member>& shared_empty_members()
        {
            static const std::vector<json_member> empty;
            return empty;
        }
    }

    json::json(bool value)
        : kind(json_kind::boolean), flag(value)
    {
    }

    json::json(std::int64_t value)
        : kind(json_kind::number), number(static_cast<double>(value)), has_integer(true), integer(value)
    {
    }

    json::json(std::uint64_t value)
        : kind(json_kind::number), number(static_cast<double>(value))
    {
        // Above the signed maximum only the double remains. 9223372036854775808 keeps has_integer
        // false, and integer_or then gives its fallback, as the double lies beyond 9.2e18.
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            has_integer = true;
            integer = static_cast<std::int64_t>(value);
        }
    }

    json::json(double value)
        : kind(json_kind::number), number(value)
    {
    }

    json::json(const std::string& value)
        : kind(json_kind::string), text(value)
    {
    }

    json::json(std::string&& value)
        : kind(json_kind::string), text(std::move(value))
    {
    }

    json::json(std::string_view value)
        : kind(json_kind::string), text(value)
    {
    }

    json::json(const char* value)
        : kind(json_kind::string)
    {
        if (value) text = value;
    }

    json::json(const json& other) = default;

    // noexcept matters here: a growing std::vector moves its elements only when the move cannot
    // throw, and otherwise makes deep copies. The source keeps its kind, so a moved-from array is
    // an empty array, not null.
    json::json(json&& other) noexcept
        : kind(other.kind), flag(other.flag), number(other.number), has_integer(other.has_integer),
          integer(other.integer), text(std::move(other.text)), elements(std::move(other.elements)),
          member_list(std::move(other.member_list))
    {
        // The standard leaves moved-from strings unspecified, so the clears make the source's
        // emptiness certain.
        other.text.clear();
        other.elements.clear();
        other.member_list.clear();
    }

    json& json::operator=(const json& other)
    {
        if (this != &other) {
            // Copy first: other may live inside this value.
            json copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    json& json::operator=(json&& other) noexcept
    {
        if (this == &other) return *this;
        // other may be held inside this value (v = std::move(v.elements[0])),
        // so take its content before this value's sequences are released.
        json taken(std::move(other));
        kind = taken.kind;
        flag = taken.flag;
        number = taken.number;
        has_integer = taken.has_integer;
        integer = taken.integer;
        // The swaps hand the old sequences to taken, which frees them on return. If other lived
        // inside them it dies there too, so nothing may touch it after this point.
        text.swap(taken.text);
        elements.swap(taken.elements);
        member_list.swap(taken.member_list);
        return *this;
    }

    json::~json() = default;

    json json::empty_array()
    {
        json value;
        value.kind = json_kind::array;
        return value;
    }

    json json::empty_object()
    {
        json value;
        value.kind = json_kind::object;
        return value;
    }

    const json& json::null_value()
    {
        static const json value;
        return value;
    }

    void json::reset()
    {
        // Every payload field has to go, not just kind. A stale has_integer would make a value
        // that later becomes a number answer integer_or with its old integer.
        kind = json_kind::null;
        flag = false;
        number = 0.0;
        has_integer = false;
        integer = 0;
        text.clear();
        elements.clear();
        member_list.clear();
    }

    json& json::operator[](std::string_view name)
    {
        // A null value becomes an object here, so nested paths build themselves: on a null v,
        // v["a"]["b"] = 1 gives {"a":{"b":1}}.
        if (kind != json_kind::object) {
            reset();
            kind = json_kind::object;
        }
        for (auto& m : member_list)
            if (m.name == name) return m.value;
        // Appending may move all members to new storage, so a reference obtained from an earlier
        // call on this object must not be used afterwards.
        member_list.push_back(json_member{std::string(name), json()});
        return member_list.back().value;
    }

    json& json::operator[](const char* name)
    {
        return (*this)[name ? std::string_view(name) : std::string_view()];
    }

    const json& json::member(std::string_view name) const
    {
        if (kind == json_kind::object)
            for (const auto& m : member_list)
                if (m.name == name) return m.value;
        // As the null value answers here with itself, lookups can be chained through absent
        // members without a check at each step.
        return null_value();
    }

    const json& json::member(const char* name) const
    {
        return member(name ? std::string_view(name) : std::string_view());
    }

    bool json::has_member(std::string_view name) const
    {
        if (kind != json_kind::object) return false;
        for (const auto& m : member_list)
            if (m.name == name) return true;
        return false;
    }

    bool json::erase(std::string_view name)
    {
        if (kind != json_kind::object) return false;
        const auto before = member_list.size();
        // name must not view a member name of this same object, because erase_if moves later
        // members forward while still comparing against it.
        std::erase_if(member_list, [&](const json_member& m) { return m.name == name; });
        return member_list.size() != before;
    }

    const std::vector<json>& json::items() const
    {
        return kind == json_kind::array ? elements : shared_empty_elements();
    }

    std::vector<json>& json::array_items()
    {
        if (kind != json_kind::array) {
            reset();
            kind = json_kind::array;
        }
        return elements;
    }

    const std::vector<json_member>& json::members() const
    {
        return kind == json_kind::object ? member_list : shared_empty_members();
    }

    std::size_t json::size() const
    {
        if (kind == json_kind::array) return elements.size();
        if (kind == json_kind::object) return member_list.size();
        return 0;
    }

    bool json::empty() const
    {
        if (kind == json_kind::array) return elements.empty();
        if (kind == json_kind::object) return member_list.empty();
        return true;
    }

    std::string json::string_or(const std::string& fallback) const
    {
        return kind == json_kind::string ? text : fallback;
    }

    double json::number_or(double fallback) const
    {
        if (kind != json_kind::number) return fallback;
        return has_integer ? static_cast<double>(integer) : number;
    }

    // The range test comes before the cast because converting a double that does not fit the
    // integer type is undefined. 2.9 gives 2, -2.9 gives -2, and 1e19 gives the fallback.
    std::int64_t json::integer_or(std::int64_t fallback) const
    {
        if (kind != json_kind::number) return fallback;
        // Past 2^53 a double cannot hold every integer: 9007199254740993 comes back exactly from
        // here, while number holds 9007199254740992.
        if (has_integer) return integer;
        // NaN fails both comparisons and takes the fallback.
        if (number >= -9.2e18 && number <= 9.2e18) return static_cast<std::int64_t>(number);
        return fallback;
    }

    void json::push_back(json value)
    {
        // A value that is not an array becomes one, so that no element ever
        // hides behind another kind.
        array_items().push_back(std::move(value));
    }

    // value is a separate object by the time the body runs, so passing array itself or one of its
    // elements works even though array may be reset or its storage moved. The returned reference
    // holds until the next append.
    json& append_json(json& array, json value)
    {
        auto& items = array.array_items();
        items.push_back(std::move(value));
        return items.back();
    }
}
