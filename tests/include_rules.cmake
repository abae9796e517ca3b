# Includes name their room: every quoted include of the sources is a path from the source folder
# ("verification/Sheet.h") to a file that is there, or a header the build generates; and a header
# under a room's internal/ folder is included by that room, its tests and the tests' shared
# support only.
#   cmake -DROOT=<source folder> -P tests/include_rules.cmake
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.cpp ${ROOT}/*.h)
set(faults "")
foreach(source IN LISTS sources)
  if(source MATCHES "^build|^\\.git/|/corpus/")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  string(REGEX MATCH "^(tests/)?[^/]+" own ${source})
  string(REGEX REPLACE "^tests/" "" own ${own})
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    if(name MATCHES "^ui_[A-Za-z0-9]+\\.h$" OR name STREQUAL "vestrel/Version.h" OR name MATCHES "^moc_")
      continue()
    endif()
    if(NOT EXISTS ${ROOT}/${name} OR NOT name MATCHES "/")
      list(APPEND faults "${source}: \"${name}\" is not a path from the source folder")
    elseif(name MATCHES "^([^/]+)/internal/")
      string(REGEX REPLACE "^([^/]+)/internal/.*" "\\1" room ${name})
      # The tests' shared support reaches into the rooms it sets up for them.
      if(NOT room STREQUAL own AND NOT source MATCHES "^tests/support/")
        list(APPEND faults "${source}: \"${name}\" belongs to the room ${room}")
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that break the rules:\n  ${text}")
endif()
