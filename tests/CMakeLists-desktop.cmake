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

# The address bar of a browser through AT-SPI: a GTK window whose executable's name marks it as a
# browser, on a private session bus.
pkg_check_modules(PIVRA_TEST_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(fake-firefox platform/fake_browser.cpp)
target_link_libraries(fake-firefox PRIVATE PkgConfig::PIVRA_TEST_GTK)
add_executable(x11_atspi_tests platform/x11_atspi_test.cpp)
target_link_libraries(x11_atspi_tests PRIVATE pivra_x_test_desktop GTest::gtest_main)
target_compile_definitions(x11_atspi_tests PRIVATE PIVRA_FAKE_BROWSER="$<TARGET_FILE:fake-firefox>")
target_compile_options(x11_atspi_tests PRIVATE ${PIVRA_WARNINGS})
add_dependencies(x11_atspi_tests fake-firefox)
find_program(PIVRA_DBUS_RUN_SESSION dbus-run-session)
if(PIVRA_DBUS_RUN_SESSION)
  # A program that ran earlier on the same display may have left the address of its accessibility
  # bus (long gone) on the root window, and that address wins over the session's own bus.
  add_test(NAME x11_atspi.browser_address
    COMMAND sh -c "xprop -root -remove AT_SPI_BUS 2>/dev/null; exec \"$0\" -- \"$1\""
            ${PIVRA_DBUS_RUN_SESSION} $<TARGET_FILE:x11_atspi_tests>)
  set_tests_properties(x11_atspi.browser_address PROPERTIES RUN_SERIAL TRUE TIMEOUT 60)
endif()
