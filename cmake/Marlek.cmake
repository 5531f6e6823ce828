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

# marlek_test(<name> SOURCES <files>... LIBS <libs>... [LABELS <labels>...] [ENV <VAR=value>...]
#             [TIMEOUT <seconds>] [EACH_FUNCTION | SPLIT <n>])
# A QtTest executable registered with CTest. Every test runs offscreen, in the C locale, in a
# private temporary directory with a private settings store. A test that runs for more than a few
# seconds by design (long imports, kill trials) carries the label slow, so that "ctest -LE slow" is
# the everyday loop; ./test runs everything. EACH_FUNCTION registers every test function as a test
# of its own ("<name>:<function>"), so they run alone and side by side; SPLIT shares the functions
# out over n tests ("<name>:1" ... "<name>:n") for a suite whose set-up is dear. The functions are
# asked from the executable itself when ctest starts.
# For suites whose solver workers log while a test function ends: the test library's message
# handler is not safe against other threads then, so their debug lines are not produced at all
# (warnings still reach it, and QTest::ignoreMessage still works for them).
set(marlek_quiet_workers QT_LOGGING_RULES=default.debug=false)

function(marlek_test name)
  cmake_parse_arguments(ARG "EACH_FUNCTION" "TIMEOUT;SPLIT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_custom_command(TARGET ${name} PRE_BUILD COMMAND ${CMAKE_COMMAND} -E make_directory ${home})
  if(ARG_EACH_FUNCTION OR ARG_SPLIT)
    if(NOT ARG_SPLIT)
      set(ARG_SPLIT 0)
    endif()
    marlek_test_groups(${name} ${home} ${ARG_TIMEOUT} "${ARG_LABELS}" ${ARG_SPLIT} ${ARG_ENV})
    return()
  endif()
  marlek_test_environment(env ${home} ${ARG_ENV})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env ${env} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# marlek_test_environment(<out var> <home> [VAR=value...]): the environment of a test run.
function(marlek_test_environment out home)
  set(${out}
    QT_QPA_PLATFORM=offscreen LANG=C LC_ALL=C
    XDG_CONFIG_HOME=${home}/config XDG_DATA_HOME=${home}/data XDG_CACHE_HOME=${home}/cache
    HOME=${home} MARLEK_BIN_DIR=${CMAKE_BINARY_DIR}/bin MARLEK_DATA_DIR=${MARLEK_DATA_DIR}
    ${ARGN} PARENT_SCOPE)
endfunction()

# The tests of EACH_FUNCTION and SPLIT, added by a script ctest runs when it starts
# (cmake/MarlekTestGroups.cmake.in).
function(marlek_test_groups name home timeout labels split)
  marlek_test_environment(env ${home}/<group> ${ARGN})
  list(JOIN env ";" ENV_TEXT)
  set(NAME ${name})
  set(HOME ${home})
  set(TIMEOUT ${timeout})
  set(LABELS "${labels}")
  set(SPLIT ${split})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/MarlekTestGroups.cmake.in ${script}.in @ONLY)
  file(GENERATE OUTPUT ${script} INPUT ${script}.in)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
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
