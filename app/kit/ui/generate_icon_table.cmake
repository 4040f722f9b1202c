# Writes the icon name → code point table (one C++ initializer per line) from the icon
# package's SCSS map: lines of the form   "name": e8b6,
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DINPUT=_variables.scss -DOUTPUT=table.inc -P generate_icon_table.cmake")
endif()
file(STRINGS "${INPUT}" lines REGEX "^[ \t]*\"[a-z0-9_]+\": *[0-9a-fA-F]+,?[ \t]*$")
# By name, as the lookup searches it: a quote sorts before any letter of a name, so the lines sort
# as their names do.
list(TRANSFORM lines STRIP)
list(SORT lines)
set(body "// Generated from ${INPUT}; do not edit.\n")
set(count 0)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[ \t]*\"([a-z0-9_]+)\": *([0-9a-fA-F]+).*$" "{\"\\1\", 0x\\2}," entry "${line}")
  string(APPEND body "${entry}\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count LESS 1000)
  message(FATAL_ERROR "${INPUT} holds only ${count} icon names; the package layout changed")
endif()
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
