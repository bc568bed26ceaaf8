#pragma once

#include <nlohmann/json.hpp>

#include "encoder/message_members.hpp"

namespace tarnwick_tools {

/// The type's default values as JSON: a message is constructed in memory with the type's init
/// function (defaults on, everything else zero) and each member read through its offset.
/// wstring members are null (the encoder refuses them).
nlohmann::json default_values(const MessageMembers& members);

}  // namespace tarnwick_tools
