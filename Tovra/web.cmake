# The editor web host: web views, the "app:" scheme, the page message handler, requests to
# the page and the hidden diagram renderer. Its tests drive real WebKitGTK views, so ctest runs
# them under a private X server.
pkg_check_modules(TOVRA_WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)
find_package(nlohmann_json 3.10 REQUIRED)
find_program(TOVRA_XVFB_RUN xvfb-run)

set(TOVRA_WEBHOST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(tovra_web STATIC
  ${TOVRA_WEBHOST_DIR}/BridgeCaller.cpp
  ${TOVRA_WEBHOST_DIR}/BridgeHandler.cpp
  ${TOVRA_WEBHOST_DIR}/DiagramHost.cpp
  ${TOVRA_WEBHOST_DIR}/EditorWebView.cpp
  ${TOVRA_WEBHOST_DIR}/SchemeHandler.cpp
  ${TOVRA_WEBHOST_DIR}/WebPool.cpp)
target_include_directories(tovra_web PUBLIC ${TOVRA_WEBHOST_DIR})
target_compile_features(tovra_web PUBLIC cxx_std_20)
# The editor page's folder comes from tovra_shell's Resources::webDir(): the page built into
# the build folder (web/CMakeLists.txt) unless TOVRA_WEB_DIR names another.
target_link_libraries(tovra_web
  PUBLIC tovra_platform tovra_shell nlohmann_json::nlohmann_json
  PRIVATE PkgConfig::TOVRA_WEBKIT)

# The helpers of tests that drive real editor views, shared with the page's own tests.
add_library(tovra_web_testing INTERFACE)
target_include_directories(tovra_web_testing INTERFACE ${TOVRA_WEBHOST_DIR}/tests)
target_link_libraries(tovra_web_testing INTERFACE tovra_web PkgConfig::TOVRA_WEBKIT GTest::gtest)

# One executable per file: each starts its own web processes and GTK.
foreach(name WebScheme WebCall WebBridge WebView WebPool WebDiagram WebPage)
  string(TOLOWER ${name} lower)
  set(target ${lower}_test)
  add_executable(${target} ${TOVRA_WEBHOST_DIR}/tests/${name}Test.cpp)
  target_link_libraries(${target} PRIVATE tovra_web PkgConfig::TOVRA_WEBKIT GTest::gtest GTest::gtest_main)
  if(TOVRA_XVFB_RUN)
    add_test(NAME ${target} COMMAND ${TOVRA_XVFB_RUN} -a $<TARGET_FILE:${target}> --gtest_color=no)
  else()
    add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
  endif()
  set(environment "TOVRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};NO_AT_BRIDGE=1")
  if(TOVRA_SANITIZE)
    # Full stacks, so that the suppressions can see the library frames.
    list(APPEND environment "ASAN_OPTIONS=fast_unwind_on_malloc=0"
      "LSAN_OPTIONS=suppressions=${TOVRA_WEBHOST_DIR}/tests/WebLeakSuppressions.txt")
  endif()
  set_tests_properties(${target} PROPERTIES LABELS bridge ENVIRONMENT "${environment}")
endforeach()
