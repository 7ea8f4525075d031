# The application: its life cycle on the GTK application, the document controller, the plain
# document window, and the tovra program.
pkg_check_modules(TOVRA_GTKMM REQUIRED IMPORTED_TARGET gtkmm-4.0)
find_program(TOVRA_XVFB_RUN xvfb-run)
find_program(TOVRA_DBUS_RUN_SESSION dbus-run-session)

set(TOVRA_APP_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(tovra_app STATIC
  ${TOVRA_APP_DIR}/AppDelegate.cpp
  ${TOVRA_APP_DIR}/AppDelegate+Launch.cpp
  ${TOVRA_APP_DIR}/AppDelegate+Quit.cpp
  ${TOVRA_APP_DIR}/ApplicationWindows.cpp
  ${TOVRA_APP_DIR}/DocumentWindow.cpp
  ${TOVRA_APP_DIR}/RecentDocuments.cpp
  ${TOVRA_APP_DIR}/TovraDocumentController.cpp
  ${TOVRA_APP_DIR}/TovraDocumentController+Types.cpp)
target_include_directories(tovra_app PUBLIC ${TOVRA_APP_DIR})
target_compile_features(tovra_app PUBLIC cxx_std_20)
target_compile_definitions(tovra_app PRIVATE G_LOG_DOMAIN="tovra")
target_link_libraries(tovra_app PUBLIC tovra_document tovra_shell PkgConfig::TOVRA_GTKMM)

add_executable(tovra ${TOVRA_APP_DIR}/main.cpp)
target_compile_definitions(tovra PRIVATE G_LOG_DOMAIN="tovra")
target_link_libraries(tovra PRIVATE tovra_app)
if(TARGET tovra_web)
  target_compile_definitions(tovra PRIVATE TOVRA_HAVE_WEB)
  target_link_libraries(tovra PRIVATE tovra_web)
endif()

# Headless: the document controller over fake windows, and the launch and quit steps.
tovra_add_test(NAME document_controller_test LABEL shell
  SOURCES
    ${TOVRA_APP_DIR}/tests/DocumentControllerTest.cpp
    ${TOVRA_APP_DIR}/tests/AppLifecycleTest.cpp
  LIBS tovra_app)

# The real program under a private X server, and a probe that quits with a busy journal.
add_executable(app_quit_probe ${TOVRA_APP_DIR}/tests/AppQuitProbe.cpp)
target_link_libraries(app_quit_probe PRIVATE tovra_app)
add_executable(app_launch_test ${TOVRA_APP_DIR}/tests/AppLaunchTest.cpp)
target_link_libraries(app_launch_test PRIVATE tovra_document GTest::gtest GTest::gtest_main)
target_compile_definitions(app_launch_test PRIVATE TOVRA_PROGRAM="$<TARGET_FILE:tovra>"
  TOVRA_QUIT_PROBE="$<TARGET_FILE:app_quit_probe>")
add_dependencies(app_launch_test tovra app_quit_probe)
# A private session bus as well, for handing files to a running instance.
set(TOVRA_APP_TEST_COMMAND $<TARGET_FILE:app_launch_test> --gtest_color=no)
if(TOVRA_DBUS_RUN_SESSION)
  set(TOVRA_APP_TEST_COMMAND ${TOVRA_DBUS_RUN_SESSION} --config-file=${TOVRA_APP_DIR}/tests/SessionBus.conf
    -- ${TOVRA_APP_TEST_COMMAND})
endif()
if(TOVRA_XVFB_RUN)
  set(TOVRA_APP_TEST_COMMAND ${TOVRA_XVFB_RUN} -a ${TOVRA_APP_TEST_COMMAND})
endif()
add_test(NAME app_launch_test COMMAND ${TOVRA_APP_TEST_COMMAND})
set(TOVRA_APP_TEST_ENV "TOVRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};NO_AT_BRIDGE=1")
if(TOVRA_SANITIZE)
  # Full stacks, so that the suppressions can see the library frames.
  list(APPEND TOVRA_APP_TEST_ENV "ASAN_OPTIONS=fast_unwind_on_malloc=0"
    "LSAN_OPTIONS=suppressions=${TOVRA_APP_DIR}/tests/AppLeakSuppressions.txt")
endif()
set_tests_properties(app_launch_test PROPERTIES LABELS shell ENVIRONMENT "${TOVRA_APP_TEST_ENV}")
