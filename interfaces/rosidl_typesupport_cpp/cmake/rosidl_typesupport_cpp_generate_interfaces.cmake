# Builds lib<package>__rosidl_typesupport_cpp for the interfaces of the calling package. Runs as
# an extension of rosidl_generate_interfaces(), after the C++ introspection generator.

if(NOT TARGET ${rosidl_generate_interfaces_TARGET}__rosidl_typesupport_introspection_cpp)
  message(FATAL_ERROR
    "The 'rosidl_typesupport_introspection_cpp' extension must be executed before the "
    "'rosidl_typesupport_cpp' extension.")
endif()

find_package(rosidl_runtime_c REQUIRED)
find_package(rosidl_typesupport_interface REQUIRED)

set(_target_suffix "__rosidl_typesupport_cpp")
set(_output_path "${CMAKE_CURRENT_BINARY_DIR}/rosidl_typesupport_cpp/${PROJECT_NAME}")
set(_generated_sources "")
foreach(_abs_idl_file ${rosidl_generate_interfaces_ABS_IDL_FILES})
  get_filename_component(_folder "${_abs_idl_file}" DIRECTORY)
  get_filename_component(_folder "${_folder}" NAME)
  get_filename_component(_idl_name "${_abs_idl_file}" NAME_WE)
  # A service's request and response are messages and get handles; actions get none here.
  if(_folder STREQUAL "msg")
    set(_types "${_idl_name}")
  elseif(_folder STREQUAL "srv")
    set(_types "${_idl_name}_Request" "${_idl_name}_Response")
  else()
    continue()
  endif()
  string_camel_case_to_lower_case_underscore("${_idl_name}" _ts_cpp_header)
  set(_ts_cpp_package "${PROJECT_NAME}")
  set(_ts_cpp_folder "${_folder}")
  foreach(_ts_cpp_type IN LISTS _types)
    string_camel_case_to_lower_case_underscore("${_ts_cpp_type}" _source_name)
    set(_source "${_output_path}/${_folder}/${_source_name}__type_support.cpp")
    configure_file("${rosidl_typesupport_cpp_TEMPLATE}" "${_source}" @ONLY)
    list(APPEND _generated_sources "${_source}")
  endforeach()
endforeach()
unset(_ts_cpp_type)
unset(_ts_cpp_header)
unset(_ts_cpp_package)
unset(_ts_cpp_folder)

set(_library ${rosidl_generate_interfaces_TARGET}${_target_suffix})
if(NOT _generated_sources)
  # Nothing of this flavour to build (a package of actions only, say); the file still compiles.
  set(_generated_sources "${_output_path}/no_messages.cpp")
  file(CONFIGURE OUTPUT "${_generated_sources}" CONTENT "// This package defines no messages.\n")
endif()
add_library(${_library} SHARED ${_generated_sources})
add_library(${PROJECT_NAME}::${_library} ALIAS ${_library})
if(rosidl_generate_interfaces_LIBRARY_NAME)
  set_target_properties(${_library}
    PROPERTIES OUTPUT_NAME "${rosidl_generate_interfaces_LIBRARY_NAME}${_target_suffix}")
endif()
set_target_properties(${_library} PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON)
if(CMAKE_COMPILER_IS_GNUCXX OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(${_library} PRIVATE -Wall -Wextra -Wpedantic)
endif()
target_include_directories(${_library} PRIVATE ${rosidl_typesupport_cpp_INCLUDE_DIRS})
target_link_libraries(${_library} PUBLIC
  ${rosidl_generate_interfaces_TARGET}__rosidl_generator_cpp
  ${rosidl_generate_interfaces_TARGET}__rosidl_typesupport_introspection_cpp
  rosidl_runtime_c::rosidl_runtime_c
  rosidl_typesupport_interface::rosidl_typesupport_interface)
add_dependencies(${rosidl_generate_interfaces_TARGET} ${_library})

# The libraries are loaded by absolute path (dlopen), without LD_LIBRARY_PATH: each finds its
# siblings next to itself and its dependencies' libraries where they were linked from.
foreach(_suffix __rosidl_generator_c __rosidl_typesupport_introspection_c
    __rosidl_typesupport_introspection_cpp ${_target_suffix})
  if(TARGET ${rosidl_generate_interfaces_TARGET}${_suffix})
    set_property(TARGET ${rosidl_generate_interfaces_TARGET}${_suffix}
      APPEND PROPERTY INSTALL_RPATH "$ORIGIN")
    set_property(TARGET ${rosidl_generate_interfaces_TARGET}${_suffix}
      PROPERTY INSTALL_RPATH_USE_LINK_PATH TRUE)
  endif()
endforeach()

# Packages may build their generated code in unity batches (CMAKE_UNITY_BUILD): this library's
# names carry the type, so its sources can share a unit. The C++ introspection sources cannot:
# each specialises a template that an earlier source of the same unit may have instantiated.
set_property(TARGET ${rosidl_generate_interfaces_TARGET}__rosidl_typesupport_introspection_cpp
  PROPERTY UNITY_BUILD OFF)

if(NOT rosidl_generate_interfaces_SKIP_INSTALL)
  install(
    TARGETS ${_library}
    EXPORT ${_library}
    ARCHIVE DESTINATION lib
    LIBRARY DESTINATION lib
    RUNTIME DESTINATION bin)
  rosidl_export_typesupport_targets(${_target_suffix} ${_library})
  ament_export_targets(${_library})
endif()
