# Compiles config/permissions.json into a C++ header holding its text (pivra::config::permissions_json).
#
#   pivra_generate_permissions(<permissions.json> <out_header>)
#
# The configure fails when the file is not JSON; the context reads the table from the text when the
# program starts (shell::GrantTable::from_json), and a test reads the same text. The configure runs
# again when the file changes.

include_guard(GLOBAL)

function(pivra_generate_permissions json_file out_header)
  get_filename_component(json_file "${json_file}" ABSOLUTE)
  file(READ "${json_file}" text)
  string(JSON ignored ERROR_VARIABLE parse_error TYPE "${text}")
  if(parse_error)
    message(FATAL_ERROR "${json_file} is not valid JSON: ${parse_error}")
  endif()
  if(text MATCHES "\\)PERMISSIONS\"")
    message(FATAL_ERROR "${json_file} must not contain the text )PERMISSIONS\"")
  endif()

  set(header "// Generated from ${json_file} by cmake/PivraPermissions.cmake. Do not edit.
#pragma once

#include <string_view>

namespace pivra::config {

inline constexpr std::string_view permissions_json = R\"PERMISSIONS(${text})PERMISSIONS\";

}  // namespace pivra::config
")
  set(old "")
  if(EXISTS "${out_header}")
    file(READ "${out_header}" old)
  endif()
  if(NOT old STREQUAL header)
    file(WRITE "${out_header}" "${header}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json_file}")
endfunction()
