# The older ZIP methods: hand-made streams for shrink, reduce and implode, 7-Zip's output for
# deflate64.
add_executable(qz_arc_zipmethod_tests explode_test.cpp unshrink_test.cpp unreduce_test.cpp inflate64_test.cpp)
target_link_libraries(qz_arc_zipmethod_tests qz_arc GTest::gtest_main)
gtest_discover_tests(qz_arc_zipmethod_tests PROPERTIES ${QZ_TEST_PROPERTIES})
