# The workbook reader: the parent's frame decoder and the .xlsx parser here under the
# sanitizers, and any workbook through the reader process (built plain: FreeXL's own faults
# end only that process).
pkg_check_modules(FUZZ_SHEET REQUIRED IMPORTED_TARGET freexl libxml-2.0 libarchive)
set(sheet_parent_srcs "${root}/platform/sheet/sheet_reader.cpp" "${root}/platform/sheet/sheet_frames.cpp"
  "${root}/platform/process/process.cpp")
set(sheet_parse_srcs "${root}/platform/sheet/reader/sheet_parse.cpp" "${root}/platform/sheet/reader/xlsx_reader.cpp")
add_executable(sheet_fuzz_reader ${sheet_parent_srcs} ${sheet_parse_srcs}
  "${root}/platform/sheet/reader/main.cpp" "${root}/platform/sheet/reader/alloc_watch.cpp")
target_include_directories(sheet_fuzz_reader PRIVATE "${root}/platform/sheet" "${root}/platform/sheet/reader"
  "${root}/platform/process")
target_link_libraries(sheet_fuzz_reader PRIVATE PkgConfig::FUZZ_SHEET)
suite_fuzz_target(sheet_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/sheet_fuzz.cpp" ${sheet_parent_srcs} ${sheet_parse_srcs}
  INCLUDES "${root}/platform/sheet" "${root}/platform/sheet/reader" "${root}/platform/process"
  LIBS PkgConfig::FUZZ_SHEET)
target_compile_definitions(sheet_fuzz PRIVATE SHEET_FUZZ_READER="$<TARGET_FILE:sheet_fuzz_reader>")
add_dependencies(sheet_fuzz sheet_fuzz_reader)
