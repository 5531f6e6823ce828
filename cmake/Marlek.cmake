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
#             [TIMEOUT <seconds>] [EACH_FUNCTION])
# A QtTest executable registered with CTest. Every test runs offscreen, in the C locale, in a
# private temporary directory with a private settings store. A test that runs for more than a few
# seconds by design (long imports, kill trials) carries the label slow, so that "ctest -LE slow" is
# the everyday loop; ./test runs everything. EACH_FUNCTION registers every test function as a test
# of its own ("<name>:<function>"), each in its own process with its own settings store, so they
# run alone and side by side; the list is asked from the executable itself when ctest starts.
function(marlek_test name)
  cmake_parse_arguments(ARG "EACH_FUNCTION" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_custom_command(TARGET ${name} PRE_BUILD COMMAND ${CMAKE_COMMAND} -E make_directory ${home})
  if(ARG_EACH_FUNCTION)
    marlek_test_each_function(${name} ${home} ${ARG_TIMEOUT} "${ARG_LABELS}" ${ARG_ENV})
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

# The tests of EACH_FUNCTION, added by a script that ctest runs when it starts: it asks the
# executable for its functions ("-functions") and adds one test per function. An executable that
# does not run gives one failing test under its own name.
function(marlek_test_each_function name home timeout labels)
  marlek_test_environment(env ${home}/<function> ${ARGN})
  list(JOIN env ";" env_text)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_functions.cmake)
  file(GENERATE OUTPUT ${script} CONTENT "\
execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env QT_QPA_PLATFORM=offscreen \"$<TARGET_FILE:${name}>\" -functions
  OUTPUT_VARIABLE listed ERROR_VARIABLE ignored RESULT_VARIABLE result)
string(REGEX MATCHALL \"[A-Za-z_][A-Za-z0-9_]*\\\\(\\\\)\" functions \"\${listed}\")
if(NOT result EQUAL 0 OR NOT functions)
  add_test(${name} \"$<TARGET_FILE:${name}>\")
  set(functions)
endif()
foreach(call \${functions})
  string(REPLACE \"()\" \"\" function \${call})
  file(MAKE_DIRECTORY \"${home}/\${function}\")
  string(REPLACE <function> \${function} env \"${env_text}\")
  add_test(${name}:\${function} \"${CMAKE_COMMAND}\" -E env \${env} \"$<TARGET_FILE:${name}>\" \${function})
  set_tests_properties(${name}:\${function} PROPERTIES TIMEOUT ${timeout} LABELS \"${labels}\")
endforeach()
")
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
