# The rooms of the core: each folder of range_index/ is a static library
# that may use only the rooms named after USES (and what those use). The
# build refuses a source that includes a header of any other room: before
# the library compiles, CheckRoomIncludes.cmake reads its sources' includes.
#
#   kavrel_core_room(<room> [USES <room>...] SOURCES <file>...
#                    [LIBRARIES <target>...])
#
# makes the library range_index_<room> of the files in range_index/<room>/.
function(kavrel_core_room room)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "USES;SOURCES;LIBRARIES")
  set(target range_index_${room})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_features(${target} PUBLIC cxx_std_20)
  set(allowed ${room})
  foreach(used IN LISTS ARG_USES)
    target_link_libraries(${target} PUBLIC range_index_${used})
    get_target_property(used_allowed range_index_${used} KAVREL_ROOMS)
    list(APPEND allowed ${used_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_target_properties(${target} PROPERTIES KAVREL_ROOMS "${allowed}")
  if(ARG_LIBRARIES)
    target_link_libraries(${target} PUBLIC ${ARG_LIBRARIES})
  endif()

  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/
       OUTPUT_VARIABLE paths)
  # Lists go to the script joined by "|": a ";" would split the argument.
  list(JOIN allowed "|" allowed_text)
  list(JOIN paths "|" paths_text)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOM=${room} -DALLOWED=${allowed_text}
            -DFILES=${paths_text} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckRoomIncludes.cmake
    DEPENDS ${paths} ${PROJECT_SOURCE_DIR}/cmake/CheckRoomIncludes.cmake
    COMMENT "Checking what range_index/${room} includes"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
