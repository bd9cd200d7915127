# The uncompressed archive formats: GRP, WAD, LTAR and PAK/SPAK.
target_sources(qz_arc PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/kengrp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/wad.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/feararch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/q1pak.cpp)
