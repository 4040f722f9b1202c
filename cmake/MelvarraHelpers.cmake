include_guard(GLOBAL)
include(GoogleTest)

# melvarra_add_asset(<source file> <path under assets>)
# Copies a source asset into build/data/assets at build time; the app reads it through assetPath().
add_custom_target(melvarra_assets ALL)
function(melvarra_add_asset source rel)
  get_filename_component(src "${source}" ABSOLUTE)
  set(dst "${MELVARRA_ASSET_DIR}/${rel}")
  string(MAKE_C_IDENTIFIER "asset_${rel}" target)
  add_custom_command(OUTPUT "${dst}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${src}" "${dst}"
    DEPENDS "${src}"
    COMMENT "Asset ${rel}")
  add_custom_target(${target} DEPENDS "${dst}")
  add_dependencies(melvarra_assets ${target})
endfunction()

# melvarra_add_gtest(<name> LABEL <label> SOURCES ... LIBS ... [ENVIRONMENT ...])
# One GoogleTest binary per area; every test gets a fixed time zone and offscreen Qt.
function(melvarra_add_gtest name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} mlv_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_dependencies(${name} melvarra_assets)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT 300)
  # gtest_discover_tests splits a list-valued ENVIRONMENT into separate arguments, so the
  # environment is set by an include file that ctest reads after the discovered tests.
  set(env "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin;LC_ALL=C.UTF-8")
  if(T_ENVIRONMENT)
    list(APPEND env ${T_ENVIRONMENT})
  endif()
  set(envfile "${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake")
  file(GENERATE OUTPUT "${envfile}"
    CONTENT "set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${envfile}")
endfunction()

# add_audio_test(<gtest target> [ENVIRONMENT <VAR=value>...] [LABELS <label>...])
# add_audio_test(NAME <name> COMMAND <command> [<arg>...] [ENVIRONMENT <VAR=value>...])
# Registers tests that play through the audio rig (tools/audio-rig): label audio; the audio_rig
# fixture, whose setup and cleanup tests start and stop the rig around them; and the audio_rig
# resource lock, so that no two of them play into the null sink at once. They find the rig through
# the record file named by AUDIO_RIG_RECORD.
set(MELVARRA_AUDIO_RIG_RECORD "${CMAKE_BINARY_DIR}/audio-rig.dir")
function(melvarra_audio_rig_fixture)
  get_property(defined GLOBAL PROPERTY MELVARRA_AUDIO_RIG_FIXTURE)
  if(defined)
    return()
  endif()
  set_property(GLOBAL PROPERTY MELVARRA_AUDIO_RIG_FIXTURE ON)
  foreach(step start stop)
    add_test(NAME audio_rig_${step} COMMAND "${CMAKE_SOURCE_DIR}/tools/audio-rig" ${step})
    set_tests_properties(audio_rig_${step} PROPERTIES
      LABELS audio TIMEOUT 60 ENVIRONMENT "AUDIO_RIG_RECORD=${MELVARRA_AUDIO_RIG_RECORD}")
  endforeach()
  set_tests_properties(audio_rig_start PROPERTIES FIXTURES_SETUP audio_rig)
  set_tests_properties(audio_rig_stop PROPERTIES FIXTURES_CLEANUP audio_rig)
endfunction()

function(add_audio_test)
  cmake_parse_arguments(A "" "NAME" "COMMAND;ENVIRONMENT;LABELS" ${ARGN})
  melvarra_audio_rig_fixture()
  set(env "AUDIO_RIG_RECORD=${MELVARRA_AUDIO_RIG_RECORD};LC_ALL=C.UTF-8;TZ=Europe/Berlin")
  if(A_ENVIRONMENT)
    list(APPEND env ${A_ENVIRONMENT})
  endif()
  # Alone: a rig test judges real-time audio, and parallel CPU-heavy tests make the sound server
  # miss its deadlines (dropouts inside the recorded tones).
  set(props LABELS audio FIXTURES_REQUIRED audio_rig RESOURCE_LOCK audio_rig RUN_SERIAL TRUE TIMEOUT 300)
  if(A_NAME)
    add_test(NAME ${A_NAME} COMMAND ${A_COMMAND})
    set_tests_properties(${A_NAME} PROPERTIES ${props} ENVIRONMENT "${env}")
    return()
  endif()
  list(GET A_UNPARSED_ARGUMENTS 0 target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  # As in melvarra_add_gtest: a list-valued ENVIRONMENT (and LABELS) goes through an include file.
  set(labels audio ${A_LABELS})
  set(envfile "${CMAKE_CURRENT_BINARY_DIR}/${target}_audio_env.cmake")
  file(GENERATE OUTPUT "${envfile}"
    CONTENT "set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${env}\" LABELS \"${labels}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${envfile}")
endfunction()

# melvarra_ui_suites(<gtest target> <suite prefix>)
# Labels the tests of a melvarra_add_gtest binary whose suite names begin with the prefix "ui" as
# well; ctest reads the label when it reads the discovered tests, like the environment.
function(melvarra_ui_suites name prefix)
  set(labels "${CMAKE_CURRENT_BINARY_DIR}/${name}_ui_labels.cmake")
  file(GENERATE OUTPUT "${labels}" CONTENT "foreach(t IN LISTS ${name}_TESTS)
  if(t MATCHES \"^${prefix}\")
    set_tests_properties(\"\${t}\" PROPERTIES LABELS ui)
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels}")
endfunction()

# melvarra_build_path(<target> <PRIVATE|PUBLIC> <NAME> <path in the build tree, generator expressions allowed>)
# Defines NAME as the path relative to the build tree's root; the code reads it through
# test_build_tree::path(NAME) (audio_io/tests/support/build_tree.h). Absolute folders on the
# command line would keep the compiler cache from serving a clone in another folder.
function(melvarra_build_path target scope name path)
  target_compile_definitions(${target} ${scope} "${name}=\"$<PATH:RELATIVE_PATH,${path},${CMAKE_BINARY_DIR}>\"")
  target_link_libraries(${target} ${scope} melvarra_build_tree)
endfunction()

# melvarra_soname(<variable> <library>): the name the linker would record for system library
# <library> (libfoo.so.3), read from the library itself, for code that opens it on its first use.
function(melvarra_soname var library)
  find_library(MELVARRA_SONAME_LIBRARY_${library} NAMES ${library} REQUIRED)
  set(path "${MELVARRA_SONAME_LIBRARY_${library}}")
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${path}" OUTPUT_VARIABLE dump RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "melvarra_soname: cannot read the SONAME of ${path} with '${CMAKE_OBJDUMP} -p'")
  endif()
  set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# melvarra_data_module(<name> <entry source> <library>): lib<name>.so beside data/libapp.so, opened
# on first use; it carries <library> and exports only the entry its source defines.
function(melvarra_data_module name entry library)
  add_library(${name} MODULE ${entry})
  target_link_libraries(${name} PRIVATE ${library})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    OUTPUT_NAME ${name}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${MELVARRA_DATA_DIR}")
endfunction()
