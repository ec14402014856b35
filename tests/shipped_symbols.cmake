# Checks a shipped shared library with nm: no test hook is compiled in, and
# every writable global of our own is one the code locks or keeps atomic.
#
#   cmake -DNM=... -DLIBRARY=... -P shipped_symbols.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -C ${LIBRARY} OUTPUT_VARIABLE dump
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} -C ${LIBRARY} failed")
endif()
get_filename_component(name ${LIBRARY} NAME)

# The writable globals the reader keeps, and why each is safe across threads.
set(allowed
  "(anonymous namespace)::tableLock"      # the handle table's spin lock
  "(anonymous namespace)::chunks"         # the table's slots: atomic, made under it
  "(anonymous namespace)::slotCount"      # under it
  "(anonymous namespace)::tableOwner"
  "mimeCpuFeatures()::features")          # a function-local static: guarded

string(REPLACE "\n" ";" lines "${dump}")
foreach(line IN LISTS lines)
  if(line MATCHES "[Hh]ook")
    message(FATAL_ERROR "${name} carries a test hook: ${line}")
  endif()
  if(NOT line MATCHES "^[0-9a-f]* [bBdD] (.*)$")
    continue()
  endif()
  set(symbol "${CMAKE_MATCH_1}")
  # The toolchain's own: reserved names, numbered locals, guard variables.
  if(symbol MATCHES "^_|^[A-Za-z_]+\\.[0-9]+$|^guard variable for ")
    continue()
  endif()
  if(NOT symbol IN_LIST allowed)
    message(FATAL_ERROR "${name} has a writable global nobody locks: ${symbol}")
  endif()
endforeach()
message(STATUS "${name}: no hooks, no unlocked globals")
