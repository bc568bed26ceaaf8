# One place for what every test executable that meets ROS 2 needs from CTest.

# tarnwick_add_test(<test name> <target> [DOMAIN <id>] [TIMEOUT <s>] [LOCKS <lock>...]
#                   [FIXTURES <fixture>...] [AMENT_PREFIXES <prefix>...])
# Registers <target> as <test name> with the message packages' AMENT_PREFIX_PATH (extra prefixes
# first), its own DDS domain id, and the warnings of every target. LOCKS names CTest resource
# locks (tests that serve the rule engine's fixed port hold "port_22524").
function(tarnwick_add_test test_name target)
  cmake_parse_arguments(ARG "" "DOMAIN;TIMEOUT" "LOCKS;FIXTURES;AMENT_PREFIXES" ${ARGN})
  tarnwick_set_warnings(${target})
  if(TARGET ros_interfaces)
    add_dependencies(${target} ros_interfaces)
  endif()
  add_test(NAME ${test_name} COMMAND ${target})
  string(REPLACE ";" ":" ament_path "${ARG_AMENT_PREFIXES};${TARNWICK_ROS_AMENT_PREFIX_PATH}")
  string(REGEX REPLACE "^:" "" ament_path "${ament_path}")
  set(environment "AMENT_PREFIX_PATH=${ament_path}")
  if(ARG_DOMAIN)
    list(APPEND environment "ROS_DOMAIN_ID=${ARG_DOMAIN}")
  endif()
  if(TARNWICK_SANITIZE)
    # libfastrtps 2.9 deletes its statistics endpoints as another type than it allocated.
    list(APPEND environment "ASAN_OPTIONS=new_delete_type_mismatch=0")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 240)
  endif()
  set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LOCKS)
    set_tests_properties(${test_name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
  if(ARG_FIXTURES)
    set_tests_properties(${test_name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
endfunction()
