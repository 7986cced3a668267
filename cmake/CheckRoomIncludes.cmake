cmake_minimum_required(VERSION 3.25)
# Fails when one of FILES, sources of the core's room ROOM, includes a
# header of a room of range_index/ that is not in ALLOWED; else touches
# STAMP. Run by kavrel_core_room (CoreRoom.cmake) as `cmake -P`.
# ALLOWED and FILES come joined by "|".
string(REPLACE "|" ";" ALLOWED "${ALLOWED}")
string(REPLACE "|" ";" FILES "${FILES}")
set(refused "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"range_index/")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"range_index/([^/\"]+)/" _ "${line}")
    set(included "${CMAKE_MATCH_1}")
    if(included STREQUAL "" OR NOT included IN_LIST ALLOWED)
      string(STRIP "${line}" line)
      string(APPEND refused "\n  ${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR
    "range_index/${ROOM} may include only the rooms ${ALLOWED}:${refused}")
endif()
file(TOUCH "${STAMP}")
