/*
 * Keeps note lengths as exact fractions in lowest terms, with a positive denominator and zero as
 * 0/1. Arithmetic runs in 128 bits and returns through fromWide(), which restores that form and
 * approximates what 64 bits cannot hold.
 */
#include "songsterr_fraction.h"

#include <limits>

namespace zoza {

namespace {

using Wide = __int128;
using UWide = unsigned __int128;

// v must not be zero, for which the builtin's result is undefined; binaryGcd() returns early for
// zeros.
int trailingZeros(UWide v)
{
    const auto low = static_cast<std::uint64_t>(v);
    if (low != 0)
        return __builtin_ctzll(low);
    return 64 + __builtin_ctzll(static_cast<std::uint64_t>(v >> 64));
}

// Binary GCD: strip the common power of two, then subtract the smaller odd
// value from the larger and strip twos until both are equal.
UWide binaryGcd(UWide a, UWide b)
{
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    // For 12 and 18 the shift is 1; a becomes 3, b goes 9, 6, 3, 0, and 3 << 1 gives 6.
    const int shift = trailingZeros(a | b);
    a >>= trailingZeros(a);
    while (b != 0) {
        b >>= trailingZeros(b);
        if (a > b) {
            const UWide t = a;
            a = b;
            b = t;
        }
        b -= a;
    }
    return a << shift;
}

constexpr Wide int64Max = std::numeric_limits<std::int64_t>::max();

} // namespace

Fraction::Fraction(std::int64_t n, std::int64_t d)
{
    *this = fromWide(n, d);
}

Fraction Fraction::fromWide(Wide n, Wide d)
{
    Fraction f;
    if (d == 0)
        d = 1;
    if (n == 0)
        return f; // 0/1
    // The sign moves to the numerator: 6/-4 becomes -3/2.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const bool negative = n < 0;
    UWide magnitude = negative ? static_cast<UWide>(-n) : static_cast<UWide>(n);
    UWide denominator = static_cast<UWide>(d);
    UWide g = binaryGcd(magnitude, denominator);
    magnitude /= g;
    denominator /= g;
    if (magnitude > static_cast<UWide>(int64Max) || denominator > static_cast<UWide>(int64Max)) {
        // Too large for 64 bits: keep the value approximately.
        while (magnitude > static_cast<UWide>(int64Max) || denominator > static_cast<UWide>(int64Max)) {
            // Another halving would make the denominator zero.
            if (denominator == 1) {
                magnitude = static_cast<UWide>(int64Max); // saturate a whole number
                break;
            }
            magnitude >>= 1;
            denominator >>= 1;
        }
        // A value too small to keep becomes zero.
        if (magnitude == 0)
            return f;
        g = binaryGcd(magnitude, denominator);
        magnitude /= g;
        denominator /= g;
    }
    f.num = static_cast<std::int64_t>(magnitude);
    if (negative)
        f.num = -f.num;
    f.den = static_cast<std::int64_t>(denominator);
    return f;
}

Fraction Fraction::operator*(const Fraction& other) const
{
    return fromWide(Wide(num) * other.num, Wide(den) * other.den);
}

Fraction Fraction::operator+(const Fraction& other) const
{
    return fromWide(Wide(num) * other.den + Wide(other.num) * den, Wide(den) * other.den);
}

bool Fraction::operator<(const Fraction& other) const
{
    // Cross-multiplying keeps the order because both denominators are positive.
    return Wide(num) * other.den < Wide(other.num) * den;
}

Fraction songsterrDurationFraction(int type, int dots, int tuplet, int times)
{
    Fraction length(1, type);
    // One dot gives 3/2, two give 7/4; counts outside 1..15 are ignored. Type 4, one dot, tuplet
    // 3, times 2: 1/4 * 3/2 * 2/3 = 1/4.
    if (dots >= 1 && dots <= 15)
        length = length * Fraction((std::int64_t(1) << (dots + 1)) - 1, std::int64_t(1) << dots);
    return length * Fraction(times, tuplet == 0 ? 1 : tuplet);
}

} // namespace zoza
