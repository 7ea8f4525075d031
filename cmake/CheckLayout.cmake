# CheckLayout.cmake - run with `cmake -DROOT=<source tree> -P CheckLayout.cmake`.
# Fails when a file under Tovra/ includes a folder its own folder may not use: a layer uses only
# the layers below it, a feature folder uses the layers only, never another feature, app/ or the
# editor's controller, and no application file reaches into the core library other than through
# TovraCore/. The previewer (TovraPreview/) stands apart: it includes nothing of Tovra/,
# TovraCore/ or core/ (its tests may use the shared fixtures in Tovra/testing/).

cmake_minimum_required(VERSION 3.25)

# The layers, lowest first: each may use every layer before it. A new layer is one line here.
set(layers
  platform
  TovraCore
  storage
  shell
  settings
  document
  folders
  assets
  notes
  themes
  ai
  web
  ui
  editor
  doctools)

# A feature reaches its window through editor/WindowContext.hpp and editor/WindowFeature.hpp,
# never through the window's controller; nor, but in its tests, through the editor window behind
# the GTK one.
set(feature_refused editor/EditorController.hpp)
set(feature_code_refused editor/EditorWindow.hpp)

set(below)
foreach(layer ${layers})
  set(allowed_${layer} ${below})
  list(APPEND below ${layer})
endforeach()
# The shared test fixtures may use every layer.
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
  set(feature FALSE)
  if(folder STREQUAL "app")
    set(allowed ${layers} app testing)
    file(GLOB features LIST_DIRECTORIES true RELATIVE ${ROOT}/Tovra ${ROOT}/Tovra/*)
    list(APPEND allowed ${features})
  elseif(DEFINED allowed_${folder})
    set(allowed ${allowed_${folder}})
  else()
    set(allowed ${layers})
    set(feature TRUE)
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
    elseif(feature AND (included IN_LIST feature_refused
                        OR (included IN_LIST feature_code_refused AND NOT source MATCHES "/tests/")))
      message(SEND_ERROR "Tovra/${source}: a feature may not include ${included}; "
        "it reaches its window through editor/WindowContext.hpp and editor/WindowFeature.hpp")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
file(GLOB_RECURSE preview_sources RELATIVE ${ROOT}/TovraPreview ${ROOT}/TovraPreview/*.cpp ${ROOT}/TovraPreview/*.hpp)
file(GLOB application_folders LIST_DIRECTORIES true RELATIVE ${ROOT}/Tovra ${ROOT}/Tovra/*)
foreach(source ${preview_sources})
  file(STRINGS ${ROOT}/TovraPreview/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      continue()
    endif()
    string(REGEX REPLACE "/.*" "" target ${included})
    if(target STREQUAL "testing" AND source MATCHES "^tests/")
      continue()
    endif()
    if(target MATCHES "^(Tovra|TovraCore|core)$" OR target IN_LIST application_folders)
      message(SEND_ERROR "TovraPreview/${source}: includes ${included}; the previewer uses nothing of the application")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) break the layout")
endif()
