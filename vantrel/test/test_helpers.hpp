#pragma once

// Small helpers shared by the node library's tests.

#include <dlfcn.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace vantrel_test {

/// The message of the std::runtime_error `action` throws, or "(no error)".
inline std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}

/// True while the shared library at `path` is loaded in this process.
inline bool is_loaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) {
    dlclose(handle);
  }
  return handle != nullptr;
}

}  // namespace vantrel_test
