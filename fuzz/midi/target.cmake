# The Standard MIDI File reader that tells a page sound's length, and the player of a page sound.
file(GLOB midi_platform_srcs "${root}/platform/gbk/*.cpp" "${root}/platform/safefile/*.cpp"
     "${root}/platform/imaging/*.cpp" "${root}/platform/memory/*.cpp" "${root}/platform/dynlib/*.cpp")
pkg_check_modules(FUZZ_MIDI_LIBS REQUIRED IMPORTED_TARGET libjpeg libopenjp2 libgif libtiff-4 alsa)
suite_fuzz_target(midi_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/midi_fuzz.cpp" ${midi_platform_srcs} "${root}/platform/sound/riff.cpp"
    "${root}/composer/core/sound_length.cpp" "${root}/composer/core/midi_player.cpp"
    "${root}/composer/core/editor_rules.cpp"
    "${root}/composer/core/mms_document.cpp" "${root}/composer/core/page_record.cpp"
    "${root}/composer/core/qxm_format.cpp" "${root}/composer/core/qxm_document.cpp"
    "${root}/composer/core/doc_files.cpp" "${root}/composer/core/picture_fit.cpp"
  INCLUDES "${root}/platform/gbk" "${root}/platform/safefile" "${root}/platform/imaging"
    "${root}/platform/memory" "${root}/platform/dynlib" "${root}/platform/sound" "${root}/composer/core"
  LIBS Qt6::Gui PkgConfig::FUZZ_MIDI_LIBS ${CMAKE_DL_LIBS})
include("${root}/cmake/suite.cmake")  # suite_run_time_library: FluidSynth is opened at run time
suite_run_time_library(midi_fuzz FLUIDSYNTH_SONAME fluidsynth)
