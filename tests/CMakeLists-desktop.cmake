# Tests of the desktop layer: open windows, the window image cache and the active-context watcher.
# Unit tests run over a fake desktop; the X11 tests run under the test display (DISPLAY) with a
# window manager, and skip themselves when there is no display.

add_executable(desktop_tests
  common/text_test.cpp
  monitor/active_context_test.cpp
  windows_taskbar/open_windows_test.cpp)
target_include_directories(desktop_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(desktop_tests PRIVATE pivra_desktop GTest::gtest_main)
target_compile_options(desktop_tests PRIVATE ${PIVRA_WARNINGS})
gtest_discover_tests(desktop_tests DISCOVERY_MODE PRE_TEST)

# A small X client of our own that opens windows with chosen titles, classes, types and hints.
add_executable(pivra_x_test_client platform/x_test_client.cpp)
target_link_libraries(pivra_x_test_client PRIVATE PkgConfig::XCB)
target_compile_options(pivra_x_test_client PRIVATE ${PIVRA_WARNINGS})

add_library(pivra_x_test_desktop STATIC platform/x_test_desktop.cpp)
target_include_directories(pivra_x_test_desktop PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(pivra_x_test_desktop PUBLIC pivra_desktop PRIVATE PkgConfig::XCB)
target_compile_definitions(pivra_x_test_desktop PRIVATE
  PIVRA_X_TEST_CLIENT="$<TARGET_FILE:pivra_x_test_client>")
add_dependencies(pivra_x_test_desktop pivra_x_test_client)

add_executable(x11_desktop_tests platform/x11_desktop_test.cpp)
target_link_libraries(x11_desktop_tests PRIVATE pivra_x_test_desktop GTest::gtest_main)
target_compile_options(x11_desktop_tests PRIVATE ${PIVRA_WARNINGS})
# Focus and stacking belong to the whole display: no other test may move them meanwhile.
gtest_discover_tests(x11_desktop_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE TIMEOUT 60)
