# Test helpers. Natively, GoogleTest is built from Debian's source package so that the
# same sources serve the MinGW-w64 build; tests then run under CTest (under Wine there).
if(VL_TESTS)
  enable_testing()
  set(VL_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest source tree")
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${VL_GTEST_SRC} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  endif()
  include(GoogleTest)
endif()

# vl_add_tests(NAME name SOURCES ... LIBS ...): one test executable, its cases listed
# one by one to CTest natively; under a cross build the whole executable is one test
# run through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
function(vl_add_tests)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT VL_TESTS OR NOT T_SOURCES)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gtest gmock gtest_main vl_options)
  target_compile_definitions(${T_NAME} PRIVATE
    VL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VL_BUILD_DIR="${PROJECT_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
