include_guard(GLOBAL)

# The dependency rule as a check of the link graph. Every folder names its layer with
# melvarra_layer(<layer>) (sub-folders inherit it; a single target may say otherwise through its
# MELVARRA_LAYER property); melvarra_check_layers() then fails the configure step when a target
# links a target of a higher layer. Among the features, the order is that of the list that
# app/features/CMakeLists.txt adds them in (melvarra_features): a feature links only the features
# listed before it and its own entry.

# Lowest first. lib: the libraries below the app (audio_io, channel, pitchwell); host: the program,
# which knows the app only through its entry point; top: tests, tools and benchmarks.
set(MELVARRA_LAYERS lib host core models data platform services kit features app main top)

define_property(DIRECTORY PROPERTY MELVARRA_LAYER INHERITED
  BRIEF_DOCS "Layer of the targets of this folder and its sub-folders"
  FULL_DOCS "One of MELVARRA_LAYERS; read by melvarra_check_layers().")
define_property(TARGET PROPERTY MELVARRA_LAYER
  BRIEF_DOCS "Layer of this target where it differs from its folder's"
  FULL_DOCS "One of MELVARRA_LAYERS; read by melvarra_check_layers().")

function(melvarra_layer layer)
  if(NOT layer IN_LIST MELVARRA_LAYERS)
    message(FATAL_ERROR "melvarra_layer: unknown layer '${layer}' (layers: ${MELVARRA_LAYERS})")
  endif()
  set_property(DIRECTORY PROPERTY MELVARRA_LAYER ${layer})
endfunction()

# melvarra_features(<feature or feature/sub-folder>...): the feature order, lowest first.
function(melvarra_features)
  set_property(GLOBAL PROPERTY MELVARRA_FEATURE_ORDER ${ARGN})
  set_property(GLOBAL PROPERTY MELVARRA_FEATURE_ROOT "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

function(melvarra_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    melvarra_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Sets <out_rank> to a number that orders the target's layer and <out_name> to a readable name;
# both empty for targets that link nothing of ours (custom targets).
function(melvarra_target_rank target out_rank out_name)
  set(${out_rank} "" PARENT_SCOPE)
  set(${out_name} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "UTILITY")
    return()
  endif()
  get_target_property(layer ${target} MELVARRA_LAYER)
  get_target_property(dir ${target} SOURCE_DIR)
  if(NOT layer)
    get_property(layer DIRECTORY "${dir}" PROPERTY MELVARRA_LAYER)
  endif()
  if(NOT layer)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${dir}")
    message(FATAL_ERROR "${target} (${rel}) has no layer: call melvarra_layer() in its folder's CMakeLists.txt")
  endif()
  list(FIND MELVARRA_LAYERS ${layer} index)
  math(EXPR rank "${index} * 1000")
  set(name ${layer})
  if(layer STREQUAL "features")
    get_property(order GLOBAL PROPERTY MELVARRA_FEATURE_ORDER)
    get_property(root GLOBAL PROPERTY MELVARRA_FEATURE_ROOT)
    file(RELATIVE_PATH rel "${root}" "${dir}")
    # The longest listed entry that holds the target's folder.
    set(best "")
    set(best_index -1)
    set(i 0)
    foreach(entry ${order})
      string(LENGTH "${entry}" length)
      string(LENGTH "${best}" best_length)
      if((rel STREQUAL entry OR rel MATCHES "^${entry}/") AND length GREATER best_length)
        set(best "${entry}")
        set(best_index ${i})
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
    if(best_index LESS 0)
      message(FATAL_ERROR "${target} (app/features/${rel}) is in no feature of the list in app/features/CMakeLists.txt")
    endif()
    math(EXPR rank "${rank} + 1 + ${best_index}")
    set(name "features/${best}")
  endif()
  set(${out_rank} ${rank} PARENT_SCOPE)
  set(${out_name} ${name} PARENT_SCOPE)
endfunction()

# Sets <out> to the targets that <target> links itself, privately or in its usage requirements
# (aliases resolved; imported targets included).
function(melvarra_direct_links target out)
  set(items "")
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND items ${direct})
    endif()
  endif()
  get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
  if(usage)
    list(APPEND items ${usage})
  endif()
  set(links "")
  foreach(item ${items})
    # Private links of static libraries reach the usage requirements as $<LINK_ONLY:…>; links
    # made from another folder are bracketed by ::@(…) markers.
    if(item MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(item MATCHES "^::@" OR item MATCHES "^\\$<" OR NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item "${aliased}")
    endif()
    list(APPEND links "${item}")
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

function(melvarra_check_layers)
  melvarra_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  set(violations "")
  foreach(target ${targets})
    melvarra_target_rank(${target} rank name)
    if(rank STREQUAL "")
      continue()
    endif()
    melvarra_direct_links(${target} links)
    foreach(item ${links})
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      melvarra_target_rank(${item} dep_rank dep_name)
      if(NOT dep_rank STREQUAL "" AND dep_rank GREATER rank)
        list(APPEND violations "  ${target} (${name}) links ${item} (${dep_name})")
      endif()
    endforeach()
  endforeach()
  if(violations)
    list(REMOVE_DUPLICATES violations)
    string(REPLACE ";" "\n" lines "${violations}")
    message(FATAL_ERROR "Targets link upward (layers, lowest first: ${MELVARRA_LAYERS}; features in the "
      "order of app/features/CMakeLists.txt):\n${lines}")
  endif()
endfunction()
