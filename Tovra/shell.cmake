# The application shell's services that need no window: the preferences store and payload,
# the atomic file writer, resources, the launch trace, localisation and announcements.
# GIO only (no GTK), so every test runs headless.
pkg_check_modules(TOVRA_SHELL_GIOMM REQUIRED IMPORTED_TARGET giomm-2.68)
find_package(nlohmann_json 3.10 REQUIRED)
find_program(TOVRA_MSGFMT msgfmt REQUIRED)

get_filename_component(TOVRA_SHELL_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(TOVRA_SHELL_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TOVRA_LOCALE_BUILD_DIR ${CMAKE_BINARY_DIR}/locale)

# Message catalogues: resources/po/<lang>.po becomes locale/<lang>/LC_MESSAGES/tovra.mo.
file(GLOB TOVRA_PO_FILES CONFIGURE_DEPENDS ${TOVRA_SHELL_ROOT}/resources/po/*.po)
set(TOVRA_MO_FILES)
foreach(po ${TOVRA_PO_FILES})
  get_filename_component(lang ${po} NAME_WE)
  set(mo ${TOVRA_LOCALE_BUILD_DIR}/${lang}/LC_MESSAGES/tovra.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOVRA_LOCALE_BUILD_DIR}/${lang}/LC_MESSAGES
    COMMAND ${TOVRA_MSGFMT} --check -o ${mo} ${po}
    DEPENDS ${po}
    COMMENT "Compiling the ${lang} catalogue")
  list(APPEND TOVRA_MO_FILES ${mo})
endforeach()
add_custom_target(tovra_catalogues ALL DEPENDS ${TOVRA_MO_FILES})

add_library(tovra_shell STATIC
  ${TOVRA_SHELL_DIR}/Announce.cpp
  ${TOVRA_SHELL_DIR}/Defaults.cpp
  ${TOVRA_SHELL_DIR}/LaunchTrace.cpp
  ${TOVRA_SHELL_DIR}/Localization.cpp
  ${TOVRA_SHELL_DIR}/Prefs.cpp
  ${TOVRA_SHELL_DIR}/Prefs+EditorSettings.cpp
  ${TOVRA_SHELL_DIR}/PrefsObserver.cpp
  ${TOVRA_SHELL_DIR}/Resources.cpp)
target_include_directories(tovra_shell PUBLIC ${TOVRA_SHELL_DIR})
target_compile_features(tovra_shell PUBLIC cxx_std_20)
target_link_libraries(tovra_shell
  PUBLIC tovra_platform tovra_atomic_file PkgConfig::TOVRA_SHELL_GIOMM nlohmann_json::nlohmann_json)
set_source_files_properties(${TOVRA_SHELL_DIR}/Resources.cpp PROPERTIES COMPILE_DEFINITIONS
  "TOVRA_SOURCE_RESOURCES_DIR=\"${TOVRA_SHELL_ROOT}/resources\";TOVRA_BUILD_WEB_DIR=\"${TOVRA_PAGE_DIR}\";TOVRA_BUILD_LOCALE_DIR=\"${TOVRA_LOCALE_BUILD_DIR}\"")
add_dependencies(tovra_shell tovra_catalogues)

# Runs the process-wide launch trace as a fresh process would: one mark per argument.
add_executable(launch_trace_probe ${TOVRA_SHELL_DIR}/tests/LaunchTraceProbe.cpp)
target_link_libraries(launch_trace_probe PRIVATE tovra_shell)

tovra_add_test(NAME shell_test LABEL shell
  SOURCES
    ${TOVRA_SHELL_DIR}/tests/AtomicFileTest.cpp
    ${TOVRA_SHELL_DIR}/tests/PrefsTest.cpp
    ${TOVRA_SHELL_DIR}/tests/EditorSettingsTest.cpp
    ${TOVRA_SHELL_DIR}/tests/LaunchTraceTest.cpp
    ${TOVRA_SHELL_DIR}/tests/LocalizationTest.cpp
  LIBS tovra_shell)
if(TARGET shell_test)
  target_compile_definitions(shell_test PRIVATE
    TOVRA_LAUNCH_TRACE_PROBE="$<TARGET_FILE:launch_trace_probe>"
    TOVRA_TEST_LOCALE_DIR="${TOVRA_LOCALE_BUILD_DIR}"
    TOVRA_TEST_SCHEMA="${TOVRA_SHELL_ROOT}/resources/settings.schema.json")
  add_dependencies(shell_test launch_trace_probe)
endif()
