# The QXM resource-file reader with the document it fills.
pkg_check_modules(FUZZ_CODECS REQUIRED IMPORTED_TARGET libjpeg libopenjp2 libgif libtiff-4)
file(GLOB qxm_platform_srcs "${root}/platform/gbk/*.cpp" "${root}/platform/safefile/*.cpp"
     "${root}/platform/imaging/*.cpp" "${root}/platform/memory/*.cpp")
suite_fuzz_target(qxm_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/qxm_fuzz.cpp" ${qxm_platform_srcs}
    "${root}/composer/core/mms_document.cpp" "${root}/composer/core/page_record.cpp"
    "${root}/composer/core/qxm_format.cpp" "${root}/composer/core/qxm_document.cpp"
    "${root}/composer/core/doc_files.cpp" "${root}/composer/core/picture_fit.cpp"
  INCLUDES "${root}/platform/gbk" "${root}/platform/safefile" "${root}/platform/imaging"
    "${root}/platform/memory" "${root}/composer/core"
  LIBS Qt6::Gui PkgConfig::FUZZ_CODECS)
