# Writes the source that defines tarnwick::VERSION and tarnwick::GIT_HASH.
# Inputs: SOURCE_DIR, OUTPUT, VERSION. Outside a git checkout the hash is "unknown".
# Only the source tree's own repository counts, not one that happens to enclose it.
execute_process(
  COMMAND git -C ${SOURCE_DIR} rev-parse --show-toplevel HEAD
  OUTPUT_VARIABLE git_output
  RESULT_VARIABLE git_result
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
set(git_hash "unknown")
if(git_result EQUAL 0)
  string(REPLACE "\n" ";" git_lines "${git_output}")
  list(LENGTH git_lines git_line_count)
  if(git_line_count EQUAL 2)
    list(GET git_lines 0 git_top)
    list(GET git_lines 1 git_head)
    file(REAL_PATH "${SOURCE_DIR}" source_real)
    file(REAL_PATH "${git_top}" top_real)
    if(source_real STREQUAL top_real)
      set(git_hash "${git_head}")
    endif()
  endif()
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
