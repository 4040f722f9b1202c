include_guard(GLOBAL)

# The compiler cache (ccache), set up so that the same commit built in another folder of the same
# machine hits it: paths below the source root are hashed relative to the build folder (base_dir),
# the build folder itself is not hashed (hash_dir off), and the cache keeps two full builds. A
# missing ccache or a cache folder that cannot be written leaves the build uncached, said once here.
# The settings travel as environment variables of the launcher, so the user's own ccache.conf is
# left alone and the nested fuzz build gets the same ones (MELVARRA_COMPILER_LAUNCHER).

option(MELVARRA_CCACHE "Compile through ccache when it is installed" ON)
set(MELVARRA_CCACHE_MIN_SIZE_GB 12 CACHE STRING "Smallest cache size in GB (two full builds)")

set(MELVARRA_COMPILER_LAUNCHER "")
find_program(MELVARRA_CCACHE_PROGRAM ccache)
find_program(MELVARRA_ENV_PROGRAM env)

function(melvarra_setup_compiler_cache)
  if(NOT MELVARRA_CCACHE)
    return()
  endif()
  if(NOT MELVARRA_CCACHE_PROGRAM OR NOT MELVARRA_ENV_PROGRAM)
    message(STATUS "Compiler cache: ccache is not installed; building without it (tools/setup installs it)")
    return()
  endif()

  execute_process(COMMAND ${MELVARRA_CCACHE_PROGRAM} --get-config cache_dir
    OUTPUT_VARIABLE cache_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE got_dir)
  if(DEFINED ENV{CCACHE_DIR} AND NOT "$ENV{CCACHE_DIR}" STREQUAL "")
    set(cache_dir "$ENV{CCACHE_DIR}")
  endif()
  # Writable means a file can be made in it (ccache makes the folder itself when it is missing).
  set(probe "${cache_dir}/.melvarra-write-probe")
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${cache_dir}" RESULT_VARIABLE made ERROR_QUIET)
  execute_process(COMMAND ${CMAKE_COMMAND} -E touch "${probe}" RESULT_VARIABLE touched ERROR_QUIET)
  if(NOT got_dir EQUAL 0 OR cache_dir STREQUAL "" OR NOT made EQUAL 0 OR NOT touched EQUAL 0)
    message(STATUS "Compiler cache: cannot write the ccache folder '${cache_dir}'; building without it")
    return()
  endif()
  file(REMOVE "${probe}")

  set(settings
    "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
    "CCACHE_NOHASHDIR=1"
    # The precompiled headers: ccache can tell neither whether __TIME__ is used behind one nor
    # whether a define changes it; a fresh clone's file times must not count either.
    "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime")
  execute_process(COMMAND ${MELVARRA_CCACHE_PROGRAM} --get-config max_size
    OUTPUT_VARIABLE max_size OUTPUT_STRIP_TRAILING_WHITESPACE)
  # max_size reads like "5.0G", "500M" or "0" (no limit).
  if(max_size MATCHES "^([0-9.]+)([KMGT]?)")
    set(number "${CMAKE_MATCH_1}")
    set(unit "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "\\..*" "" whole "${number}")
    if(unit STREQUAL "G" OR unit STREQUAL "")
      set(gb ${whole})
    elseif(unit STREQUAL "T")
      math(EXPR gb "${whole} * 1024")
    else()
      set(gb 0)
    endif()
    if(NOT (unit STREQUAL "" AND whole EQUAL 0) AND gb LESS MELVARRA_CCACHE_MIN_SIZE_GB)
      list(APPEND settings "CCACHE_MAXSIZE=${MELVARRA_CCACHE_MIN_SIZE_GB}G")
    endif()
  endif()

  set(launcher ${MELVARRA_ENV_PROGRAM} ${settings} ${MELVARRA_CCACHE_PROGRAM})
  set(MELVARRA_COMPILER_LAUNCHER "${launcher}" PARENT_SCOPE)
  set(CMAKE_C_COMPILER_LAUNCHER "${launcher}" PARENT_SCOPE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${launcher}" PARENT_SCOPE)
  message(STATUS "Compiler cache: ccache in ${cache_dir}")
endfunction()
