# Tests of the five native services: each service on its own with real files,
# real dialogs and real web views, then behind the window shell's bridge with a
# small page and with the built editor page. Each runs under an X server of its
# own, with data folders of its own (the shell tests' main).
set(tindrel_services_test_deps tindrel_runtime tindrel_asset_builder GTest::gtest PkgConfig::TINDREL_SOUP)

add_executable(tindrel_store_saver tests/store_saver.cpp)
target_link_libraries(tindrel_store_saver PRIVATE ${tindrel_services_test_deps})
target_include_directories(tindrel_store_saver PRIVATE src tests)

# The store service behind standard input and output, for the page's unit tests.
add_executable(tindrel_store_host tests/store_host.cpp)
target_link_libraries(tindrel_store_host PRIVATE ${tindrel_services_test_deps})
target_include_directories(tindrel_store_host PRIVATE src tests)

add_executable(tindrel_services_tests
  tests/shell_test_main.cpp
  tests/file_access_test.cpp
  tests/dialog_test.cpp
  tests/store_test.cpp)
target_link_libraries(tindrel_services_tests PRIVATE ${tindrel_services_test_deps})
target_include_directories(tindrel_services_tests PRIVATE src tests)
target_compile_definitions(tindrel_services_tests PRIVATE TINDREL_STORE_SAVER="$<TARGET_FILE:tindrel_store_saver>")
add_dependencies(tindrel_services_tests tindrel_store_saver)
add_test(NAME services COMMAND "${TINDREL_WITH_XVFB}" $<TARGET_FILE:tindrel_services_tests>)
set_tests_properties(services PROPERTIES TIMEOUT 300)

# Its own process: it points the user folders at a recording link handler.
add_executable(tindrel_link_tests tests/link_test.cpp)
target_link_libraries(tindrel_link_tests PRIVATE ${tindrel_services_test_deps})
target_include_directories(tindrel_link_tests PRIVATE src tests)
add_test(NAME services_links COMMAND "${TINDREL_WITH_XVFB}" $<TARGET_FILE:tindrel_link_tests>)
set_tests_properties(services_links PROPERTIES TIMEOUT 180)

add_executable(tindrel_services_bridge_tests tests/shell_test_main.cpp tests/services_bridge_test.cpp)
target_link_libraries(tindrel_services_bridge_tests PRIVATE ${tindrel_services_test_deps})
target_include_directories(tindrel_services_bridge_tests PRIVATE src tests)
set_target_properties(tindrel_services_bridge_tests PROPERTIES CROSSCOMPILING_EMULATOR "${TINDREL_WITH_XVFB}")
gtest_discover_tests(tindrel_services_bridge_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 180)

# The large-library benchmark, run by hand (see bench/store_large.cpp).
if(TINDREL_BENCH)
  add_executable(tindrel_bench_store_large "${CMAKE_SOURCE_DIR}/bench/store_large.cpp")
  target_link_libraries(tindrel_bench_store_large PRIVATE ${tindrel_services_test_deps})
  target_include_directories(tindrel_bench_store_large PRIVATE src tests)
endif()

# JSON kept as text, without a display.
add_executable(tindrel_json_text_tests tests/json_text_test.cpp)
target_link_libraries(tindrel_json_text_tests PRIVATE tindrel_runtime GTest::gtest_main)
target_include_directories(tindrel_json_text_tests PRIVATE src)
gtest_discover_tests(tindrel_json_text_tests DISCOVERY_MODE PRE_TEST)
