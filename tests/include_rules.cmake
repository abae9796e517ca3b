# Includes name their room and read downward:
# - every quoted include of the sources is a path from the source folder ("verification/Sheet.h")
#   to a file that is there, or a header the build generates;
# - a header under a room's internal/ folder is included by that room, its tests and the tests'
#   shared support only;
# - a room's source includes its own room and the rooms its room reaches through the edges below,
#   and nothing else: a room never includes a room above it or beside it, nor a test's header. The
#   tests (tests/), the benchmarks (bench/) and the fuzz targets (fuzz/) stand above every room and
#   include the rooms they test;
# - with LINKS (the rooms' links as the build has them, written by tests/CMakeLists.txt), every
#   room the build has reaches through the edges below exactly the rooms its targets reach through
#   target_link_libraries.
#   cmake -DROOT=<source folder> [-DLINKS=<build>/room_links.txt] -P tests/include_rules.cmake
cmake_minimum_required(VERSION 3.22)

# The rooms and the rooms each one links directly ("room: room room …"), as the rooms' CMakeLists
# say in target_link_libraries (Qt and the other packages left out). A new room gets a row; a new
# link between rooms gets its edge here in the same change.
set(edges
  "calc:"
  "numbertext: calc"
  "jsontext:"
  "verification: numbertext calc"
  "uncertainty: verification jsontext"
  "files:"
  "csv:"
  "xlsx: numbertext csv"
  "laboratory: numbertext"
  "record: verification laboratory uncertainty"
  "db: record verification calc laboratory"
  "instruments: numbertext"
  "station: instruments verification record db numbertext calc laboratory"
  "certificates: db record csv xlsx calc report platform files laboratory"
  "cli: verification csv jsontext db record certificates xlsx station files laboratory"
  "sim: instruments csv numbertext verification"
  "platform: verification"
  "report: record calc files"
  "standards: db numbertext record platform"
  "translations:"
  "records: db platform csv xlsx translations laboratory"
  "stationui: station db record platform translations verification calc"
  "ui: platform verification record db report records certificates standards stationui translations laboratory"
  "app: ui db"
  "packaging:"
)

# Includes that cross the floors today, each "source include": tolerated while they are there, and
# a line here that no longer names an include of its source is a fault, so the list only shrinks.
set(known_crossings
)

# Reads rows "room: room room …" into <prefix><room> lists and the rooms into <prefix>rooms.
function(read_rows rows prefix)
  set(rooms "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([^: ]+):(.*)$")
      message(FATAL_ERROR "Not a row \"room: room …\": \"${row}\"")
    endif()
    set(room "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" reached)
    string(REGEX REPLACE "[ \t]+" ";" reached "${reached}")
    list(APPEND rooms ${room})
    set(${prefix}${room} ${reached} PARENT_SCOPE)
  endforeach()
  set(${prefix}rooms ${rooms} PARENT_SCOPE)
endfunction()

# The rooms that room reaches through the rows read with prefix (itself only through a circle).
function(reach_of room prefix out)
  set(seen "")
  set(queue ${${prefix}${room}})
  while(queue)
    list(POP_FRONT queue next)
    if(NOT next IN_LIST seen)
      list(APPEND seen ${next})
      list(APPEND queue ${${prefix}${next}})
    endif()
  endwhile()
  list(SORT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The room a path from the source folder lies in: its first folder, and for a room's tests
# (tests/ROOM/…) the room they test.
function(room_of path out)
  string(REGEX REPLACE "^tests/" "" path "${path}")
  string(REGEX MATCH "^[^/]+" room "${path}")
  set(${out} "${room}" PARENT_SCOPE)
endfunction()

read_rows("${edges}" "edge_")
set(faults "")
foreach(room IN LISTS edge_rooms)
  reach_of(${room} "edge_" reach_${room})
  foreach(reached IN LISTS edge_${room})
    if(NOT reached IN_LIST edge_rooms)
      list(APPEND faults "the row of ${room} names ${reached}, which has no row")
    endif()
  endforeach()
  if(room IN_LIST reach_${room})
    list(APPEND faults "the edges run in a circle through ${room}")
  endif()
endforeach()

# The table against the build's links: the same reach for every room the build has.
if(LINKS)
  file(STRINGS ${LINKS} link_rows)
  read_rows("${link_rows}" "link_")
  foreach(room IN LISTS link_rooms)
    if(NOT room IN_LIST edge_rooms)
      list(APPEND faults "the room ${room} has targets but no row in the table of edges")
      continue()
    endif()
    reach_of(${room} "link_" linked)
    set(tabled "")
    foreach(reached IN LISTS reach_${room})
      # A room the build does not have yet reaches nothing there; a circle is said above.
      if(reached IN_LIST link_rooms AND NOT reached STREQUAL room)
        list(APPEND tabled ${reached})
      endif()
    endforeach()
    foreach(reached IN LISTS linked)
      if(NOT reached IN_LIST tabled)
        list(APPEND faults "target_link_libraries takes ${room} to ${reached}, the table of edges does not")
      endif()
    endforeach()
    foreach(reached IN LISTS tabled)
      if(NOT reached IN_LIST linked)
        list(APPEND faults "the table of edges takes ${room} to ${reached}, target_link_libraries does not")
      endif()
    endforeach()
  endforeach()
endif()

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.cpp ${ROOT}/*.h)
set(crossings_seen "")
foreach(source IN LISTS sources)
  if(source MATCHES "^build|^\\.git/|/corpus/")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  room_of(${source} own)
  # The tests, the benchmarks and the fuzz targets stand above every room.
  set(above FALSE)
  if(source MATCHES "^(tests|bench|fuzz)/")
    set(above TRUE)
  elseif(NOT own IN_LIST edge_rooms)
    list(APPEND faults "${source}: its room ${own} has no row in the table of edges")
    continue()
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    if(name MATCHES "^ui_[A-Za-z0-9]+\\.h$" OR name STREQUAL "vestrel/Version.h" OR name MATCHES "^moc_")
      continue()
    endif()
    if(NOT EXISTS ${ROOT}/${name} OR NOT name MATCHES "/")
      list(APPEND faults "${source}: \"${name}\" is not a path from the source folder")
      continue()
    endif()
    room_of(${name} room)
    if(name MATCHES "^([^/]+)/internal/")
      # The tests' shared support reaches into the rooms it sets up for them.
      if(NOT room STREQUAL own AND NOT source MATCHES "^tests/support/")
        list(APPEND faults "${source}: \"${name}\" belongs to the room ${room}")
      endif()
    endif()
    if(above)
      continue()
    endif()
    if("${source} ${name}" IN_LIST known_crossings)
      list(APPEND crossings_seen "${source} ${name}")
    elseif(name MATCHES "^tests/")
      list(APPEND faults "${source}: \"${name}\" is a test's, not the program's")
    elseif(NOT room STREQUAL own AND NOT room IN_LIST reach_${own})
      list(APPEND faults "${source}: \"${name}\" reads from ${room}, which ${own} does not reach: no edge ${own} → ${room}, directly or through other rooms")
    endif()
  endforeach()
endforeach()
foreach(crossing IN LISTS known_crossings)
  if(NOT crossing IN_LIST crossings_seen)
    list(APPEND faults "\"${crossing}\" is no longer an include of its source: take it off known_crossings")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that break the rules:\n  ${text}")
endif()
