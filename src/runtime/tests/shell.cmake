# Tests of the window shell: a test host over a fixture application context,
# each test in a process and under an X server of its own.
add_executable(tindrel_window_shell_host tests/shell_host.cpp)
target_link_libraries(tindrel_window_shell_host PRIVATE tindrel_runtime tindrel_asset_builder GTest::gtest
                                                        PkgConfig::TINDREL_SOUP)
target_include_directories(tindrel_window_shell_host PRIVATE src tests)

add_executable(tindrel_window_shell_tests
  tests/shell_test_main.cpp
  tests/shell_window_test.cpp
  tests/shell_bridge_test.cpp
  tests/shell_navigation_test.cpp
  tests/shell_events_test.cpp
  tests/shell_exit_test.cpp
  tests/shell_close_test.cpp
  tests/shell_drop_test.cpp
  tests/shell_menu_test.cpp
  tests/shell_logic_test.cpp)
target_link_libraries(tindrel_window_shell_tests PRIVATE tindrel_runtime tindrel_asset_builder GTest::gtest
                                                         PkgConfig::TINDREL_SOUP)
target_include_directories(tindrel_window_shell_tests PRIVATE src tests)
target_compile_definitions(tindrel_window_shell_tests PRIVATE
  TINDREL_SHELL_HOST="$<TARGET_FILE:tindrel_window_shell_host>")
add_dependencies(tindrel_window_shell_tests tindrel_window_shell_host)
set_target_properties(tindrel_window_shell_tests PROPERTIES CROSSCOMPILING_EMULATOR "${TINDREL_WITH_XVFB}")
gtest_discover_tests(tindrel_window_shell_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# The worker pool in a program of its own: it stands in for the thread start.
add_executable(tindrel_worker_pool_tests tests/shell_pool_test.cpp)
target_link_libraries(tindrel_worker_pool_tests PRIVATE tindrel_runtime GTest::gtest_main ${CMAKE_DL_LIBS})
target_include_directories(tindrel_worker_pool_tests PRIVATE src)
gtest_discover_tests(tindrel_worker_pool_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# The IPC benchmark, run by hand (see bench/ipc_roundtrip.cpp).
if(TINDREL_BENCH)
  add_executable(tindrel_bench_ipc "${CMAKE_SOURCE_DIR}/bench/ipc_roundtrip.cpp")
  target_link_libraries(tindrel_bench_ipc PRIVATE tindrel_runtime tindrel_asset_builder GTest::gtest
                                                  PkgConfig::TINDREL_SOUP)
  target_include_directories(tindrel_bench_ipc PRIVATE src tests)
  add_executable(tindrel_bench_ipc_body "${CMAKE_SOURCE_DIR}/bench/ipc_large_body.cpp")
  target_link_libraries(tindrel_bench_ipc_body PRIVATE tindrel_runtime tindrel_asset_builder GTest::gtest
                                                       PkgConfig::TINDREL_SOUP)
  target_include_directories(tindrel_bench_ipc_body PRIVATE src tests)
endif()
