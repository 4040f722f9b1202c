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
