include_guard(GLOBAL)

# How the tree builds fast, applied to every target at the end of the configure step
# (melvarra_speed_up_targets), so that no area's CMakeLists has to remember it:
# - Test code (targets under a tests/ folder) is built with MELVARRA_TEST_CODE_FLAGS: light
#   optimisation and line tables only. The library code under test keeps the build type's flags.
# - The heavy, stable headers (Qt, QCoro, nlohmann_json, GoogleTest) are precompiled once per kind
#   of target and reused by every target of that kind. A kind is what the target can include (Qt
#   core or widgets, GoogleTest), how its code is placed (-fPIC for libraries, -fPIE for programs)
#   and whether it is test code: GCC accepts a precompiled header only where all of these match.
#   Targets with compile options of their own keep to plain headers.

option(MELVARRA_PCH "Precompile the heavy, stable headers" ON)
set(MELVARRA_TEST_CODE_FLAGS -Og -g1 CACHE STRING "Compile flags of test code (after the build type's)")

set(MELVARRA_PCH_CORE_HEADERS
  <algorithm> <atomic> <chrono> <cmath> <cstdint> <functional> <map> <memory> <mutex> <optional>
  <stdexcept> <string> <utility> <vector>
  <QByteArray> <QDebug> <QDir> <QFile> <QFileInfo> <QFuture> <QHash> <QList> <QObject> <QPointer>
  <QPromise> <QSet> <QString> <QStringList> <QTimer> <QUrl>
  <qcoro/qcorotask.h> <qcoro/qcorofuture.h> <nlohmann/json.hpp>)
set(MELVARRA_PCH_WIDGETS_HEADERS
  <QColor> <QEvent> <QHBoxLayout> <QLabel> <QPainter> <QVBoxLayout> <QWidget>)
# Not QtTest's <QTest>: it tests which Qt modules the target links, which differs between tests.
set(MELVARRA_PCH_TEST_HEADERS
  <gtest/gtest.h> <gmock/gmock.h> <QCoreApplication> <QEventLoop> <QProcess> <QSignalSpy> <QTemporaryDir>)
set(MELVARRA_PCH_PLAIN_TEST_HEADERS
  <algorithm> <atomic> <chrono> <cmath> <cstdint> <functional> <memory> <mutex> <string> <vector>
  <gtest/gtest.h>)

# Whether a precompiled header builds and is used here at all; a failure leaves the build without.
function(melvarra_pch_works out)
  set(dir "${CMAKE_BINARY_DIR}/pch-check")
  file(WRITE "${dir}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\nproject(PchCheck CXX)\n"
    "set(CMAKE_CXX_STANDARD 20)\nadd_library(owner STATIC owner.cpp)\n"
    "target_precompile_headers(owner PRIVATE <vector> <string>)\n"
    "add_library(user STATIC user.cpp)\ntarget_precompile_headers(user REUSE_FROM owner)\n"
    "target_compile_options(user PRIVATE -Werror=invalid-pch)\n")
  file(WRITE "${dir}/owner.cpp" "int owner() { return 1; }\n")
  file(WRITE "${dir}/user.cpp" "int user() { return static_cast<int>(std::vector<std::string>{\"a\"}.size()); }\n")
  try_compile(works PROJECT PchCheck SOURCE_DIR "${dir}" BINARY_DIR "${dir}/build"
    CMAKE_FLAGS "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}" OUTPUT_VARIABLE log)
  set(${out} ${works} PARENT_SCOPE)
endfunction()

# Sets <out> to every target <target> links, directly or through usage requirements (memoised).
function(melvarra_link_closure target out)
  get_property(known GLOBAL PROPERTY MELVARRA_CLOSURE_${target} SET)
  if(known)
    get_property(closure GLOBAL PROPERTY MELVARRA_CLOSURE_${target})
    set(${out} ${closure} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY MELVARRA_CLOSURE_${target} "") # cuts cycles
  melvarra_direct_links(${target} direct)
  set(closure "")
  foreach(dep ${direct})
    if(NOT dep IN_LIST closure)
      list(APPEND closure ${dep})
      melvarra_link_closure(${dep} more)
      list(APPEND closure ${more})
      list(REMOVE_DUPLICATES closure)
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY MELVARRA_CLOSURE_${target} ${closure})
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

