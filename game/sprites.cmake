# Sprite and tile bank pictures (zvornspr) and the game's key actions (keyactions).
add_library(brindle_sprites STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/zvornspr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/keyactions.cpp)
target_link_libraries(brindle_sprites PUBLIC qz_vfs qz_cmdcon qz_common)

add_executable(sprites_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/sprites_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/keyactions_test.cpp)
target_link_libraries(sprites_tests PRIVATE brindle_sprites GTest::gtest_main)
gtest_discover_tests(sprites_tests PROPERTIES ${QZ_TEST_PROPERTIES})

# Every bank of the built-in archive, pixel for pixel against its source art in data/gfx/.
add_executable(sprites_builtin_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/sprites_builtin_test.cpp)
target_link_libraries(sprites_builtin_tests PRIVATE brindle_sprites brindle_pak qz_arc qz_strex datac_core
  GTest::gtest_main)
gtest_discover_tests(sprites_builtin_tests DISCOVERY_TIMEOUT 60 PROPERTIES ${QZ_TEST_PROPERTIES})
