# Checks of the built tunes and bank through the game's player, by way of its render tool
# psgrender (testtools/). That folder joins the build after data/, so the tests are
# declared when the top-level directory has been read.
set(BRINDLE_AUDIO_OUT_DIR ${CMAKE_BINARY_DIR}/data CACHE INTERNAL "")

function(brindle_audio_checks)
  if(NOT TARGET psgrender OR NOT TARGET tunecheck)
    message(STATUS "psgrender is not part of the build: the rendered-audio checks are skipped")
    return()
  endif()
  set(work ${CMAKE_BINARY_DIR}/audiochecks)
  file(MAKE_DIRECTORY ${work})
  set(tool $<TARGET_FILE:tunecheck> --psgrender $<TARGET_FILE:psgrender> --scorec $<TARGET_FILE:scorec> --work ${work})
  foreach(tune IN LISTS BRINDLE_AUDIO_TUNES)
    set(src ${CMAKE_SOURCE_DIR}/data/music/${tune}.score)
    if(NOT EXISTS ${src})
      continue()
    endif()
    set(psgf ${BRINDLE_AUDIO_OUT_DIR}/mus/${tune}.psgf)
    # 17000 leaves room for a full-scale effect on top of the music.
    add_test(NAME audio.peak.${tune} COMMAND ${tool} peak ${psgf} 17000)
    add_test(NAME audio.pitch.${tune} COMMAND ${tool} pitch ${src} 8)
    if(tune MATCHES "^bgm")
      add_test(NAME audio.seam.${tune} COMMAND ${tool} seam ${psgf})
    endif()
  endforeach()
  if(BRINDLE_AUDIO_SFX)
    add_test(NAME audio.effects COMMAND ${tool} effects ${BRINDLE_AUDIO_OUT_DIR}/VORN.SND 35)
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brindle_audio_checks)
