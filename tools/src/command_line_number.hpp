#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

namespace tarnwick_tools {

/// The value of `option` as a finite number of at least 0. Throws std::invalid_argument naming
/// the option.
inline double non_negative_number(const std::string& option, const std::string& text) {
  try {
    size_t used = 0;
    const double value = std::stod(text, &used);
    if (used == text.size() && std::isfinite(value) && value >= 0) {
      return value;
    }
  } catch (const std::exception&) {
  }
  throw std::invalid_argument(option + " needs a non-negative number, got '" + text + "'");
}

}  // namespace tarnwick_tools
