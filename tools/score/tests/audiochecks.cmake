# Checks of the built tunes and bank through the game's player, by way of its render tool
# psgrender (testtools/). That folder joins the build after data/, so the tests are
# declared when the top-level directory has been read.
set(BRINDLE_AUDIO_OUT_DIR ${CMAKE_BINARY_DIR}/data CACHE INTERNAL "")

function(brindle_audio_checks)
  if(NOT TARGET psgrender OR NOT TARGET tunecheck)
    message(FATAL_ERROR "the rendered-audio checks need psgrender (testtools/) and tunecheck")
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

  # Listening aids, not built by default: `ninja audio_previews` renders every tune and effect
  # to previews/*.wav with a spectrogram previews/*.png beside each.
  find_program(BRINDLE_SOX sox)
  if(NOT BRINDLE_SOX)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/previews)
  set(outputs)
  foreach(tune IN LISTS BRINDLE_AUDIO_TUNES)
    set(psgf ${BRINDLE_AUDIO_OUT_DIR}/mus/${tune}.psgf)
    add_custom_command(OUTPUT ${dir}/${tune}.wav ${dir}/${tune}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND psgrender ${psgf} ${dir}/${tune}.wav
      COMMAND ${BRINDLE_SOX} ${dir}/${tune}.wav -n remix 1 spectrogram -x 1600 -y 400 -z 70 -t ${tune} -o ${dir}/${tune}.png
      DEPENDS psgrender ${psgf}
      VERBATIM)
    list(APPEND outputs ${dir}/${tune}.png)
  endforeach()
  if(BRINDLE_AUDIO_SFX)
    set(entry 0)
    foreach(src IN LISTS BRINDLE_AUDIO_SFX)
      get_filename_component(name ${src} NAME_WE)
      add_custom_command(OUTPUT ${dir}/${name}.wav ${dir}/${name}.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND psgrender --sample ${entry} ${BRINDLE_AUDIO_OUT_DIR}/VORN.SND ${dir}/${name}.wav
        COMMAND ${BRINDLE_SOX} ${dir}/${name}.wav -n remix 1 spectrogram -x 600 -y 300 -z 70 -t ${name} -o ${dir}/${name}.png
        DEPENDS psgrender ${BRINDLE_AUDIO_OUT_DIR}/VORN.SND
        VERBATIM)
      list(APPEND outputs ${dir}/${name}.png)
      math(EXPR entry "${entry} + 1")
    endforeach()
  endif()
  add_custom_target(audio_previews DEPENDS ${outputs})
  add_dependencies(audio_previews brindle_audio)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brindle_audio_checks)
