# CheckPageKinds.cmake - run with `cmake -DROOT=<source tree> -P CheckPageKinds.cmake`.
# Fails when application or page code writes a dotted page message kind ("doc.pull") as a string
# literal: kinds are named by the constants made from web/src/kinds.json (PageKind::docPull on
# the application's side, ToPage.docPull on the page's), which the compiler and the page's
# tables check against the list. Tests, their fixtures and the benchmarks speak to pages as the
# wire does and may write kinds out; so may comments.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT must name the source tree")
endif()

file(READ ${ROOT}/web/src/kinds.json list)
set(kinds)
foreach(direction toPage fromPage)
  string(JSON count LENGTH "${list}" ${direction})
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON kind GET "${list}" ${direction} ${i})
    if(kind MATCHES "\\.")
      list(APPEND kinds "${kind}")
    endif()
  endforeach()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/CheckSources.cmake)
set(patterns web/src/*.js)
foreach(folder Tovra TovraCore TovraPreview core platform)
  list(APPEND patterns ${folder}/*.cpp ${folder}/*.hpp ${folder}/*.h ${folder}/*.c)
endforeach()
tovra_check_sources(sources ${patterns})

set(literal "[\"'`]([a-zA-Z]+(\\.[a-zA-Z]+)+)[\"'`]")
set(failures 0)
foreach(source ${sources})
  tovra_code_lines(lines ${source} "${literal}")
  foreach(line ${lines})
    string(REGEX MATCHALL "${literal}" quoted "${line}")
    foreach(text ${quoted})
      string(REGEX REPLACE "^.(.*).$" "\\1" text "${text}")
      if(text IN_LIST kinds)
        message(SEND_ERROR "${source}: writes the page kind \"${text}\" as a string; name it by its constant")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} page kind(s) written as strings")
endif()
