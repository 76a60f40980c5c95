# The RIFF/WAVE readers: the chunk walk, the sound length, the converter's PCM reader.
file(GLOB wav_platform_srcs "${root}/platform/gbk/*.cpp" "${root}/platform/safefile/*.cpp"
     "${root}/platform/imaging/*.cpp" "${root}/platform/memory/*.cpp")
pkg_check_modules(FUZZ_WAV_LIBS REQUIRED IMPORTED_TARGET libjpeg libopenjp2 libgif libtiff-4 opencore-amrnb)
suite_fuzz_target(wav_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/wav_fuzz.cpp" ${wav_platform_srcs}
    "${root}/platform/sound/riff.cpp" "${root}/platform/sound/amr_frames.cpp" "${root}/tools/wta/amr_codec.cpp"
    "${root}/composer/core/sound_length.cpp" "${root}/composer/core/editor_rules.cpp"
    "${root}/composer/core/mms_document.cpp" "${root}/composer/core/page_record.cpp"
    "${root}/composer/core/qxm_format.cpp" "${root}/composer/core/qxm_document.cpp"
    "${root}/composer/core/doc_files.cpp" "${root}/composer/core/picture_fit.cpp"
  INCLUDES "${root}/platform/gbk" "${root}/platform/safefile" "${root}/platform/imaging"
    "${root}/platform/memory" "${root}/platform/sound" "${root}/tools/wta" "${root}/composer/core"
  LIBS Qt6::Gui PkgConfig::FUZZ_WAV_LIBS)
