# Tests of the native menu layer: the model alone, then the bar in real windows.
add_executable(tindrel_menu_model_tests tests/menu_model_test.cpp)
target_link_libraries(tindrel_menu_model_tests PRIVATE tindrel_runtime GTest::gtest_main)
gtest_discover_tests(tindrel_menu_model_tests DISCOVERY_MODE PRE_TEST)

add_executable(tindrel_menu_window_tests tests/menu_window_test.cpp)
target_link_libraries(tindrel_menu_window_tests PRIVATE tindrel_runtime tindrel_asset_builder GTest::gtest
                                                PkgConfig::TINDREL_SOUP)
target_include_directories(tindrel_menu_window_tests PRIVATE tests)
add_test(NAME menu_in_window COMMAND "${TINDREL_WITH_XVFB}" $<TARGET_FILE:tindrel_menu_window_tests>)
set_tests_properties(menu_in_window PROPERTIES TIMEOUT 180)
