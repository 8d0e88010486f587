# Tests of the grant table and the shell's services. The unit tests need nothing; the X11 tests
# run under the test display (DISPLAY) and skip themselves without one.

pkg_check_modules(PIVRA_XTEST REQUIRED IMPORTED_TARGET xtst x11 x11-xcb xcb)

add_executable(services_tests
  shell/access_test.cpp
  shell/services/fs_test.cpp
  shell/services/autostart_test.cpp
  shell/services/opener_test.cpp
  lib/desktop_commands_test.cpp)
target_include_directories(services_tests PRIVATE ${CMAKE_BINARY_DIR}/generated ${CMAKE_CURRENT_SOURCE_DIR}/lib)
target_link_libraries(services_tests PRIVATE pivra_shell pivra_commands PkgConfig::GTK GTest::gtest_main)
target_compile_options(services_tests PRIVATE ${PIVRA_WARNINGS})
gtest_discover_tests(services_tests DISCOVERY_MODE PRE_TEST)

add_executable(pivra_restart_probe platform/restart_probe.cpp)
target_link_libraries(pivra_restart_probe PRIVATE pivra_platform)
add_executable(process_tests platform/process_test.cpp)
target_compile_definitions(process_tests PRIVATE PIVRA_RESTART_PROBE="$<TARGET_FILE:pivra_restart_probe>")
add_dependencies(process_tests pivra_restart_probe)
target_link_libraries(process_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(process_tests DISCOVERY_MODE PRE_TEST)

# Another application's key grab, for the end-to-end test.
add_executable(pivra_key_grabber platform/key_grabber.cpp)
target_link_libraries(pivra_key_grabber PRIVATE PkgConfig::PIVRA_XTEST)

add_executable(x11_services_tests platform/global_keys_test.cpp shell/services/clipboard_test.cpp)
target_link_libraries(x11_services_tests PRIVATE pivra_shell PkgConfig::GTK PkgConfig::PIVRA_XTEST GTest::gtest_main)
target_compile_options(x11_services_tests PRIVATE ${PIVRA_WARNINGS})
# Key strokes and grabs belong to the whole display: no other test may type meanwhile.
gtest_discover_tests(x11_services_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE TIMEOUT 60)
