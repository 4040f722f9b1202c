include_guard(GLOBAL)

# melvarra_bind_libzip(<target>): <target> calls libzip through libzip_binding.cpp, which loads it
# on first use by the name the system knows it by at run time (its SONAME); nothing links it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED libzip)
find_library(MELVARRA_LIBZIP_FILE NAMES zip HINTS ${LIBZIP_LIBRARY_DIRS} REQUIRED)
execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${MELVARRA_LIBZIP_FILE}
                OUTPUT_VARIABLE MELVARRA_LIBZIP_HEADERS RESULT_VARIABLE MELVARRA_LIBZIP_OBJDUMP)
string(REGEX MATCH "SONAME +([^ \r\n]+)" MELVARRA_LIBZIP_SONAME_LINE "${MELVARRA_LIBZIP_HEADERS}")
if(NOT MELVARRA_LIBZIP_OBJDUMP EQUAL 0 OR NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "cannot read the SONAME of ${MELVARRA_LIBZIP_FILE}")
endif()
set(MELVARRA_LIBZIP_SONAME "${CMAKE_MATCH_1}")

function(melvarra_bind_libzip target)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../app/features/settings/auto_backup/libzip_binding.cpp)
  set_source_files_properties(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../app/features/settings/auto_backup/libzip_binding.cpp
    TARGET_DIRECTORY ${target} PROPERTIES COMPILE_DEFINITIONS MELVARRA_LIBZIP_SONAME="${MELVARRA_LIBZIP_SONAME}")
  target_include_directories(${target} PUBLIC ${LIBZIP_INCLUDE_DIRS})
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()
