// Lenient coercions of PDF objects to numbers, colours, rectangles and
// matrices: each gives the value or nullopt, never an error. References are
// never followed and count as nullopt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/pdf_object.h"
#include "utils/matrix.h"

namespace vostrel {

// Int objects only.
std::optional<int64_t> safe_int(const PDFObject& obj);
// Int, Real, or a String holding a decimal number (see parse_decimal_real).
std::optional<double> safe_float(const PDFObject& obj);

std::optional<std::array<double, 3>> safe_float_triple(const PDFObject& a, const PDFObject& b,
                                                       const PDFObject& c);
std::optional<std::array<double, 4>> safe_float_quadruple(const PDFObject& a,
                                                          const PDFObject& b,
                                                          const PDFObject& c,
                                                          const PDFObject& d);

// No range checks: values are returned as found.
std::optional<std::array<double, 3>> safe_rgb(const PDFObject& r, const PDFObject& g,
                                              const PDFObject& b);
std::optional<std::array<double, 4>> safe_cmyk(const PDFObject& c, const PDFObject& m,
                                               const PDFObject& y, const PDFObject& k);
// Not normalised.
std::optional<Rect> safe_rect(const PDFObject& x0, const PDFObject& y0, const PDFObject& x1,
                              const PDFObject& y1);
// The first four elements of an array of at least four.
std::optional<Rect> safe_rect_list(const PDFObject& obj);
std::optional<Matrix> safe_matrix(const PDFObject& a, const PDFObject& b, const PDFObject& c,
                                  const PDFObject& d, const PDFObject& e, const PDFObject& f);

// A whole text as a decimal number: optional sign, digits with an optional
// point (digits on at least one side), optional exponent; or "inf",
// "infinity", "nan" in any case with an optional sign. No white space.
// Infinite results give nullopt; "nan" gives NaN. Locale-free.
std::optional<double> parse_decimal_real(std::string_view text);

}  // namespace vostrel
