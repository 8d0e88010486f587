# Tests of the configuration, the asset table and the asset protocol. include() it from the
# top-level CMakeLists.txt after enable_testing(), include(cmake/PivraConfig.cmake),
# include(cmake/PivraAssets.cmake) and pivra_generate_config(...).
#
# Targets: pivra_fixture_assets (asset library built from tests/fixtures/dist),
#          asset_protocol_test, embedded_assets_test, app_config_test.
# CTest:   the GoogleTest cases of those three, and config.* (the version check and the header).

find_package(GTest REQUIRED)
include(GoogleTest)
pkg_check_modules(PIVRA_SODIUM REQUIRED IMPORTED_TARGET libsodium)

set(_pivra_tests "${CMAKE_CURRENT_LIST_DIR}")
cmake_path(GET _pivra_tests PARENT_PATH _pivra_root)

add_executable(asset_protocol_test
  "${_pivra_tests}/shell/asset_protocol_test.cpp"
  "${_pivra_root}/src/shell/asset_protocol.cpp")
target_include_directories(asset_protocol_test PRIVATE "${_pivra_root}/src")
target_compile_features(asset_protocol_test PRIVATE cxx_std_20)
target_link_libraries(asset_protocol_test PRIVATE GTest::gtest_main)
gtest_discover_tests(asset_protocol_test DISCOVERY_MODE PRE_TEST)

pivra_add_assets(TARGET pivra_fixture_assets
  DIST "${_pivra_tests}/fixtures/dist"
  ICON "${_pivra_root}/config/icons/icon.png")
add_executable(embedded_assets_test
  "${_pivra_tests}/context/embedded_assets_test.cpp"
  "${_pivra_root}/src/shell/asset_protocol.cpp")
target_include_directories(embedded_assets_test PRIVATE
  "$<TARGET_PROPERTY:pivra_fixture_assets,PIVRA_GENERATED_DIR>")
target_compile_definitions(embedded_assets_test PRIVATE
  "PIVRA_FIXTURE_DIST=\"${_pivra_tests}/fixtures/dist\""
  "PIVRA_FIXTURE_ICON=\"${_pivra_root}/config/icons/icon.png\"")
target_link_libraries(embedded_assets_test PRIVATE pivra_fixture_assets GTest::gtest_main)
gtest_discover_tests(embedded_assets_test DISCOVERY_MODE PRE_TEST)

add_executable(app_config_test "${_pivra_tests}/config/app_config_test.cpp")
target_compile_features(app_config_test PRIVATE cxx_std_20)
target_link_libraries(app_config_test PRIVATE pivra_app_config PkgConfig::PIVRA_SODIUM GTest::gtest_main)
gtest_discover_tests(app_config_test DISCOVERY_MODE PRE_TEST)

# The version check, run the way the configure runs it.
set(_pivra_good_versions 0.2.40 1.0.0-rc.1+build.5 1.0.0-0A.is.legal 1.0.0+001 1.0.0-x-y.7.z.92)
set(_pivra_bad_versions 0.2 v0.2.40 0.2.40- 1.0.0+ 01.2.3 1.0.0-01 1.0.0-a..b 1.0.0-rc.1+b+c 1.0)
foreach(version IN LISTS _pivra_good_versions _pivra_bad_versions)
  add_test(NAME "config.semver.${version}"
    COMMAND "${CMAKE_COMMAND}" "-DVERSION=${version}" -P "${_pivra_root}/cmake/PivraSemver.cmake")
  if(version IN_LIST _pivra_bad_versions)
    set_tests_properties("config.semver.${version}" PROPERTIES WILL_FAIL TRUE)
  endif()
endforeach()

add_test(NAME config.rejects_bad_version
  COMMAND "${CMAKE_COMMAND}" "-DCONFIG=${_pivra_tests}/config/fixtures/bad-version.json"
          "-DOUT=${CMAKE_CURRENT_BINARY_DIR}/config-test/bad/pivra/app_config.hpp"
          -P "${_pivra_root}/cmake/PivraConfig.cmake")
set_tests_properties(config.rejects_bad_version PROPERTIES
  PASS_REGULAR_EXPRESSION "'v0\\.2\\.40'[ \n]+is[ \n]+not[ \n]+a[ \n]+semantic[ \n]+version")

add_test(NAME config.generates_header
  COMMAND "${CMAKE_COMMAND}" "-DPIVRA_ROOT=${_pivra_root}"
          "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/config-test/good" "-DCXX=${CMAKE_CXX_COMPILER}"
          -P "${_pivra_tests}/config/check-generated-header.cmake")
