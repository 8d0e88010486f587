# Compiles a web build's output folder into a static library: the embedded asset table behind
# pivra::embedded_assets() and the default window icon behind pivra::default_icon_png()
# (src/assets/embedded_assets.hpp).
#
#   pivra_add_assets(TARGET <name> DIST <folder> [ICON <png>])
#
# ICON defaults to the window icon that pivra_generate_config() found in config/app.json.
# The configure fails when <folder>/index.html or the icon does not exist. The table is
# regenerated when a file in <folder> changes, appears or disappears; everything generated lives
# in the build tree (<binary dir>/<name>.generated/).
#
# Needs node, gperf and libbrotlidec (cmake/PivraPackages.cmake finds them). Enables the ASM
# language (the blob is pulled in by .incbin).

include_guard(GLOBAL)

enable_language(ASM)
include(${CMAKE_CURRENT_LIST_DIR}/PivraPackages.cmake)

set(_PIVRA_ASSETS_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")
cmake_path(NORMAL_PATH _PIVRA_ASSETS_ROOT)

function(pivra_add_assets)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;DIST;ICON" "")
  if(NOT ARG_TARGET OR NOT ARG_DIST)
    message(FATAL_ERROR "pivra_add_assets: TARGET and DIST are required")
  endif()
  get_filename_component(dist "${ARG_DIST}" ABSOLUTE)
  if(NOT EXISTS "${dist}/index.html")
    message(FATAL_ERROR
      "pivra_add_assets(${ARG_TARGET}): ${dist}/index.html does not exist. "
      "Build the web interface first (npm run build in web/, or make).")
  endif()

  set(icon "${ARG_ICON}")
  if(NOT icon)
    get_property(icon GLOBAL PROPERTY PIVRA_WINDOW_ICON)
  endif()
  if(NOT icon)
    message(FATAL_ERROR
      "pivra_add_assets(${ARG_TARGET}): no ICON given, and pivra_generate_config() has not run")
  endif()
  get_filename_component(icon "${icon}" ABSOLUTE)
  if(NOT EXISTS "${icon}")
    message(FATAL_ERROR "pivra_add_assets(${ARG_TARGET}): the icon ${icon} does not exist")
  endif()

  set(out "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.generated")
  set(generator "${_PIVRA_ASSETS_ROOT}/tools/gen-assets.mjs")

  # CONFIGURE_DEPENDS re-runs the glob at every build, so a file that the web build adds or removes
  # (a new hashed name) re-configures; the re-configure rewrites the file list below, which re-runs
  # the generator even when only a removal happened. Changed contents are caught by DEPENDS.
  file(GLOB_RECURSE dist_files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dist}/*")
  list(SORT dist_files)
  string(REPLACE ";" "\n" listing "${dist_files}")
  set(manifest "${out}/dist-files.txt")
  set(old_listing "")
  if(EXISTS "${manifest}")
    file(READ "${manifest}" old_listing)
  endif()
  if(NOT old_listing STREQUAL listing)
    file(WRITE "${manifest}" "${listing}")
  endif()
  # A missing icon then fails the configure with the message above, not the build with a bare
  # "no rule to make target".
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${icon}")

  add_custom_command(
    OUTPUT "${out}/asset_blob.bin" "${out}/asset_blob.S" "${out}/asset_table.gperf"
           "${out}/asset_table.hpp"
    COMMAND "${PIVRA_NODE}" "${generator}" --dist "${dist}" --out "${out}" --icon "${icon}"
            --symbol "${ARG_TARGET}"
    DEPENDS ${dist_files} "${manifest}" "${generator}" "${icon}"
    COMMENT "Compressing the web assets of ${dist}"
    VERBATIM)
  add_custom_command(
    OUTPUT "${out}/asset_lookup.inc"
    COMMAND "${PIVRA_GPERF}" "--output-file=${out}/asset_lookup.inc" "${out}/asset_table.gperf"
    DEPENDS "${out}/asset_table.gperf"
    COMMENT "Generating the asset lookup of ${ARG_TARGET}"
    VERBATIM)

  add_library(${ARG_TARGET} STATIC
    "${_PIVRA_ASSETS_ROOT}/src/assets/embedded_assets.cpp"
    "${out}/asset_blob.S"
    "${out}/asset_table.hpp"
    "${out}/asset_lookup.inc")
  # The .S file is rewritten whenever the blob is, so the assembler re-reads the .incbin files.
  set_source_files_properties("${out}/asset_blob.S" PROPERTIES
    OBJECT_DEPENDS "${out}/asset_blob.bin;${icon}")
  target_compile_features(${ARG_TARGET} PUBLIC cxx_std_20)
  target_include_directories(${ARG_TARGET}
    PUBLIC "${_PIVRA_ASSETS_ROOT}/src"
    PRIVATE "${out}")
  target_link_libraries(${ARG_TARGET} PRIVATE PkgConfig::BROTLIDEC)
  set_target_properties(${ARG_TARGET} PROPERTIES PIVRA_GENERATED_DIR "${out}")
endfunction()
