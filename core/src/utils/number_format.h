// Locale-free number texts of the markup writers (XML, HTML, hOCR and the tag
// writer). Every form writes NaN as "NaN" and infinities as "inf" / "-inf".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vostrel {

// Fixed point with exactly three decimals, rounded from the exact double with
// ties to even; a negative value that shows as zero keeps its sign ("-0.000").
void append_fixed3(std::string& out, double v);
std::string format_fixed3(double v);

// The room put_fixed3 may write.
inline constexpr size_t kFixed3Room = 24;
// Writes the same text at `out`, which has kFixed3Room bytes free, and gives
// its end, for a finite v with |v| < 2^53 (any page geometry); gives nullptr
// and writes nothing otherwise. Lets a writer put many numbers in one buffer.
char* put_fixed3(char* out, double v);

// The shortest decimal that reads back as `v`, in fixed notation (never an
// exponent); whole values have no fractional part: 12.0 gives "12".
void append_shortest_fixed(std::string& out, double v);
std::string format_shortest_fixed(double v);

// As format_shortest_fixed, with ".0" after a whole finite value: "3.0".
std::string format_shortest_real(double v);

// Truncation toward zero into the signed 32-bit range: NaN gives 0, values
// beyond the range give its limits.
int32_t trunc_to_i32(double v);

}  // namespace vostrel
