# The address book's XML reader (measure, parse, tree, listing) and its saves.
pkg_check_modules(FUZZ_BOOK REQUIRED IMPORTED_TARGET libxml-2.0 libpcre2-8)
file(GLOB book_platform_srcs "${root}/platform/gbk/*.cpp" "${root}/platform/safefile/*.cpp"
     "${root}/platform/regex/*.cpp" "${root}/platform/process/*.cpp" "${root}/platform/memory/*.cpp")
suite_fuzz_target(book_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/book_fuzz.cpp" ${book_platform_srcs}
    "${root}/client/core/xml_doc.cpp" "${root}/client/core/address_book.cpp"
    "${root}/client/core/fun_common.cpp" "${root}/client/core/fun_common_lists.cpp"
    "${root}/client/core/recipient_batch.cpp"
  INCLUDES "${root}/platform/gbk" "${root}/platform/safefile" "${root}/platform/regex"
    "${root}/platform/process" "${root}/platform/memory" "${root}/client/core"
  LIBS Qt6::Core PkgConfig::FUZZ_BOOK)
