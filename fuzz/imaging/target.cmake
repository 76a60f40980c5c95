# The picture decoders on untrusted bytes.
pkg_check_modules(FUZZ_CODECS REQUIRED IMPORTED_TARGET libjpeg libopenjp2 libgif libtiff-4)
file(GLOB imaging_srcs "${root}/platform/imaging/*.cpp" "${root}/platform/memory/*.cpp")
suite_fuzz_target(imaging_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/imaging_fuzz.cpp" ${imaging_srcs} "${root}/platform/safefile/safe_file.cpp"
  INCLUDES "${root}/platform/imaging" "${root}/platform/safefile" "${root}/platform/memory"
  LIBS Qt6::Gui PkgConfig::FUZZ_CODECS)
