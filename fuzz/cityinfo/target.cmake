# The province and city list of the number search.
pkg_check_modules(FUZZ_CITYINFO REQUIRED IMPORTED_TARGET libpcre2-8 sqlite3)
file(GLOB cityinfo_platform_srcs "${root}/platform/gbk/*.cpp" "${root}/platform/safefile/*.cpp"
     "${root}/platform/regex/*.cpp" "${root}/platform/process/*.cpp" "${root}/platform/ini/*.cpp"
     "${root}/platform/sqlitedb/*.cpp" "${root}/platform/memory/*.cpp")
suite_fuzz_target(cityinfo_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/cityinfo_fuzz.cpp" ${cityinfo_platform_srcs}
    "${root}/client/core/number_lookup.cpp" "${root}/client/core/number_db.cpp"
    "${root}/client/core/fun_common.cpp" "${root}/client/core/fun_common_lists.cpp"
  INCLUDES "${root}/platform/gbk" "${root}/platform/safefile" "${root}/platform/regex"
    "${root}/platform/process" "${root}/platform/ini" "${root}/platform/sqlitedb" "${root}/platform/memory"
    "${root}/client/core"
  LIBS Qt6::Core PkgConfig::FUZZ_CITYINFO)
