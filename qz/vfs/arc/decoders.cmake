target_sources(qz_arc PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/zippacked.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/explode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/unshrink.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/unreduce.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/inflate64.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/zipmethods.cpp)
