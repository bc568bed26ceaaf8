# Writes the source that defines tarnwick::VERSION and tarnwick::GIT_HASH.
# Inputs: SOURCE_DIR, OUTPUT, VERSION. Outside a git checkout the hash is "unknown".
execute_process(
  COMMAND git -C ${SOURCE_DIR} rev-parse HEAD
  OUTPUT_VARIABLE git_hash
  RESULT_VARIABLE git_result
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT git_result EQUAL 0 OR git_hash STREQUAL "")
  set(git_hash "unknown")
endif()

set(text "// Generated at build time; do not edit.\n#include \"tarnwick/build_info.hpp\"\n\n")
string(APPEND text "namespace tarnwick {\n\n")
string(APPEND text "const char VERSION[] = \"${VERSION}\";\n")
string(APPEND text "const char GIT_HASH[] = \"${git_hash}\";\n\n")
string(APPEND text "}  // namespace tarnwick\n")

set(existing "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} existing)
endif()
if(NOT existing STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
