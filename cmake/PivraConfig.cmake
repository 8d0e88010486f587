# Compiles config/app.json into a C++ header of constants (namespace pivra::config).
#
#   pivra_generate_config(<app.json> <out_header>)
#
# Reads the file at configure time and re-runs the configure when it changes. The configure fails
# when a value is missing or of the wrong type, when the version is not a semantic version, or
# when an icon the file names does not exist. Afterwards:
#   - target pivra_app_config (INTERFACE) puts the header's folder's parent on the include path,
#     so code includes it as <pivra/app_config.hpp> when <out_header> ends in pivra/app_config.hpp;
#   - PIVRA_CONFIG_WEB_DIST (parent scope) is the web build's output folder, absolute;
#   - global property PIVRA_WINDOW_ICON is the default window icon, absolute (pivra_add_assets
#     embeds it).
#
# Runnable without a project, for tests:
#   cmake -DCONFIG=<app.json> -DOUT=<header> -P cmake/PivraConfig.cmake

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/PivraSemver.cmake)

# C++ string literal of a JSON text value.
function(_pivra_cpp_string value out)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# Reads the value at <path...> of the JSON text in variable _pivra_json, checks its JSON type and
# sets <out> to it as a C++ literal (strings quoted, booleans true/false, numbers as written).
function(_pivra_json_literal out type)
  string(JSON actual ERROR_VARIABLE missing TYPE "${_pivra_json}" ${ARGN})
  string(REPLACE ";" "." where "${ARGN}")
  if(missing)
    message(FATAL_ERROR "${_pivra_json_file}: '${where}' is missing")
  endif()
  if(NOT actual STREQUAL type)
    message(FATAL_ERROR "${_pivra_json_file}: '${where}' must be ${type}, not ${actual}")
  endif()
  string(JSON value GET "${_pivra_json}" ${ARGN})
  if(type STREQUAL "STRING")
    _pivra_cpp_string("${value}" value)
  elseif(type STREQUAL "BOOLEAN")
    if(value)
      set(value true)
    else()
      set(value false)
    endif()
  elseif(type STREQUAL "NUMBER" AND NOT value MATCHES "^-?[0-9]+$")
    message(FATAL_ERROR "${_pivra_json_file}: '${where}' must be a whole number, not ${value}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Sets <out> to the C++ initializer of a JSON array of texts and <out>_SIZE to its length.
function(_pivra_json_string_array out)
  _pivra_json_literal(ignored ARRAY ${ARGN})
  string(JSON count LENGTH "${_pivra_json}" ${ARGN})
  set(items "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      _pivra_json_literal(item STRING ${ARGN} ${i})
      if(i GREATER 0)
        string(APPEND items ", ")
      endif()
      # Appended as text, not as a list: a value may hold a ";".
      string(APPEND items "${item}")
    endforeach()
  endif()
  set(${out} "{${items}}" PARENT_SCOPE)
  set(${out}_SIZE ${count} PARENT_SCOPE)
endfunction()

function(pivra_generate_config json_file out_header)
  get_filename_component(json_file "${json_file}" ABSOLUTE)
  get_filename_component(config_dir "${json_file}" DIRECTORY)
  if(NOT EXISTS "${json_file}")
    message(FATAL_ERROR "pivra_generate_config: ${json_file} does not exist")
  endif()
  file(READ "${json_file}" _pivra_json)
  set(_pivra_json_file "${json_file}")
  string(JSON ignored ERROR_VARIABLE parse_error TYPE "${_pivra_json}")
  if(parse_error)
    message(FATAL_ERROR "${json_file} is not valid JSON: ${parse_error}")
  endif()

  _pivra_json_literal(product_name STRING productName)
  _pivra_json_literal(package_name STRING packageName)
  _pivra_json_literal(identifier STRING identifier)
  _pivra_json_literal(version STRING version)
  string(JSON version_text GET "${_pivra_json}" version)
  pivra_semver_error("${version_text}" reason)
  if(reason)
    message(FATAL_ERROR
      "${json_file}: the version '${version_text}' is not a semantic version: ${reason}")
  endif()
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" ignored "${version_text}")
  set(version_major ${CMAKE_MATCH_1})
  set(version_minor ${CMAKE_MATCH_2})
  set(version_patch ${CMAKE_MATCH_3})

  _pivra_json_literal(dev_url STRING build devUrl)
  string(JSON web_dist GET "${_pivra_json}" build webDist)
  get_filename_component(web_dist "${web_dist}" ABSOLUTE BASE_DIR "${config_dir}")

  string(JSON window_count ERROR_VARIABLE ignored LENGTH "${_pivra_json}" windows)
  string(JSON window_label ERROR_VARIABLE ignored GET "${_pivra_json}" windows 0 label)
  if(NOT window_count EQUAL 1 OR NOT window_label STREQUAL "main")
    message(FATAL_ERROR "${json_file}: 'windows' must hold exactly one window, labelled \"main\"")
  endif()
  set(window_fields
    label:STRING create:BOOLEAN url:STRING title:STRING width:NUMBER height:NUMBER
    transparent:BOOLEAN visible:BOOLEAN decorations:BOOLEAN alwaysOnTop:BOOLEAN
    skipTaskbar:BOOLEAN shadow:BOOLEAN userAgent:STRING)
  set(window_members "")
  set(window_values "")
  foreach(field IN LISTS window_fields)
    string(REPLACE ":" ";" field "${field}")
    list(GET field 0 key)
    list(GET field 1 type)
    _pivra_json_literal(value ${type} windows 0 ${key})
    # alwaysOnTop -> always_on_top
    string(REGEX REPLACE "([A-Z])" "_\\1" member "${key}")
    string(TOLOWER "${member}" member)
    if(type STREQUAL "STRING")
      set(cpp_type "std::string_view")
    elseif(type STREQUAL "BOOLEAN")
      set(cpp_type "bool")
    else()
      set(cpp_type "int")
    endif()
    string(APPEND window_members "    ${cpp_type} ${member};\n")
    string(APPEND window_values "    .${member} = ${value},\n")
  endforeach()

  _pivra_json_string_array(schemes services deep-link desktop schemes)
  _pivra_json_string_array(endpoints services updater endpoints)
  if(PIVRA_UPDATE_FEED)
    if(NOT PIVRA_UPDATE_FEED MATCHES "^https?://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?/")
      message(FATAL_ERROR "PIVRA_UPDATE_FEED must be an http(s) address on a loopback host, not '${PIVRA_UPDATE_FEED}'")
    endif()
    _pivra_cpp_string("${PIVRA_UPDATE_FEED}" feed)
    set(endpoints "{${feed}}")
    set(endpoints_SIZE 1)
  endif()
  _pivra_json_literal(pubkey STRING services updater pubkey)

  _pivra_json_literal(ignored ARRAY bundle icons)
  string(JSON icon_count LENGTH "${_pivra_json}" bundle icons)
  set(icons "")
  if(icon_count GREATER 0)
    math(EXPR last "${icon_count} - 1")
    foreach(i RANGE ${last})
      string(JSON icon GET "${_pivra_json}" bundle icons ${i})
      list(APPEND icons "${icon}")
    endforeach()
  endif()
  _pivra_json_literal(ignored STRING bundle windowIcon)
  string(JSON window_icon GET "${_pivra_json}" bundle windowIcon)
  list(APPEND icons "${window_icon}")
  set(icon_paths "")
  foreach(icon IN LISTS icons)
    get_filename_component(icon "${icon}" ABSOLUTE BASE_DIR "${config_dir}")
    if(NOT EXISTS "${icon}")
      message(FATAL_ERROR "${json_file}: the icon ${icon} does not exist")
    endif()
    list(APPEND icon_paths "${icon}")
  endforeach()
  get_filename_component(window_icon "${window_icon}" ABSOLUTE BASE_DIR "${config_dir}")

  set(header "// Generated from ${json_file} by cmake/PivraConfig.cmake. Do not edit.
#pragma once

#include <array>
#include <string_view>

namespace pivra::config {

inline constexpr std::string_view product_name = ${product_name};
inline constexpr std::string_view package_name = ${package_name};
inline constexpr std::string_view version = ${version};
inline constexpr int version_major = ${version_major};
inline constexpr int version_minor = ${version_minor};
inline constexpr int version_patch = ${version_patch};
inline constexpr std::string_view identifier = ${identifier};

// Address of the web interface's development server; release builds never contact it.
inline constexpr std::string_view dev_url = ${dev_url};

struct WindowConfig {
${window_members}};

// The one window the application creates. Settings not listed keep the shell's defaults.
inline constexpr WindowConfig main_window{
${window_values}};

inline constexpr std::array<std::string_view, ${schemes_SIZE}> deep_link_schemes{${schemes}};

// \"{{target}}\", \"{{arch}}\" and \"{{current_version}}\" are filled in before each check.
inline constexpr std::array<std::string_view, ${endpoints_SIZE}> updater_endpoints{${endpoints}};

// Base64 of the minisign public-key file that update signatures must verify against.
inline constexpr std::string_view updater_pubkey = ${pubkey};

}  // namespace pivra::config
")

  # Rewrite only on change, so a re-configure does not rebuild everything that includes it.
  set(old "")
  if(EXISTS "${out_header}")
    file(READ "${out_header}" old)
  endif()
  if(NOT old STREQUAL header)
    file(WRITE "${out_header}" "${header}")
  endif()

  set(PIVRA_CONFIG_WEB_DIST "${web_dist}" PARENT_SCOPE)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(GLOBAL PROPERTY PIVRA_WINDOW_ICON "${window_icon}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json_file}" ${icon_paths})
    get_filename_component(header_dir "${out_header}" DIRECTORY)
    get_filename_component(include_dir "${header_dir}" DIRECTORY)
    if(NOT TARGET pivra_app_config)
      add_library(pivra_app_config INTERFACE)
    endif()
    target_include_directories(pivra_app_config INTERFACE "${include_dir}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  pivra_generate_config("${CONFIG}" "${OUT}")
endif()
