# Helpers shared by the folders' build files.

# marlek_library(<target> <source dir>... LIBS <libs>...)
# One static library from every .cpp/.h/.ui/.qrc of the given source folders.
function(marlek_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h
      ${CMAKE_SOURCE_DIR}/${dir}/*.ui ${CMAKE_SOURCE_DIR}/${dir}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# marlek_test(<name> SOURCES <files>... LIBS <libs>... [LABELS <labels>...] [ENV <VAR=value>...])
# A QtTest executable registered with CTest. Every test runs offscreen, in the C locale, in a
# private temporary directory with a private settings store. A test that runs for more than a few
# seconds by design (long imports, kill trials) carries the label slow, so that "ctest -LE slow" is
# the everyday loop; ./test runs everything.
function(marlek_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env
      QT_QPA_PLATFORM=offscreen LANG=C LC_ALL=C
      XDG_CONFIG_HOME=${home}/config XDG_DATA_HOME=${home}/data XDG_CACHE_HOME=${home}/cache
      HOME=${home} MARLEK_BIN_DIR=${CMAKE_BINARY_DIR}/bin MARLEK_DATA_DIR=${MARLEK_DATA_DIR}
      ${ARG_ENV}
      $<TARGET_FILE:${name}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  add_custom_command(TARGET ${name} PRE_BUILD COMMAND ${CMAKE_COMMAND} -E make_directory ${home})
endfunction()

# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt.
macro(marlek_add_subfolders)
  file(GLOB _marlek_subs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_marlek_sub ${_marlek_subs})
    if(IS_DIRECTORY ${_marlek_sub} AND EXISTS ${_marlek_sub}/CMakeLists.txt)
      add_subdirectory(${_marlek_sub})
    endif()
  endforeach()
endmacro()
