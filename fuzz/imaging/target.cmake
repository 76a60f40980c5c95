# The picture decoders on untrusted bytes.
file(GLOB imaging_srcs "${root}/platform/imaging/*.cpp" "${root}/platform/memory/*.cpp" "${root}/platform/dynlib/*.cpp")
suite_fuzz_target(imaging_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/imaging_fuzz.cpp" ${imaging_srcs} "${root}/platform/safefile/safe_file.cpp"
  INCLUDES "${root}/platform/imaging" "${root}/platform/safefile" "${root}/platform/memory" "${root}/platform/dynlib"
  LIBS Qt6::Gui ${CMAKE_DL_LIBS})
suite_imaging_codecs(imaging_fuzz)
