# Generates the config header from tests/config/fixtures/good.json in script mode and compiles a
# translation unit that checks its values, so quoting mistakes show up as test failures.
#   cmake -DPIVRA_ROOT=<repo> -DWORK=<dir> -DCXX=<compiler> -P check-generated-header.cmake

set(header "${WORK}/pivra/app_config.hpp")
file(REMOVE "${header}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DCONFIG=${PIVRA_ROOT}/tests/config/fixtures/good.json"
          "-DOUT=${header}" -P "${PIVRA_ROOT}/cmake/PivraConfig.cmake"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "generating the header from good.json failed")
endif()

file(WRITE "${WORK}/check.cpp" [=[
#include <pivra/app_config.hpp>

using namespace pivra::config;
using namespace std::string_view_literals;

static_assert(version == "1.0.0-rc.1+build.5");
static_assert(version_major == 1 && version_minor == 0 && version_patch == 0);
static_assert(main_window.title == R"(Pivra "quoted" \ ; title)");
static_assert(main_window.width == 800 && main_window.height == 600);
static_assert(main_window.create && main_window.always_on_top && main_window.skip_taskbar);
static_assert(!main_window.visible && !main_window.decorations && !main_window.shadow);
static_assert(deep_link_schemes == std::array{"pivra"sv, "pivra-dev"sv});
static_assert(updater_endpoints == std::array{"https://localhost/a;b"sv, "https://localhost/c"sv});
static_assert(updater_pubkey.empty());
]=])
execute_process(
  COMMAND "${CXX}" -std=c++20 -Wall -Wextra -Werror -fsyntax-only "-I${WORK}" "${WORK}/check.cpp"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the header generated from good.json does not hold its values")
endif()
