# The converter's AMR reader and decoder (wta amr2wav), with its streamed WAV writer.
pkg_check_modules(FUZZ_AMR_LIBS REQUIRED IMPORTED_TARGET opencore-amrnb)
suite_fuzz_target(amr_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/amr_fuzz.cpp" "${root}/tools/wta/amr_codec.cpp"
    "${root}/platform/sound/amr_frames.cpp" "${root}/platform/sound/riff.cpp" "${root}/platform/safefile/safe_file.cpp"
  INCLUDES "${root}/tools/wta" "${root}/platform/sound" "${root}/platform/safefile"
  LIBS PkgConfig::FUZZ_AMR_LIBS)
