// dlib's serialized numbers read in place from bytes in memory, with the
// values dlib's own deserialize gives. The readers take only the well-formed
// binary forms; anything else (a stream cut short, a bad count, dlib's older
// text form of a float) is left to dlib's deserialize on a stream over the
// same bytes, so every stream is read, or refused, as dlib reads it.
#pragma once

#include <dlib/float_details.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <streambuf>
#include <string_view>
#include <type_traits>

namespace dlib
{
    // A read-only stream buffer over bytes in memory: dlib's deserialize
    // reads it through a std::istream, the readers below in place, and the
    // position passes from one to the other.
    class byte_view_buffer : public std::streambuf
    {
    public:
        explicit byte_view_buffer(std::string_view bytes)
        {
            char* begin = const_cast<char*>(bytes.data());
            setg(begin, begin, begin + bytes.size());
        }
        const char* position() const { return gptr(); }
        const char* end() const { return egptr(); }
        void move_to(const char* p) { setg(eback(), const_cast<char*>(p), egptr()); }
    };

    // dlib's integer form: a control byte, the count of bytes that follow
    // (1 to sizeof(T)) with, for a signed type, the sign in 0x80 (bits 0x70
    // are ignored; for an unsigned type 0x80 is refused); then the magnitude,
    // least significant byte first, negated when the sign is set. The value
    // wraps to T's width as dlib's shifts and negation do. Returns false,
    // leaving p, where dlib's reading fails.
    template <typename T>
    bool read_serialized_int(const char*& p, const char* end, T& value)
    {
        static_assert(std::is_integral<T>::value && sizeof(T) <= 8, "dlib's integer form");
        if (p == end)
            return false;
        const auto control = static_cast<unsigned char>(*p);
        const unsigned size = control & (std::is_signed<T>::value ? 0x0F : 0x8F);
        if (size == 0 || size > sizeof(T) || static_cast<std::size_t>(end - p - 1) < size)
            return false;
        std::uint64_t magnitude = 0;
        for (unsigned i = size; i > 0; --i)
            magnitude = magnitude << 8 | static_cast<unsigned char>(p[i]);
        if (std::is_signed<T>::value && (control & 0x80))
            magnitude = 0 - magnitude;
        value = static_cast<T>(magnitude);
        p += size + 1;
        return true;
    }

    // dlib's conversion of a mantissa and exponent to a float: ldexp of the
    // mantissa as a float (the exponents from 32000 name the infinities and
    // NaN). Where 2^exponent is a normal float, the product by it gives the
    // same bits: the mantissa's float is a whole number, so the product is
    // zero or at least the smallest normal float in magnitude, hence exact,
    // unless it overflows to the infinity ldexp gives too.
    inline float float_of_details(std::int64_t mantissa, std::int16_t exponent)
    {
        if (exponent >= -126 && exponent <= 127) {
            const std::uint32_t power_bits = static_cast<std::uint32_t>(exponent + 127) << 23;
            float power;
            std::memcpy(&power, &power_bits, sizeof power);
            return static_cast<float>(mantissa) * power;
        }
        return static_cast<float>(float_details(mantissa, exponent));
    }

    // dlib's binary float: its mantissa (int64) and exponent (int16) in the
    // integer form, the first control byte clear of 0x70 (a set bit there
    // marks dlib's older text form); the value is dlib's own conversion of
    // the pair. Returns false, leaving p, unless the bytes at p hold that form
    // whole.
    inline bool read_serialized_float(const char*& p, const char* end, float& value)
    {
        if (p == end || (static_cast<unsigned char>(*p) & 0x70) != 0)
            return false;
        const char* q = p;
        std::int64_t mantissa = 0;
        std::int16_t exponent = 0;
        if (!read_serialized_int(q, end, mantissa) || !read_serialized_int(q, end, exponent))
            return false;
        value = float_of_details(mantissa, exponent);
        p = q;
        return true;
    }
}
