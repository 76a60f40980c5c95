# The INI store's reading and saving rules.
suite_fuzz_target(ini_fuzz
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ini_fuzz.cpp" "${root}/platform/ini/ini_store.cpp"
    "${root}/platform/safefile/safe_file.cpp"
  INCLUDES "${root}/platform/ini" "${root}/platform/safefile")
