# The texture atlas (tatlas): packing and lookup, the GPU upload and the PNG dumps.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)

add_library(brindle_atlas STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/tatlas.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tatlas_gl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tatlas_gldraw.cpp)
target_link_libraries(brindle_atlas PUBLIC qz_glcon qz_glbinds qz_cmdcon qz_common PRIVATE PkgConfig::PNG)

# Packing, lookup and the console entries: no window.
add_executable(atlas_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/atlas_test.cpp)
target_link_libraries(atlas_tests PRIVATE brindle_atlas GTest::gtest_main)
gtest_discover_tests(atlas_tests PROPERTIES ${QZ_TEST_PROPERTIES})

# The upload, drawing and the PNG dumps under an Xvfb server the tests start themselves.
add_executable(atlas_xvfb_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/atlas_xvfb_test.cpp)
target_link_libraries(atlas_xvfb_tests PRIVATE brindle_atlas qz_glbinds PkgConfig::PNG GTest::gtest_main)
gtest_discover_tests(atlas_xvfb_tests PROPERTIES ${QZ_TEST_PROPERTIES} DISCOVERY_TIMEOUT 30)
