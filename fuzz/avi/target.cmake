# The reader of the AVI clips the windows animate.
suite_fuzz_target(avi_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/avi_fuzz.cpp" "${root}/platform/anim/avi_reader.cpp"
    "${root}/platform/safefile/safe_file.cpp"
  INCLUDES "${root}/platform/anim" "${root}/platform/safefile"
  LIBS Qt6::Gui)
