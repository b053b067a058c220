# Tests of the five native services: each service on its own with real files,
# real dialogs and real web views, then through the window shell's bridge.
add_executable(tindrel_store_saver tests/store_saver.cpp)
target_link_libraries(tindrel_store_saver PRIVATE tindrel_runtime)

add_executable(tindrel_services_tests
  tests/services_main.cpp
  tests/file_access_test.cpp
  tests/dialog_test.cpp
  tests/store_test.cpp)
target_link_libraries(tindrel_services_tests PRIVATE tindrel_runtime GTest::gtest)
target_include_directories(tindrel_services_tests PRIVATE src)
target_compile_definitions(tindrel_services_tests PRIVATE TINDREL_STORE_SAVER="$<TARGET_FILE:tindrel_store_saver>")
add_dependencies(tindrel_services_tests tindrel_store_saver)
add_test(NAME services COMMAND "${TINDREL_WITH_XVFB}" $<TARGET_FILE:tindrel_services_tests>)
set_tests_properties(services PROPERTIES TIMEOUT 300)

# Its own process: it points the user folders at a recording link handler.
add_executable(tindrel_link_tests tests/link_test.cpp)
target_link_libraries(tindrel_link_tests PRIVATE tindrel_runtime GTest::gtest)
target_include_directories(tindrel_link_tests PRIVATE src)
add_test(NAME services_links COMMAND "${TINDREL_WITH_XVFB}" $<TARGET_FILE:tindrel_link_tests>)
set_tests_properties(services_links PROPERTIES TIMEOUT 180)
