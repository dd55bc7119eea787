# Copies files into a distribution folder, programs and libraries without their debug information:
# each ELF file's debug sections go to <DEBUG>/<name>.debug, named in the copy by a debug link; the
# notes (the version record) stay. Other files are copied as they are. A copy newer than its
# source is left alone.
#   cmake -DFROM=<folder> -DTO=<folder> -DDEBUG=<folder> [-DFILES=<a;b;...>] -P StripCopy.cmake
# Without FILES, the whole tree below FROM is copied.
if(NOT FILES)
  file(GLOB_RECURSE FILES LIST_DIRECTORIES false RELATIVE ${FROM} ${FROM}/*)
endif()
foreach(relative IN LISTS FILES)
  set(source ${FROM}/${relative})
  set(target ${TO}/${relative})
  if(EXISTS ${target} AND ${target} IS_NEWER_THAN ${source})
    continue()
  endif()
  get_filename_component(folder ${target} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(READ ${source} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    get_filename_component(name ${relative} NAME)
    set(debug ${DEBUG}/${name}.debug)
    file(MAKE_DIRECTORY ${DEBUG})
    execute_process(COMMAND objcopy --only-keep-debug ${source} ${debug} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND objcopy --strip-debug --add-gnu-debuglink=${debug} ${source} ${target}
                    COMMAND_ERROR_IS_FATAL ANY)
  else()
    file(COPY ${source} DESTINATION ${folder})
  endif()
endforeach()
