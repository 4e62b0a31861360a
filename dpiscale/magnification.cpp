#include "magnification.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kMagstepFactor = 1.2;
// The natural logarithm of 1.2, kept as a constant so that every build
// divides by the same value.
constexpr double kLogMagstepFactor = 0.1823215567939546;

// Whether truncating `value` toward zero gives an int.
bool truncates_to_int(double value) {
  return value > -2147483649.0 && value < 2147483648.0;  // false for NaN
}

}  // namespace

float parse_size(const char* text) { return static_cast<float>(std::strtod(text, nullptr)); }

std::optional<ScaleResult> scale(float size, const ScaleSettings& settings) {
  if (!settings.reverse_mode) {
    double resolution =
        std::pow(kMagstepFactor, static_cast<double>(size)) * settings.base_resolution + 0.5;
    if (!truncates_to_int(resolution))
      return std::nullopt;
    return ScaleResult{false, static_cast<int>(resolution), 0.0f};
  }

  // Logarithms in double precision: std::log of a float would round.
  double magstep = (std::log(static_cast<double>(size)) -
                    std::log(static_cast<double>(settings.base_resolution))) /
                   kLogMagstepFactor;
  if (!std::isfinite(magstep))
    return std::nullopt;
  double tenths = magstep >= 0 ? std::floor(10 * magstep + 0.5) / 10
                               : -std::floor(0.5 - 10 * magstep) / 10;
  // The tenths digit is judged in single precision, as the value is kept.
  float rounded = static_cast<float>(tenths);
  int in_tenths = static_cast<int>(rounded * 10.0f);
  if (in_tenths % 10 == 0)
    return ScaleResult{false, static_cast<int>(rounded), 0.0f};
  return ScaleResult{true, 0, rounded};
}

void write_result(std::FILE* out, const ScaleResult& result, char separator) {
  if (result.has_tenths)
    std::fprintf(out, "%f%c", static_cast<double>(result.magstep), separator);
  else
    std::fprintf(out, "%d%c", result.whole, separator);
}
