# Deep links, single instance, URL-scheme registration and the tray.
# include() it from tests/CMakeLists.txt after find_package(GTest) and include(GoogleTest).
#
# Targets: deep_link_tests (unit tests, no display), pivra_instance_host (the shell with these
#          pieces only, for the process tests).
# CTest:   the GoogleTest cases, deep_links.second_instance (two processes under the test's X
#          display) and deep_links.tray (the real tray on a private session bus).

pkg_check_modules(PIVRA_GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)

add_executable(deep_link_tests
  ${CMAKE_CURRENT_LIST_DIR}/platform/url_scheme_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/single_instance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/deep_link_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lib/deep_links_test.cpp)
target_link_libraries(deep_link_tests PRIVATE pivra_core PkgConfig::PIVRA_GIO_UNIX GTest::gtest_main)
target_compile_options(deep_link_tests PRIVATE ${PIVRA_WARNINGS})
gtest_discover_tests(deep_link_tests DISCOVERY_MODE PRE_TEST)

add_executable(pivra_instance_host ${CMAKE_CURRENT_LIST_DIR}/lib/instance_host.cpp)
target_link_libraries(pivra_instance_host PRIVATE pivra_core PkgConfig::PIVRA_GIO_UNIX)
target_compile_options(pivra_instance_host PRIVATE ${PIVRA_WARNINGS})

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME deep_links.second_instance
  COMMAND timeout 120 ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/lib/second_instance_test.py
          --host $<TARGET_FILE:pivra_instance_host>)
set_tests_properties(deep_links.second_instance PROPERTIES TIMEOUT 150)

# The stand-in watcher needs GLib's Python bindings, which only the system's Python has.
find_program(PIVRA_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PIVRA_DBUS_RUN_SESSION dbus-run-session)
add_test(NAME deep_links.tray
  COMMAND timeout 120 ${PIVRA_DBUS_RUN_SESSION} -- ${PIVRA_SYSTEM_PYTHON}
          ${CMAKE_CURRENT_LIST_DIR}/lib/tray_test.py --host $<TARGET_FILE:pivra_instance_host>)
set_tests_properties(deep_links.tray PROPERTIES TIMEOUT 150)
