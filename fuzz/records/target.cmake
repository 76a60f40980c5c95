# The decoders of the record-query replies, held to their plain reference.
pkg_check_modules(FUZZ_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
file(GLOB records_platform_srcs "${root}/platform/gbk/*.cpp" "${root}/platform/regex/*.cpp"
     "${root}/platform/process/*.cpp" "${root}/platform/safefile/*.cpp" "${root}/platform/memory/*.cpp")
suite_fuzz_target(records_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/records_fuzz.cpp" ${records_platform_srcs}
    "${root}/client/core/record_replies.cpp" "${root}/client/core/fun_common.cpp"
    "${root}/client/core/fun_common_lists.cpp"
  INCLUDES "${root}/platform/gbk" "${root}/platform/regex" "${root}/platform/process" "${root}/platform/safefile"
    "${root}/platform/memory" "${root}/client/core"
  LIBS Qt6::Core PkgConfig::FUZZ_PCRE2)
