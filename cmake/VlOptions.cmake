# Warnings and sanitizers shared by every target of the project.
add_library(vl_options INTERFACE)
target_compile_options(vl_options INTERFACE -Wall -Wextra -Wpedantic)
# GCC 12 reports false -Wrestrict overlaps inside std::basic_string assignments at -O2
# (a known compiler fault, fixed in GCC 13).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vl_options INTERFACE -Wno-restrict)
endif()
target_include_directories(vl_options INTERFACE ${PROJECT_SOURCE_DIR})
if(VL_SANITIZE)
  target_compile_options(vl_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vl_options INTERFACE -fsanitize=address,undefined)
endif()
if(WIN32)
  # Unicode Win32 API, no min/max macros, Windows 10 as the oldest target.
  target_compile_definitions(vl_options INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
  target_link_options(vl_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# vl_library(name [DEPS ...]): a library made of every src/*.cpp of the calling folder;
# an interface library while the folder has no sources yet.
function(vl_library NAME)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs)
    add_library(${NAME} STATIC ${srcs})
    target_link_libraries(${NAME} PUBLIC vl_options ${L_DEPS})
  else()
    add_library(${NAME} INTERFACE)
    target_link_libraries(${NAME} INTERFACE vl_options ${L_DEPS})
  endif()
endfunction()

# vl_library_tests(name LIBS ...): one test executable of every tests/*.cpp of the folder.
function(vl_library_tests NAME)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  vl_add_tests(NAME ${NAME} SOURCES ${srcs} LIBS ${L_LIBS})
endfunction()
