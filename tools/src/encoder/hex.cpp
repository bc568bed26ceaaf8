/*
 * Converts between hex text and bytes: two digits per byte, high nibble first, either case
 * accepted on input and lowercase produced on output.
 */
#include "tarnwick_tools/hex.hpp"

#include <cctype>
#include <stdexcept>

namespace tarnwick_tools {

namespace {

int digit_value(char digit) {
  const auto c = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(digit)));
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  // -1 marks a non-hex character so the caller can report the pair.
  return -1;
}

}  // namespace

std::vector<uint8_t> bytes_from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) {
    throw std::invalid_argument("--raw-hex needs an even number of hex digits, got " +
                                std::to_string(hex.size()));
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit_value(hex[i]);
    const int low = digit_value(hex[i + 1]);
    if (high < 0 || low < 0) {
      throw std::invalid_argument("--raw-hex: '" + hex.substr(i, 2) + "' at offset " +
                                  std::to_string(i) + " is not a hex byte");
    }
    // E.g. "1F": 1 * 16 + 15 gives 31.
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

std::string hex_from_bytes(const std::vector<uint8_t>& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const uint8_t byte : bytes) {
    // E.g. byte 171: 171 >> 4 is 10 for 'a' and 171 & 0x0f is 11 for 'b', giving "ab".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}

}  // namespace tarnwick_tools
