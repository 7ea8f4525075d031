# CheckSettingsKeys.cmake - run with `cmake -DROOT=<source tree> -P CheckSettingsKeys.cmake`.
# Fails when application code reads or writes a setting or a piece of kept state through the
# store's string-named calls with its name written out ("aiProvider", or "aiParam." + name), or
# held in a string constant (`constexpr const char* kPinned = "pinnedFolders"`, in the file or
# in a header): settings and state are named by the typed keys of settings/Keys.hpp and
# settings/StateKeys.hpp (a family by its function, keys::aiParam(name)), whose types and
# defaults the settings tests check. Tests and their fixtures speak of the stored form and may
# write names out; so may comments.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT must name the source tree")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/CheckSources.cmake)
tovra_check_sources(sources Tovra/*.cpp Tovra/*.hpp TovraPreview/*.cpp TovraPreview/*.hpp)
set(headers ${sources})
list(FILTER headers INCLUDE REGEX "\\.hpp$")

# A store is reached as `defaults`, `defaults_` or `defaults()`, through `.` or `->`.
set(store "defaults_?(\\(\\))?(\\.|->)")
set(named "(value|storedValue|registeredValue|string|boolValue|boolean|number|integer|stringArray|set|remove)")
set(call "${store}${named}\\(\"|${store}(setMany|registerDefaults)\\(\\{+\"")
# A constant by the house's naming (`kName`, maybe qualified) handed to a string-named call.
set(constant_call "${store}${named}\\(([A-Za-z_][A-Za-z0-9_]*::)*k[A-Z][A-Za-z0-9_]*[,)]")
set(failures 0)

# tovra_string_constant(<out> <name> <files...>): the text that a string constant `name` is
# declared with in one of the files (char pointer, string_view or string); empty when none.
# A typed key named the same way (`Key<bool> kOpen{"…"}`) is no string constant.
function(tovra_string_constant out name)
  set(declaration "(char[ \t]*\\*|string_view|string)[ \t]+(const[ \t]+)?${name}[ \t]*(=|\\{)[ \t]*\"([^\"]*)\"")
  foreach(file ${ARGN})
    file(STRINGS ${ROOT}/${file} found REGEX "${declaration}" LIMIT_COUNT 1)
    if(found)
      string(REGEX MATCH "${declaration}" match "${found}")
      set(${out} "${CMAKE_MATCH_4}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

foreach(source ${sources})
  tovra_code_lines(lines ${source} "${call}")
  foreach(line ${lines})
    string(REGEX MATCH "(${call})[^\"]*\"" found "${line}")
    string(REGEX REPLACE ".*\"([^\"]*)\"$" "\\1" key "${found}")
    message(SEND_ERROR "${source}: names the setting \"${key}\" as a string; use its typed key")
    math(EXPR failures "${failures} + 1")
  endforeach()

  tovra_code_lines(lines ${source} "${constant_call}")
  foreach(line ${lines})
    string(REGEX MATCH "${constant_call}" found "${line}")
    string(REGEX MATCH "k[A-Z][A-Za-z0-9_]*[,)]$" name "${found}")
    string(REGEX REPLACE "[,)]$" "" name "${name}")
    tovra_string_constant(key ${name} ${source} ${headers})
    if(NOT key STREQUAL "")
      message(SEND_ERROR "${source}: names the setting \"${key}\" through the string ${name}; use its typed key")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} setting(s) named as strings")
endif()
