# Tunes and sound effects: the scores in data/music/*.score become mus/<name>.psgf, the
# effect recipes in data/sfx/NN-*.sfx (NN = bank entry) become VORN.SND. Included from
# data/CMakeLists.txt; hands back BRINDLE_AUDIO_MEMBERS and BRINDLE_AUDIO_DEPENDS.
# The score compiler (scorec) comes from tools/score/, which joins the build before data/.

set(brindle_audio_dir ${CMAKE_BINARY_DIR}/data)
set(brindle_tunes bgm1 bgm2 ending gameover miss powerup start)
set(BRINDLE_AUDIO_MEMBERS)
set(BRINDLE_AUDIO_DEPENDS)

foreach(tune IN LISTS brindle_tunes)
  set(src ${CMAKE_SOURCE_DIR}/data/music/${tune}.score)
  set(out ${brindle_audio_dir}/mus/${tune}.psgf)
  if(EXISTS ${src})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${brindle_audio_dir}/mus
      COMMAND scorec ${src} ${out}
      DEPENDS scorec ${src}
      COMMENT "Compiling tune ${tune}"
      VERBATIM)
    list(APPEND BRINDLE_AUDIO_MEMBERS mus/${tune}.psgf=${out})
    list(APPEND BRINDLE_AUDIO_DEPENDS ${out})
  endif()
endforeach()

# The bank's entries are the recipes in the order of their number prefix.
file(GLOB brindle_sfx CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/sfx/*.sfx)
list(SORT brindle_sfx)
if(brindle_sfx)
  add_custom_command(OUTPUT ${brindle_audio_dir}/VORN.SND
    COMMAND sfxbank ${brindle_audio_dir}/VORN.SND ${brindle_sfx}
    DEPENDS sfxbank ${brindle_sfx}
    COMMENT "Rendering the sound-effect bank"
    VERBATIM)
  list(APPEND BRINDLE_AUDIO_MEMBERS VORN.SND=${brindle_audio_dir}/VORN.SND)
  list(APPEND BRINDLE_AUDIO_DEPENDS ${brindle_audio_dir}/VORN.SND)
endif()

add_custom_target(brindle_audio ALL DEPENDS ${BRINDLE_AUDIO_DEPENDS})
list(APPEND BRINDLE_AUDIO_DEPENDS brindle_audio)

# Checks of the built tunes and bank against the game's player; they need the player's
# render tool from testtools/, which joins the build after this folder, so they are
# declared once the whole project has been read.
set(BRINDLE_AUDIO_TUNES ${brindle_tunes} CACHE INTERNAL "")
set(BRINDLE_AUDIO_SFX ${brindle_sfx} CACHE INTERNAL "")
include(${CMAKE_SOURCE_DIR}/tools/score/tests/audiochecks.cmake)
