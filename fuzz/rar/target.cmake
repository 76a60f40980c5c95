# The release-archive check (our walk of the RAR block headers, then libarchive's unpacking
# with every CRC and hash compared) on untrusted bytes.
pkg_check_modules(FUZZ_RAR REQUIRED IMPORTED_TARGET libarchive libb2 zlib)
suite_fuzz_target(rar_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/rar_fuzz.cpp" "${root}/platform/extract/rar_extract.cpp"
    "${root}/platform/extract/rar_headers.cpp" "${root}/platform/extract/update_commit.cpp"
    "${root}/platform/safefile/safe_file.cpp"
  INCLUDES "${root}/platform/extract" "${root}/platform/safefile"
  LIBS PkgConfig::FUZZ_RAR)
