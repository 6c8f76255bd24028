#pragma once

// Exact lengths and positions of Songsterr notation: fractions of a whole
// note, always reduced, until they become score durations and ticks.

#include <cstdint>

namespace zoza {

// A reduced rational: the denominator is positive, numerator and denominator
// share no factor above 1, and zero is 0/1, so two fractions are equal exactly
// when their fields are. 1/1 is a whole note (3840 ticks).
//
// Arithmetic is exact while the reduced result fits in 64 bits, which ordinary
// notation never leaves. Absurd values (huge explicit pairs, endless sums of
// unrelated denominators) are worked out in 128 bits and, if the reduced
// result still does not fit, halved in both fields until it does: the value
// stays close and no operation overflows.
class Fraction {
  public:
    Fraction() = default;
    // n over d, normalised; a denominator of 0 counts as 1.
    Fraction(std::int64_t n, std::int64_t d);

    std::int64_t numerator() const { return num; }
    std::int64_t denominator() const { return den; }

    Fraction operator*(const Fraction& other) const;
    Fraction operator+(const Fraction& other) const;
    bool operator<(const Fraction& other) const;
    bool operator>=(const Fraction& other) const { return !(*this < other); }
    bool operator>(const Fraction& other) const { return other < *this; }
    bool operator==(const Fraction& other) const = default;

  private:
    static Fraction fromWide(__int128 n, __int128 d);

    std::int64_t num = 0;
    std::int64_t den = 1;
};

// The length of a note value as a fraction of a whole note: 1/type, times
// (2^(dots+1) - 1) / 2^dots for 1..15 dots (other dot counts add nothing),
// times `times` over `tuplet` (a tuplet of 0 counts as 1, times 0 gives 0).
Fraction songsterrDurationFraction(int type, int dots, int tuplet, int times);

} // namespace zoza
