#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick_tools {

/// Bytes of a hex text ("0001000006000000..."; upper or lower case, no separators). Throws
/// std::invalid_argument for an odd length or a non-hex character.
std::vector<uint8_t> bytes_from_hex(const std::string& hex);

std::string hex_from_bytes(const std::vector<uint8_t>& bytes);

}  // namespace tarnwick_tools
