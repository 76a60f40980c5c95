# The Standard MIDI File reader that tells a page sound's length, and the path that plays a
# page sound: the editor's side of the renderer process here under the sanitizers, the
# renderer (FluidSynth) built plain, as its own faults end only that process.
file(GLOB midi_platform_srcs "${root}/platform/gbk/*.cpp" "${root}/platform/safefile/*.cpp"
     "${root}/platform/imaging/*.cpp" "${root}/platform/memory/*.cpp")
pkg_check_modules(FUZZ_MIDI_LIBS REQUIRED IMPORTED_TARGET libjpeg libopenjp2 libgif libtiff-4 alsa)
pkg_check_modules(FUZZ_FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
add_executable(midi_fuzz_renderer "${root}/composer/render/main.cpp" "${root}/composer/render/midi_player.cpp"
  "${root}/composer/render/midi_render.cpp" "${root}/platform/safefile/safe_file.cpp"
  "${root}/platform/memory/huge_pages.cpp")
target_include_directories(midi_fuzz_renderer PRIVATE "${root}/composer/render" "${root}/platform/safefile"
  "${root}/platform/memory")
target_link_libraries(midi_fuzz_renderer PRIVATE PkgConfig::FUZZ_FLUIDSYNTH)
suite_fuzz_target(midi_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/midi_fuzz.cpp" ${midi_platform_srcs} "${root}/platform/sound/riff.cpp"
    "${root}/platform/sound/sound_device.cpp" "${root}/platform/process/process.cpp"
    "${root}/composer/core/sound_length.cpp" "${root}/composer/core/midi_stream.cpp"
    "${root}/composer/core/wave_file.cpp" "${root}/composer/core/sound_warning.cpp"
    "${root}/composer/render/midi_render.cpp" "${root}/composer/core/editor_rules.cpp"
    "${root}/composer/core/mms_document.cpp" "${root}/composer/core/page_record.cpp"
    "${root}/composer/core/qxm_format.cpp" "${root}/composer/core/qxm_document.cpp"
    "${root}/composer/core/doc_files.cpp" "${root}/composer/core/picture_fit.cpp"
  INCLUDES "${root}/platform/gbk" "${root}/platform/safefile" "${root}/platform/imaging"
    "${root}/platform/memory" "${root}/platform/sound" "${root}/platform/process"
    "${root}/composer/core" "${root}/composer/render"
  LIBS Qt6::Gui PkgConfig::FUZZ_MIDI_LIBS)
target_compile_definitions(midi_fuzz PRIVATE MIDI_FUZZ_RENDERER="$<TARGET_FILE:midi_fuzz_renderer>")
add_dependencies(midi_fuzz midi_fuzz_renderer)
