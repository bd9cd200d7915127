# The GRP, WAD, LTAR and PAK drivers over archives built byte by byte, and the WAD driver over
# the freedoom IWADs when they are installed.
add_executable(qz_arc_format_tests grp_test.cpp wad_test.cpp ltar_test.cpp pak_test.cpp)
target_link_libraries(qz_arc_format_tests qz_arc GTest::gtest_main)
gtest_discover_tests(qz_arc_format_tests PROPERTIES ${QZ_TEST_PROPERTIES})
