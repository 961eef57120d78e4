# The few shapes of target in this project. Each takes the sources of the folder that calls it.

# Lowest row first. A library links only to rows below its own.
set(VELKA_ROWS
    "base"
    "dxf archive formula"
    "os"
    "state"
    "config"
    "win"
    "actions hotkey mouse monitor speed"
    "overlays"
    "link dxf_watcher radial"
    "runner"
    "shell")
set(VELKA_PORTABLE base dxf archive formula)

set(VELKA_STAGE ${CMAKE_BINARY_DIR}/stage) # the shipped files, laid out as they are installed
set(VELKA_STANDINS ${CMAKE_BINARY_DIR}/standins)
add_custom_target(stage)
add_custom_target(standins)

function(velka_add_folders)
  foreach(parent ${ARGN})
    file(GLOB lists CONFIGURE_DEPENDS ${parent}/*/CMakeLists.txt)
    foreach(list ${lists})
      cmake_path(GET list PARENT_PATH folder)
      cmake_path(GET folder FILENAME name)
      if(WIN32 OR name IN_LIST VELKA_PORTABLE)
        add_subdirectory(${folder})
      endif()
    endforeach()
  endforeach()
endfunction()

# Sets `sources` and `tests` from the current folder and those below it.
macro(velka_find_sources)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp *.rc *.def)
  set(tests ${sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
endmacro()

function(velka_row_of library result)
  set(index 0)
  set(${result} -1 PARENT_SCOPE)
  foreach(row ${VELKA_ROWS})
    if(" ${row} " MATCHES " ${library} ")
      set(${result} ${index} PARENT_SCOPE)
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# Registers a command as the test NAME; building the target NAME makes all that it needs.
function(velka_wine_test name)
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tools/in-wine ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT VELKA_BUILD=${CMAKE_BINARY_DIR})
endfunction()

# velka_test(NAME SOURCES... [LINKS ...]): a GoogleTest program. One that links `rig` finds the
# stand-ins built; one that starts shipped files says so with add_dependencies.
function(velka_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS")
  if(NOT arg_UNPARSED_ARGUMENTS)
    return()
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LINKS} GTest::gmock_main)
  if(WIN32)
    target_compile_options(${name} PRIVATE -O0) # tests compile three times as fast
    velka_wine_test(${name} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
endfunction()

# velka_library(NAME [LINKS ...] [TEST_LINKS ...]): a folder of src/, with its test NAME_test.
function(velka_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS;TEST_LINKS")
  velka_row_of(${name} own_row)
  foreach(link ${arg_LINKS})
    velka_row_of(${link} row)
    if(row GREATER_EQUAL own_row)
      message(FATAL_ERROR "${name} may not link to ${link}, which is not in a row below it")
    endif()
  endforeach()

  velka_find_sources()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${arg_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${arg_LINKS})
  endif()
  velka_test(${name}_test ${tests} LINKS ${name} ${arg_TEST_LINKS})
endfunction()

# velka_binary(NAME [WINDOWED | DLL] [STANDIN] [OUTPUT path] [LINKS ...] [TEST_LINKS ...])
#
# A shipped program or DLL, or a stand-in. OUTPUT is its installed path without the extension.
# Programs begin at wmain; a DLL exports what its .def file lists. With tests beside the sources,
# all but main.cpp and the resources becomes the library NAME_core, which NAME_test links.
function(velka_binary name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOWED;DLL;STANDIN" "OUTPUT" "LINKS;TEST_LINKS")
  velka_find_sources()
  # The resource compiler does not report what it reads.
  file(GLOB resource_inputs ${PROJECT_SOURCE_DIR}/assets/* *.manifest)
  file(GLOB scripts *.rc)
  set_source_files_properties(${scripts} PROPERTIES OBJECT_DEPENDS "${resource_inputs}")

  set(core ${sources})
  list(FILTER core EXCLUDE REGEX "/main\\.cpp$|\\.rc$|\\.def$")
  if(tests AND core)
    list(REMOVE_ITEM sources ${core})
    add_library(${name}_core OBJECT ${core})
    target_link_libraries(${name}_core PUBLIC ${arg_LINKS})
    set(arg_LINKS ${name}_core)
  endif()

  if(arg_DLL)
    add_library(${name} SHARED ${sources})
    set_target_properties(${name} PROPERTIES PREFIX "")
  else()
    add_executable(${name} ${sources})
    target_link_options(${name} PRIVATE -municode $<$<BOOL:${arg_WINDOWED}>:-mwindows>)
  endif()
  target_link_libraries(${name} PRIVATE ${arg_LINKS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/assets)

  if(NOT arg_OUTPUT)
    set(arg_OUTPUT ${name})
  endif()
  if(arg_STANDIN)
    set(output ${VELKA_STANDINS}/${arg_OUTPUT})
    add_dependencies(standins ${name})
  else()
    set(output ${VELKA_STAGE}/${arg_OUTPUT})
    add_dependencies(stage ${name})
  endif()
  cmake_path(GET output PARENT_PATH folder)
  cmake_path(GET output FILENAME file)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder} OUTPUT_NAME ${file})

  if(tests)
    velka_test(${name}_test ${tests} LINKS ${arg_LINKS} ${arg_TEST_LINKS})
    add_dependencies(${name}_test ${name})
  endif()
endfunction()
