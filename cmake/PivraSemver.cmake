# Semantic-version check (semver 2.0: MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]).
#
# Used by PivraConfig.cmake, and runnable on its own:
#   cmake -DVERSION=1.0.0-rc.1 -P cmake/PivraSemver.cmake      (exit 0 when valid)

include_guard(GLOBAL)

# Sets <out_error> to "" when <version> is a semantic version, else to the reason it is not.
function(pivra_semver_error version out_error)
  set(reason "")
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)(-([0-9A-Za-z.-]+))?(\\+([0-9A-Za-z.-]+))?$")
    set(reason "it is not of the form MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]")
  else()
    set(core "${CMAKE_MATCH_1};${CMAKE_MATCH_2};${CMAKE_MATCH_3}")
    set(pre "${CMAKE_MATCH_5}")
    set(build "${CMAKE_MATCH_7}")
    foreach(number IN LISTS core)
      if(number MATCHES "^0[0-9]")
        set(reason "a version number has a leading zero")
      endif()
    endforeach()
    foreach(part pre build)
      if(${part} MATCHES "^\\.|\\.\\.|\\.$")
        set(reason "an identifier after '-' or '+' is empty")
      endif()
    endforeach()
    # Numeric pre-release identifiers compare as numbers, so a leading zero would be ambiguous;
    # build identifiers carry no order and may have one.
    string(REPLACE "." ";" pre_identifiers "${pre}")
    foreach(identifier IN LISTS pre_identifiers)
      if(identifier MATCHES "^0[0-9]+$")
        set(reason "the numeric pre-release identifier '${identifier}' has a leading zero")
      endif()
    endforeach()
  endif()
  set(${out_error} "${reason}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  pivra_semver_error("${VERSION}" reason)
  if(reason)
    message(FATAL_ERROR "'${VERSION}' is not a semantic version: ${reason}")
  endif()
endif()
