// Long numbers on 64-bit limbs: Karatsuba multiplication, Knuth's long
// division, Barrett reduction and the numeral conversions that split in
// halves over the powers radix^(g·2^j) of the radix.
#include "engine/pseudonymize/bignum.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace dlib
{
    namespace
    {
        using limb = std::uint64_t;
        __extension__ using wide = unsigned __int128;

        // Below this many limbs, products are computed limb by limb.
        constexpr std::size_t karatsuba_limbs = 24;
        // Conversions of at most this many numeral groups go group by group.
        constexpr std::size_t leaf_groups = 24;

        void trim(wide_bignum& a) noexcept
        {
            while (!a.empty() && a.back() == 0) a.pop_back();
        }

        std::size_t trimmed(const limb* a, std::size_t n) noexcept
        {
            while (n != 0 && a[n - 1] == 0) --n;
            return n;
        }

        // r[0, n) += a[0, n) × m; returns the carry limb.
        limb add_multiple(limb* r, const limb* a, std::size_t n, limb m) noexcept
        {
            limb carry = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const wide t = wide(a[i]) * m + r[i] + carry;
                r[i] = static_cast<limb>(t);
                carry = static_cast<limb>(t >> 64);
            }
            return carry;
        }

        // r[0, n) += a[0, an) with an at most n; returns the carry out of r[n - 1].
        limb add_into(limb* r, std::size_t n, const limb* a, std::size_t an) noexcept
        {
            limb carry = 0;
            std::size_t i = 0;
            for (; i < an; ++i) {
                const wide t = wide(r[i]) + a[i] + carry;
                r[i] = static_cast<limb>(t);
                carry = static_cast<limb>(t >> 64);
            }
            for (; carry != 0 && i < n; ++i) carry = (++r[i] == 0) ? 1 : 0;
            return carry;
        }

        // r[0, n) -= a[0, an) with an at most n; returns the borrow.
        limb subtract_from(limb* r, std::size_t n, const limb* a, std::size_t an) noexcept
        {
            limb borrow = 0;
            std::size_t i = 0;
            for (; i < an; ++i) {
                const limb x = r[i], y = a[i];
                const limb t = x - y;
                const limb b1 = x < y;
                r[i] = t - borrow;
                borrow = b1 | (t < borrow);
            }
            for (; borrow != 0 && i < n; ++i) borrow = (r[i]-- == 0) ? 1 : 0;
            return borrow;
        }

        // r[0, an + bn) = a × b, limb by limb.
        void multiply_schoolbook(limb* r, const limb* a, std::size_t an, const limb* b, std::size_t bn) noexcept
        {
            std::fill(r, r + an + bn, limb{0});
            for (std::size_t j = 0; j < bn; ++j) r[j + an] = add_multiple(r + j, a, an, b[j]);
        }

        void multiply_limbs(limb* r, const limb* a, std::size_t an, const limb* b, std::size_t bn);

        // r[0, an + bn) = a × b with an at least 2 bn (or b too short to split
        // like a): a is taken in pieces of bn limbs.
        void multiply_unbalanced(limb* r, const limb* a, std::size_t an, const limb* b, std::size_t bn)
        {
            std::fill(r, r + an + bn, limb{0});
            wide_bignum piece(2 * bn);
            for (std::size_t at = 0; at < an; at += bn) {
                const std::size_t k = std::min(bn, an - at);
                if (k >= bn)
                    multiply_limbs(piece.data(), a + at, k, b, bn);
                else
                    multiply_limbs(piece.data(), b, bn, a + at, k);
                add_into(r + at, an + bn - at, piece.data(), k + bn);
            }
        }

        // r[0, an + bn) = a × b, an at least bn, bn at least 1; r apart from a and b.
        void multiply_limbs(limb* r, const limb* a, std::size_t an, const limb* b, std::size_t bn)
        {
            if (bn < karatsuba_limbs) {
                multiply_schoolbook(r, a, an, b, bn);
                return;
            }
            const std::size_t h = (an + 1) / 2;
            if (bn <= h) {
                multiply_unbalanced(r, a, an, b, bn);
                return;
            }
            // a = a1 B^h + a0, b = b1 B^h + b0:
            // a b = a1 b1 B^2h + ((a0 + a1)(b0 + b1) - a0 b0 - a1 b1) B^h + a0 b0.
            const std::size_t a1n = an - h, b1n = bn - h;
            multiply_limbs(r, a, h, b, h);
            multiply_limbs(r + 2 * h, a + h, a1n, b + h, b1n);
            wide_bignum sums(2 * (h + 1));
            limb* sa = sums.data();
            limb* sb = sa + h + 1;
            std::memcpy(sa, a, h * sizeof(limb));
            sa[h] = add_into(sa, h, a + h, a1n);
            std::memcpy(sb, b, h * sizeof(limb));
            sb[h] = add_into(sb, h, b + h, b1n);
            wide_bignum middle(2 * (h + 1));
            multiply_limbs(middle.data(), sa, h + 1, sb, h + 1);
            subtract_from(middle.data(), middle.size(), r, 2 * h);
            subtract_from(middle.data(), middle.size(), r + 2 * h, a1n + b1n);
            add_into(r + h, an + bn - h, middle.data(), trimmed(middle.data(), middle.size()));
        }

        // Division of a 128-bit value by a normalised 64-bit divisor through
        // its reciprocal (Möller and Granlund): u1 below d.
        struct limb_divisor
        {
            limb d;        // the divisor shifted so that its top bit is set
            limb inverse;  // floor((2^128 - 1) / d) - 2^64
            int shift;

            explicit limb_divisor(limb divisor) noexcept
                : d(divisor << __builtin_clzll(divisor)), inverse(0), shift(__builtin_clzll(divisor))
            {
                inverse = static_cast<limb>(((wide(~d) << 64) | ~limb{0}) / d);
            }

            limb divide(limb u1, limb u0, limb& rem) const noexcept
            {
                wide q = wide(inverse) * u1;
                q += (wide(u1) << 64) | u0;
                limb q1 = static_cast<limb>(q >> 64) + 1;
                const limb q0 = static_cast<limb>(q);
                limb r = u0 - q1 * d;
                if (r > q0) {
                    --q1;
                    r += d;
                }
                if (r >= d) {
                    ++q1;
                    r -= d;
                }
                rem = r;
                return q1;
            }
        };

        // a = a / divisor over its n limbs; returns the remainder.
        limb divide_by_limb(limb* a, std::size_t n, const limb_divisor& v) noexcept
        {
            if (n == 0) return 0;
            const int s = v.shift;
            limb rem = 0;
            if (s == 0) {
                for (std::size_t i = n; i-- > 0;) a[i] = v.divide(rem, a[i], rem);
                return rem;
            }
            // The number shifted left by s, limb by limb from the top.
            limb high = a[n - 1] >> (64 - s);
            rem = high;  // below 2^s, so below d
            for (std::size_t i = n; i-- > 0;) {
                const limb next = i > 0 ? a[i - 1] : 0;
                const limb shifted = (a[i] << s) | (i > 0 ? next >> (64 - s) : 0);
                a[i] = v.divide(rem, shifted, rem);
            }
            return rem >> s;
        }

        // The radix in groups: g numerals make a number below 2^64, read in
        // two halves below 2^32.
        struct radix_table
        {
            std::uint32_t radix;
            std::uint32_t half_digits;  // the most numerals below 2^32
            std::uint32_t half_power;   // radix^half_digits
            std::uint32_t group_digits;  // 2 half_digits
            limb group_power;            // half_power^2
            limb radix_inverse;          // floor(2^64 / radix) + 1: exact quotients below 2^32
            limb_divisor group_divisor;
            std::deque<wide_bignum> powers;       // group_power^(2^j)
            std::deque<wide_bignum> reciprocals;  // floor(B^(2s) / powers[j]), s its limb count

            explicit radix_table(std::uint32_t r)
                : radix(r), half_digits(0), half_power(1), group_digits(0), group_power(0),
                  radix_inverse(static_cast<limb>((wide(1) << 64) / r) + 1), group_divisor(1)
            {
                while (std::uint64_t(half_power) * r <= 0xFFFFFFFFull) {
                    half_power *= r;
                    ++half_digits;
                }
                group_digits = 2 * half_digits;
                group_power = limb(half_power) * half_power;
                group_divisor = limb_divisor(group_power);
                powers.push_back(wide_bignum{group_power});
            }

            const wide_bignum& power(std::size_t j)
            {
                while (powers.size() <= j) {
                    const wide_bignum& p = powers.back();
                    wide_bignum square;
                    wide_multiply(p, p, square);
                    powers.push_back(std::move(square));
                }
                return powers[j];
            }

            const wide_bignum& reciprocal(std::size_t j)
            {
                while (reciprocals.size() <= j) {
                    const wide_bignum& p = power(reciprocals.size());
                    wide_bignum top(2 * p.size() + 1, 0);
                    top.back() = 1;
                    wide_bignum mu, rem;
                    wide_divide(top, p, &mu, rem);
                    reciprocals.push_back(std::move(mu));
                }
                return reciprocals[j];
            }

            // x below 2^32: quotient by the radix, without a division.
            std::uint32_t quotient(std::uint32_t x) const noexcept
            {
                return static_cast<std::uint32_t>((wide(x) * radix_inverse) >> 64);
            }
        };

        // The tables of the radixes used lately on this thread (the powers are
        // not secret; each thread keeps those of its longest conversion).
        radix_table& table_of(std::uint32_t radix)
        {
            thread_local std::deque<radix_table> tables;
            for (radix_table& t : tables)
                if (t.radix == radix) return t;
            if (tables.size() >= 6) tables.pop_front();
            tables.emplace_back(radix);
            return tables.back();
        }

        // The numerals of count below the radix read as one number below 2^32
        // (count at most half_digits).
        std::uint32_t read_half(const std::uint32_t* x, std::size_t count, std::uint32_t radix) noexcept
        {
            std::uint32_t acc = 0;
            for (std::size_t i = 0; i < count; ++i) acc = acc * radix + x[i];
            return acc;
        }

        limb small_power(std::uint32_t radix, std::size_t exponent) noexcept
        {
            limb p = 1;
            for (std::size_t i = 0; i < exponent; ++i) p *= radix;
            return p;
        }

        // Group by group: a leading partial group, then whole groups.
        void from_numerals_leaf(wide_bignum& number, const std::uint32_t* x, std::size_t count,
                                const radix_table& t)
        {
            number.assign(count / t.group_digits + 2, 0);
            std::size_t used = 0;
            std::size_t i = 0;
            std::size_t first = count % t.group_digits;
            if (first == 0) first = t.group_digits;
            while (i < count) {
                limb value;
                if (first == t.group_digits) {
                    value = limb(read_half(x + i, t.half_digits, t.radix)) * t.half_power +
                            read_half(x + i + t.half_digits, t.half_digits, t.radix);
                } else {
                    value = 0;
                    for (std::size_t j = 0; j < first; ++j) value = value * t.radix + x[i + j];
                }
                const limb factor = first == t.group_digits ? t.group_power : small_power(t.radix, first);
                limb carry = value;
                for (std::size_t k = 0; k < used; ++k) {
                    const wide p = wide(number[k]) * factor + carry;
                    number[k] = static_cast<limb>(p);
                    carry = static_cast<limb>(p >> 64);
                }
                if (carry != 0) number[used++] = carry;
                i += first;
                first = t.group_digits;
            }
            number.resize(used);
            trim(number);
        }

        // The level j of the split of count numerals: the low part has
        // group_digits × 2^j numerals, the largest such count below count.
        std::size_t split_level(std::size_t count, const radix_table& t) noexcept
        {
            std::size_t j = 0;
            while (std::size_t(t.group_digits) << (j + 1) < count) ++j;
            return j;
        }

        void from_numerals(wide_bignum& number, const std::uint32_t* x, std::size_t count, radix_table& t)
        {
            if (count <= leaf_groups * t.group_digits) {
                from_numerals_leaf(number, x, count, t);
                return;
            }
            const std::size_t j = split_level(count, t);
            const std::size_t low = std::size_t(t.group_digits) << j;
            wide_bignum high, rest;
            from_numerals(high, x, count - low, t);
            from_numerals(rest, x + (count - low), low, t);
            if (high.empty()) {
                number = std::move(rest);
                return;
            }
            wide_multiply(high, t.power(j), number);
            wide_add(number, rest);
        }

        // number below radix^count; number is used up.
        void to_numerals_leaf(wide_bignum& number, std::size_t count, const radix_table& t, std::uint32_t* digits)
        {
            std::size_t pos = count;
            while (pos > 0) {
                const std::size_t k = std::min<std::size_t>(t.group_digits, pos);
                limb r = 0;
                if (!number.empty()) {
                    if (k == t.group_digits) {
                        r = divide_by_limb(number.data(), number.size(), t.group_divisor);
                    } else {
                        const limb_divisor part(small_power(t.radix, k));
                        r = divide_by_limb(number.data(), number.size(), part);
                    }
                    trim(number);
                }
                // r below radix^k: two halves below 2^32.
                std::uint32_t low = static_cast<std::uint32_t>(r % t.half_power);
                std::uint32_t high = static_cast<std::uint32_t>(r / t.half_power);
                for (std::size_t n = 0; n < k; ++n) {
                    std::uint32_t& part = n < t.half_digits ? low : high;
                    const std::uint32_t q = t.quotient(part);
                    digits[--pos] = part - q * t.radix;
                    part = q;
                }
            }
        }

        // Barrett: number below powers[j]^2 into quotient and remainder.
        void divide_by_level(const wide_bignum& number, std::size_t j, radix_table& t, wide_bignum& quotient,
                             wide_bignum& remainder)
        {
            const wide_bignum& m = t.power(j);
            const wide_bignum& mu = t.reciprocal(j);
            const std::size_t s = m.size();
            if (number.size() < s) {
                quotient.clear();
                remainder = number;
                return;
            }
            wide_bignum top(number.begin() + static_cast<std::ptrdiff_t>(s - 1), number.end());
            wide_bignum estimate;
            wide_multiply(top, mu, estimate);
            if (estimate.size() > s + 1)
                quotient.assign(estimate.begin() + static_cast<std::ptrdiff_t>(s + 1), estimate.end());
            else
                quotient.clear();
            wide_bignum back;
            wide_multiply(quotient, m, back);
            remainder = number;
            wide_subtract(remainder, back);
            static const wide_bignum one{1};
            while (wide_compare(remainder, m) >= 0) {
                wide_subtract(remainder, m);
                wide_add(quotient, one);
            }
        }

        void to_numerals(wide_bignum& number, std::size_t count, radix_table& t, std::uint32_t* digits)
        {
            if (count <= leaf_groups * t.group_digits) {
                to_numerals_leaf(number, count, t, digits);
                return;
            }
            const std::size_t j = split_level(count, t);
            const std::size_t low = std::size_t(t.group_digits) << j;
            wide_bignum high, rest;
            divide_by_level(number, j, t, high, rest);
            to_numerals(high, count - low, t, digits);
            to_numerals(rest, low, t, digits + (count - low));
        }
    }

    int wide_compare(const wide_bignum& a, const wide_bignum& b) noexcept
    {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        for (std::size_t i = a.size(); i-- > 0;)
            if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        return 0;
    }

    void wide_add(wide_bignum& a, const wide_bignum& b)
    {
        if (a.size() < b.size()) a.resize(b.size(), 0);
        const limb carry = add_into(a.data(), a.size(), b.data(), b.size());
        if (carry != 0) a.push_back(carry);
    }

    void wide_subtract(wide_bignum& a, const wide_bignum& b) noexcept
    {
        subtract_from(a.data(), a.size(), b.data(), b.size());
        trim(a);
    }

    void wide_multiply(const wide_bignum& a, const wide_bignum& b, wide_bignum& product)
    {
        if (a.empty() || b.empty()) {
            product.clear();
            return;
        }
        product.assign(a.size() + b.size(), 0);
        if (a.size() >= b.size())
            multiply_limbs(product.data(), a.data(), a.size(), b.data(), b.size());
        else
            multiply_limbs(product.data(), b.data(), b.size(), a.data(), a.size());
        trim(product);
    }

    std::uint64_t wide_bit_length(const wide_bignum& number) noexcept
    {
        if (number.empty()) return 0;
        return 64 * (number.size() - 1) + (64 - static_cast<std::uint64_t>(__builtin_clzll(number.back())));
    }

    void wide_divide(const wide_bignum& number, const wide_bignum& divisor, wide_bignum* quotient,
                     wide_bignum& remainder)
    {
        if (wide_compare(number, divisor) < 0) {
            if (quotient != nullptr) quotient->clear();
            remainder = number;
            return;
        }
        const std::size_t n = divisor.size();
        const std::size_t m = number.size() - n;
        if (n == 1) {
            wide_bignum q = number;
            const limb r = divide_by_limb(q.data(), q.size(), limb_divisor(divisor[0]));
            trim(q);
            if (quotient != nullptr) *quotient = std::move(q);
            remainder.assign(1, r);
            trim(remainder);
            return;
        }
        // Knuth's algorithm D over the divisor shifted so that its top bit is set.
        const int s = __builtin_clzll(divisor.back());
        wide_bignum vn(n), un(number.size() + 1);
        for (std::size_t i = n; i-- > 0;)
            vn[i] = (divisor[i] << s) | (s != 0 && i > 0 ? divisor[i - 1] >> (64 - s) : 0);
        un[number.size()] = s != 0 ? number.back() >> (64 - s) : 0;
        for (std::size_t i = number.size(); i-- > 0;)
            un[i] = (number[i] << s) | (s != 0 && i > 0 ? number[i - 1] >> (64 - s) : 0);
        wide_bignum q(m + 1, 0);
        const limb top = vn[n - 1], second = vn[n - 2];
        for (std::size_t j = m + 1; j-- > 0;) {
            const wide numerator = (wide(un[j + n]) << 64) | un[j + n - 1];
            wide qhat = numerator / top;
            wide rhat = numerator - qhat * top;
            while ((qhat >> 64) != 0 || wide(static_cast<limb>(qhat)) * second > ((rhat << 64) | un[j + n - 2])) {
                --qhat;
                rhat += top;
                if ((rhat >> 64) != 0) break;
            }
            const limb qh = static_cast<limb>(qhat);
            // un[j, j + n] -= qh × vn.
            limb carry = 0, borrow = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const wide p = wide(qh) * vn[i] + carry;
                carry = static_cast<limb>(p >> 64);
                const limb pl = static_cast<limb>(p);
                const limb x = un[i + j];
                const limb t = x - pl;
                const limb b1 = x < pl;
                un[i + j] = t - borrow;
                borrow = b1 | (t < borrow);
            }
            const limb x = un[j + n];
            const limb t = x - carry;
            const limb b1 = x < carry;
            un[j + n] = t - borrow;
            const bool negative = (b1 | (t < borrow)) != 0;
            if (negative) {
                // qh was one too large: add the divisor back.
                q[j] = qh - 1;
                un[j + n] += add_into(un.data() + j, n, vn.data(), n);
            } else {
                q[j] = qh;
            }
        }
        remainder.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            remainder[i] = (un[i] >> s) | (s != 0 ? un[i + 1] << (64 - s) : 0);
        trim(remainder);
        if (quotient != nullptr) {
            trim(q);
            *quotient = std::move(q);
        }
    }

    void wide_from_numerals(wide_bignum& number, const std::uint32_t* x, std::size_t count, std::uint32_t radix)
    {
        from_numerals(number, x, count, table_of(radix));
    }

    void wide_to_numerals(const wide_bignum& number, std::size_t count, std::uint32_t radix, std::uint32_t* digits)
    {
        wide_bignum copy = number;
        to_numerals(copy, count, table_of(radix), digits);
    }

    wide_bignum wide_radix_power(std::uint32_t radix, std::size_t exponent)
    {
        radix_table& t = table_of(radix);
        wide_bignum result{small_power(radix, exponent % t.group_digits)};
        std::size_t groups = exponent / t.group_digits;
        wide_bignum product;
        for (std::size_t j = 0; groups != 0; ++j, groups >>= 1) {
            if ((groups & 1) == 0) continue;
            wide_multiply(result, t.power(j), product);
            result.swap(product);
        }
        return result;
    }

    void wide_load_bytes(wide_bignum& number, const unsigned char* bytes, std::size_t count)
    {
        number.assign((count + 7) / 8, 0);
        // Whole limbs from the end, then the leading bytes.
        std::size_t k = 0, end = count;
        for (; end >= 8; end -= 8, ++k) {
            limb v;
            std::memcpy(&v, bytes + end - 8, 8);
            number[k] = __builtin_bswap64(v);
        }
        for (std::size_t i = 0; i < end; ++i) number[k] = (number[k] << 8) | bytes[i];
        trim(number);
    }

    bool wide_store_bytes(const wide_bignum& number, unsigned char* bytes, std::size_t count) noexcept
    {
        if (wide_bit_length(number) > 8 * std::uint64_t(count)) return false;
        std::size_t k = 0, end = count;
        for (; end >= 8; end -= 8, ++k) {
            const limb v = __builtin_bswap64(k < number.size() ? number[k] : 0);
            std::memcpy(bytes + end - 8, &v, 8);
        }
        limb last = k < number.size() ? number[k] : 0;
        for (std::size_t i = end; i-- > 0; last >>= 8) bytes[i] = static_cast<unsigned char>(last);
        return true;
    }
}
