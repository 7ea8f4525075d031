# CheckSettingsKeys.cmake - run with `cmake -DROOT=<source tree> -P CheckSettingsKeys.cmake`.
# Fails when application code reads or writes a setting through the store's string-named calls
# with a key written out ("aiProvider", or "aiParam." + name): settings are named by the typed
# keys of settings/Keys.hpp (a family by its function, keys::aiParam(name)), whose types and
# defaults the settings tests check against the schema. Tests and their fixtures speak of the
# stored form and may write keys out; so may comments.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT must name the source tree")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/CheckSources.cmake)
tovra_check_sources(sources Tovra/*.cpp Tovra/*.hpp TovraPreview/*.cpp TovraPreview/*.hpp)

# A store is reached as `defaults`, `defaults_` or `defaults()`, through `.` or `->`.
set(store "defaults_?(\\(\\))?(\\.|->)")
set(named "(value|storedValue|registeredValue|string|boolValue|boolean|number|integer|stringArray|set|remove)")
set(call "${store}${named}\\(\"|${store}(setMany|registerDefaults)\\(\\{+\"")
set(failures 0)
foreach(source ${sources})
  tovra_code_lines(lines ${source} "${call}")
  foreach(line ${lines})
    string(REGEX MATCH "(${call})[^\"]*\"" found "${line}")
    string(REGEX REPLACE ".*\"([^\"]*)\"$" "\\1" key "${found}")
    message(SEND_ERROR "${source}: names the setting \"${key}\" as a string; use its typed key")
    math(EXPR failures "${failures} + 1")
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} setting(s) named as strings")
endif()
