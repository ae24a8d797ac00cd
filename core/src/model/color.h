// Color: a colour value as the interpreter sets it and the devices store it.
#pragma once

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "model/pdf_object.h"

namespace vostrel {

class Color {
 public:
  struct Gray {
    double v = 0;
    bool operator==(const Gray&) const = default;
  };
  struct Rgb {
    double r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
  };
  struct Cmyk {
    double c = 0, m = 0, y = 0, k = 0;
    bool operator==(const Cmyk&) const = default;
  };
  struct PatternColored {
    std::string name;
    bool operator==(const PatternColored&) const = default;
  };
  struct PatternUncolored {
    Box<Color> base;
    std::string name;
    bool operator==(const PatternUncolored& o) const { return *base == *o.base && name == o.name; }
  };
  using Value = std::variant<Gray, Rgb, Cmyk, PatternColored, PatternUncolored>;

  Color() : value_(Gray{0.0}) {}
  Color(Value v) : value_(std::move(v)) {}
  Color(const Color&) = default;
  Color(Color&&) noexcept = default;
  Color& operator=(const Color&) = default;
  Color& operator=(Color&&) noexcept = default;
  // Nested uncoloured patterns are released without recursion.
  ~Color();

  static Color gray(double v) { return Color(Gray{v}); }
  static Color rgb(double r, double g, double b) { return Color(Rgb{r, g, b}); }
  static Color cmyk(double c, double m, double y, double k) { return Color(Cmyk{c, m, y, k}); }
  static Color pattern_colored(std::string name) { return Color(PatternColored{std::move(name)}); }
  static Color pattern_uncolored(Color base, std::string name) {
    return Color(PatternUncolored{Box<Color>(std::move(base)), std::move(name)});
  }

  const Value& value() const { return value_; }
  Value& value() { return value_; }

  // The components; a coloured pattern has none, an uncoloured one those of
  // its base colour (followed down through nested patterns).
  std::vector<double> to_vec() const;

  bool operator==(const Color& o) const { return value_ == o.value_; }

 private:
  Value value_;
};

}  // namespace vostrel