# Sets <out> to the precompiled-header kind of <target>, or empty for none.
function(melvarra_pch_kind target out)
  set(${out} "" PARENT_SCOPE)
  melvarra_link_closure(${target} closure)
  list(APPEND closure ${target})
  set(core OFF)
  set(widgets OFF)
  set(gtest OFF)
  foreach(dep ${closure})
    if(dep STREQUAL "mlv_core")
      set(core ON)
    elseif(dep STREQUAL "Qt6::Widgets")
      set(widgets ON)
    elseif(dep MATCHES "^GTest::(gtest|gmock|gtest_main|gmock_main)$")
      set(gtest ON)
    endif()
  endforeach()
  if(core AND widgets AND gtest)
    set(kind test)
  elseif(gtest AND NOT core)
    set(kind plaintest)
  elseif(core AND widgets)
    set(kind widgets)
  elseif(core)
    set(kind core)
  else()
    return()
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

# The owner of one precompiled header: an object library of one generated, empty source.
function(melvarra_pch_owner kind placement test_code out)
  set(owner mlv_pch_${kind}_${placement})
  if(test_code)
    string(APPEND owner _test)
  endif()
  set(${out} ${owner} PARENT_SCOPE)
  if(TARGET ${owner})
    return()
  endif()
  set(source "${CMAKE_BINARY_DIR}/pch/${owner}.cpp")
  file(WRITE "${source}" "// The precompiled header of the targets of kind ${owner}.\n")
  add_library(${owner} OBJECT "${source}")
  set_target_properties(${owner} PROPERTIES AUTOMOC OFF MELVARRA_LAYER lib)
  if(placement STREQUAL "pie")
    # Programs are compiled with -fPIE; the header they reuse must be too.
    set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${owner} PRIVATE -fPIE)
  endif()
  if(test_code)
    target_compile_options(${owner} PRIVATE ${MELVARRA_TEST_CODE_FLAGS})
  endif()
  set(headers "")
  if(kind STREQUAL "plaintest")
    target_link_libraries(${owner} PRIVATE GTest::gtest)
    set(headers ${MELVARRA_PCH_PLAIN_TEST_HEADERS})
  else()
    target_link_libraries(${owner} PRIVATE Qt6::Core Qt6::Concurrent QCoro6::Core nlohmann_json::nlohmann_json)
    set(headers ${MELVARRA_PCH_CORE_HEADERS})
    if(kind STREQUAL "widgets" OR kind STREQUAL "test")
      target_link_libraries(${owner} PRIVATE Qt6::Widgets)
      list(APPEND headers ${MELVARRA_PCH_WIDGETS_HEADERS})
    endif()
    if(kind STREQUAL "test")
      target_link_libraries(${owner} PRIVATE Qt6::Test GTest::gtest GTest::gmock)
      list(APPEND headers ${MELVARRA_PCH_TEST_HEADERS})
    endif()
  endif()
  target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()

function(melvarra_speed_up_targets)
  set(pch ${MELVARRA_PCH})
  if(pch)
    melvarra_pch_works(works)
    if(NOT works)
      message(STATUS "Precompiled headers do not build with ${CMAKE_CXX_COMPILER}; building without them")
      set(pch OFF)
    endif()
  endif()
  melvarra_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  # Every target starts with the options of the top folder; only what it adds is its own.
  get_property(common_options DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY COMPILE_OPTIONS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    set(test_code OFF)
    if(dir MATCHES "/tests(/|$)")
      set(test_code ON)
      target_compile_options(${target} PRIVATE ${MELVARRA_TEST_CODE_FLAGS})
    endif()
    if(NOT pch)
      continue()
    endif()
    get_target_property(own_options ${target} COMPILE_OPTIONS)
    if(own_options)
      list(REMOVE_ITEM own_options ${common_options} ${MELVARRA_TEST_CODE_FLAGS})
    endif()
    get_target_property(own_pch ${target} PRECOMPILE_HEADERS)
    if(own_options OR own_pch)
      continue()
    endif()
    melvarra_pch_kind(${target} kind)
    if(NOT kind)
      continue()
    endif()
    set(placement pic)
    if(type STREQUAL "EXECUTABLE")
      set(placement pie)
    endif()
    melvarra_pch_owner(${kind} ${placement} ${test_code} owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    # A target whose usage requirements define something the header depends on gets GCC's
    # "not used because" warning and compiles from the plain headers: slower, never wrong.
    target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
  endforeach()
endfunction()
