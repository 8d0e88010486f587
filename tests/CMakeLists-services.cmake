# Tests of the grant table and the shell's services.

add_executable(services_tests shell/access_test.cpp)
target_include_directories(services_tests PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(services_tests PRIVATE pivra_shell GTest::gtest_main)
target_compile_options(services_tests PRIVATE ${PIVRA_WARNINGS})
gtest_discover_tests(services_tests DISCOVERY_MODE PRE_TEST)
