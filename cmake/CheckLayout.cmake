# CheckLayout.cmake - run with `cmake -DROOT=<source tree> -P CheckLayout.cmake`.
# Fails when a file under Tovra/ includes a folder its own folder may not use: a feature folder
# uses the shared layers only, never another feature or app/, and no application file reaches
# into the core library other than through TovraCore/.

cmake_minimum_required(VERSION 3.25)

# What each folder may include besides itself. Feature folders (any folder not listed) may use
# every layer; app/ wires everything and may include anything.
set(layers platform TovraCore storage shell settings document folders notes web editor)
set(allowed_storage platform TovraCore)
set(allowed_shell platform)
set(allowed_settings platform storage shell)
set(allowed_document platform TovraCore storage shell)
set(allowed_folders platform TovraCore storage shell settings document)
set(allowed_notes platform TovraCore storage shell settings document folders)
set(allowed_web platform TovraCore storage shell document)
set(allowed_editor platform TovraCore storage shell settings document web)
set(allowed_testing ${layers})

if(NOT ROOT)
  message(FATAL_ERROR "ROOT must name the source tree")
endif()
file(GLOB_RECURSE sources RELATIVE ${ROOT}/Tovra ${ROOT}/Tovra/*.cpp ${ROOT}/Tovra/*.hpp)
set(failures 0)
foreach(source ${sources})
  string(REGEX REPLACE "/.*" "" folder ${source})
  if(folder STREQUAL source)
    continue()  # a file at the top of Tovra/
  endif()
  if(folder STREQUAL "app")
    set(allowed ${layers} app testing)
    file(GLOB features LIST_DIRECTORIES true RELATIVE ${ROOT}/Tovra ${ROOT}/Tovra/*)
    list(APPEND allowed ${features})
  elseif(DEFINED allowed_${folder})
    set(allowed ${allowed_${folder}})
  else()
    set(allowed ${layers})
  endif()
  # Tests may use the shared fixtures as well.
  if(source MATCHES "/tests/")
    list(APPEND allowed testing)
  endif()
  file(STRINGS ${ROOT}/Tovra/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" included "${line}")
    if(included MATCHES "^core/" OR included MATCHES "^tovra_core" OR included MATCHES "^tovra_wire")
      message(SEND_ERROR "Tovra/${source}: includes ${included}; the core is reached only through TovraCore/")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    if(NOT included MATCHES "/")
      continue()  # a system or library header
    endif()
    string(REGEX REPLACE "/.*" "" target ${included})
    if(target STREQUAL folder OR (NOT EXISTS ${ROOT}/Tovra/${target} AND NOT target IN_LIST layers))
      continue()  # its own folder, or a library's header such as <nlohmann/json.hpp>
    endif()
    if(NOT target IN_LIST allowed)
      message(SEND_ERROR "Tovra/${source}: ${folder}/ may not include ${included}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) break the layout")
endif()
