// Small digit helpers shared by the identifier validators. Every helper
// reads only inside the value it is given; callers check the length first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dlib::pii_checks::detail
{

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_capital(char c) noexcept { return c >= 'A' && c <= 'Z'; }

// Value of a digit character; callers have tested is_digit.
constexpr unsigned digit(char c) noexcept { return static_cast<unsigned>(c - '0'); }

// True when the value is non-empty and holds only digits.
constexpr bool digits_only(std::string_view value) noexcept
{
    if (value.empty())
        return false;
    for (char c : value)
        if (!is_digit(c))
            return false;
    return true;
}

// The digits [first, first + count) read as a number; the range must lie
// inside the value and hold digits only.
constexpr std::uint64_t number_at(std::string_view value, std::size_t first, std::size_t count) noexcept
{
    std::uint64_t n = 0;
    for (std::size_t i = first; i < first + count && i < value.size(); ++i)
        n = n * 10 + digit(value[i]);
    return n;
}

// Same as number_at, as a signed 32-bit number for the date tests (at most
// four digits are ever read this way).
constexpr std::int32_t field_at(std::string_view value, std::size_t first, std::size_t count) noexcept
{
    return static_cast<std::int32_t>(number_at(value, first, count));
}

// Sum of digit(i) * weights[i] over the first n digits.
template <std::size_t N>
constexpr unsigned weighted_sum(std::string_view value, const unsigned (&weights)[N]) noexcept
{
    unsigned s = 0;
    for (std::size_t i = 0; i < N && i < value.size(); ++i)
        s += digit(value[i]) * weights[i];
    return s;
}

}  // namespace dlib::pii_checks::detail
