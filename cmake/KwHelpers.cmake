# Globbed sources: when a file comes or goes the moc step must run again, but its own depfile only
# knows the headers it saw last time. So a changed source list removes its timestamp.
function(kw_refresh_moc_on_new_files target sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL "${sources}")
    file(WRITE ${list_file} "${sources}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# kw_library(NAME [DIR dir] LINKS ...): a library of every .cpp in DIR (default: this folder).
function(kw_library name)
  cmake_parse_arguments(ARG "" "DIR" "LINKS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  kw_refresh_moc_on_new_files(${name} "${sources}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# kw_test(LABEL [TIMEOUT seconds] [LOCK name SUITES regex] LINKS ...): one test program of every
# .cpp in this folder, labelled after the folder. The suites whose names match SUITES hold the
# resource lock `name`, so that ctest never runs two of them at once.
function(kw_test label)
  cmake_parse_arguments(ARG "" "TIMEOUT;LOCK;SUITES" "LINKS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  set(target test_${label})
  add_executable(${target} ${sources})
  kw_refresh_moc_on_new_files(${target} "${sources}")
  # The backends the program loads as modules are linked in.
  target_link_libraries(${target} PRIVATE kw_testsupport GTest::gmock ${ARG_LINKS} kw_net_backend kw_print_backend)
  target_compile_definitions(${target} PRIVATE
    KW_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KW_BINARY_DIR="${PROJECT_BINARY_DIR}"
    KW_APPDIR="${KW_APPDIR}/")
  # The test main chooses the offscreen platform itself.
  kw_add_test_suites(${target} ${label} ${ARG_TIMEOUT}
                     "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp" "${ARG_LOCK}" "${ARG_SUITES}")
endfunction()

# One ctest test per GoogleTest suite of the program, listed when ctest starts and again whenever
# the program or this file's settings are newer than the list (cmake/KwTestSuites.cmake).
function(kw_add_test_suites target label timeout environment lock locked_suites)
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(ctest_file ${dir}/${target}_suites.cmake)
  set(include_file ${dir}/${target}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(executable [==[$<TARGET_FILE:${target}>]==])
if(NOT EXISTS \"\${executable}\")
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS [==[${ctest_file}]==] OR NOT [==[${ctest_file}]==] IS_NEWER_THAN \"\${executable}\"
   OR NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[${include_file}]==])
  execute_process(COMMAND [==[${CMAKE_COMMAND}]==]
    -D \"TEST_EXECUTABLE=\${executable}\" -D [==[TEST_WORKING_DIR=${dir}]==] -D [==[CTEST_FILE=${ctest_file}]==]
    -D [==[LABEL=${label}]==] -D [==[TIMEOUT=${timeout}]==] -D [==[ENVIRONMENT=${environment}]==]
    -D [==[LOCK=${lock}]==] -D [==[LOCKED_SUITES=${locked_suites}]==]
    -P [==[${PROJECT_SOURCE_DIR}/cmake/KwTestSuites.cmake]==]
    RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    add_test(${target}_NOT_LISTED ${target}_NOT_LISTED)
    return()
  endif()
endif()
include([==[${ctest_file}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# kw_bench(NAME LINKS ...): a benchmark program of every .cpp in this folder.
function(kw_bench name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} kw_net_backend kw_print_backend)
  target_compile_definitions(${name} PRIVATE KW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# Adds every subfolder that has a CMakeLists.txt.
function(kw_add_subfolders)
  file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list IN LISTS lists)
    get_filename_component(child ${list} DIRECTORY)
    add_subdirectory(${child})
  endforeach()
endfunction()
