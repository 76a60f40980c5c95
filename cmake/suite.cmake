# Adds every direct subfolder of DIR that has a CMakeLists.txt.
function(suite_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# A static library from every .cpp in the current folder.
function(suite_glob_library name)
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# One test program per *_test.cpp in the current folder, linked to LIBS.
# Tests run without a display.
function(suite_add_tests prefix)
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(t ${tests})
    get_filename_component(base "${t}" NAME_WE)
    set(target "${prefix}_${base}")
    add_executable(${target} "${t}")
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
    target_compile_definitions(${target} PRIVATE
      SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      SUITE_BINARY_DIR="${PROJECT_BINARY_DIR}"
      SUITE_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    gtest_discover_tests(${target}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-config;DBUS_SESSION_BUS_ADDRESS=disabled:"
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# A platform library from the .cpp files of the current folder, linked into suite_platform.
function(suite_platform_library name)
  suite_glob_library(${name})
  target_link_libraries(suite_platform INTERFACE ${name})
endfunction()

# Defines SONAME_DEFINE=<soname> on TARGET for the library that the pkg-config module PREFIX
# (found with pkg_check_modules) links, e.g. "libcurl.so.4", for opening it at run time.
function(suite_soname_define target define prefix)
  list(GET ${prefix}_LINK_LIBRARIES 0 lib)
  execute_process(COMMAND objdump -p "${lib}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(NOT rc EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no SONAME found in ${lib}")
  endif()
  target_compile_definitions(${target} PRIVATE ${define}="${CMAKE_MATCH_1}")
endfunction()

# A library TARGET opens at run time, not at its start: the pkg-config MODULE's headers, and
# its soname as DEFINE (e.g. CURL_SONAME="libcurl.so.4"). Nothing is linked.
function(suite_run_time_library target define module)
  string(MAKE_C_IDENTIFIER "RUN_TIME_${define}" prefix)
  pkg_check_modules(${prefix} REQUIRED ${module})
  target_include_directories(${target} PRIVATE ${${prefix}_INCLUDE_DIRS})
  suite_soname_define(${target} ${define} ${prefix})
endfunction()
