# CheckSources.cmake - what the tree checks read, included by them (run with `cmake -P`).

# tovra_check_sources(<out> <patterns...>): the files below ROOT matching the glob patterns
# (relative to ROOT), without tests, their fixtures and the test kit: those speak as the wire
# and the stored files do.
function(tovra_check_sources out)
  set(globs)
  foreach(pattern ${ARGN})
    list(APPEND globs ${ROOT}/${pattern})
  endforeach()
  file(GLOB_RECURSE found RELATIVE ${ROOT} ${globs})
  list(FILTER found EXCLUDE REGEX "(^|/)tests/|^Tovra/testing/")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tovra_code_lines(<out> <source> <regex>): the lines of ROOT/<source> matching <regex>, but for
# those that begin a comment.
function(tovra_code_lines out source regex)
  file(STRINGS ${ROOT}/${source} lines REGEX "${regex}")
  list(FILTER lines EXCLUDE REGEX "^[ \t]*(//|/?\\*)")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()
