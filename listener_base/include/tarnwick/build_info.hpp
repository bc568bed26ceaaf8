#pragma once

namespace tarnwick {

/// Project version text (may be empty), filled in at build time.
extern const char VERSION[];
/// Commit the library was built from ("unknown" outside a git checkout).
extern const char GIT_HASH[];

}  // namespace tarnwick
