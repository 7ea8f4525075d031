# Shared build settings: compiler cache, warnings, sanitizers, the test helpers and the window
# features' folders.

# GCC's precompiled headers (below) are cached only when ccache may ignore their defines, time
# macros and file times; the launcher sets that, so every way of building gets it.
find_program(TOVRA_CCACHE ccache)
if(TOVRA_CCACHE)
  set(launcher env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${TOVRA_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# __FILE__ names the file from the source folder, so that two clones share cached objects.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Linking the many test executables against large libraries is a tenth of a cold build with
# GNU ld; lld does it several times faster.
find_program(TOVRA_LLD ld.lld)
if(TOVRA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Most of a source file's compile time goes to parsing gtkmm, WebKit and JSON headers; compiling
# a library's sources in batches parses them once per batch and cuts a cold build two to three
# times. Batches of 16 keep an edit's
# rebuild short and the batches spread over the cores. Fuzzers stay one file at a time.
if(TOVRA_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

# Precompiled headers: each target's one or two batches would parse gtkmm, WebKit, giomm, JSON
# and GoogleTest again; instead one header per set of build settings is compiled once and every
# target with those settings reuses it (a header of its own would cost a target more than it
# saves). ThreadSanitizer's build and clang's are left as they are.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TOVRA_SANITIZE_THREAD)
  set(TOVRA_PRECOMPILE ON)
  if(TOVRA_CCACHE)
    # ccache hashes the precompiled header only through the preprocessed text's mark of it.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  endif()
endif()

if(TOVRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TOVRA_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(TOVRA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# tovra_packages(<name> <modules...>)
# Defines PkgConfig::<name>, the pkg-config modules together. Each module is looked up once per
# configuration: a lookup of gtkmm or WebKit runs pkg-config some twenty times, and the folders
# ask for them about a hundred times, most of a cold configuration's minute and a half.
function(tovra_packages name)
  set(links)
  foreach(module ${ARGN})
    string(MAKE_C_IDENTIFIER "${module}" id)
    if(NOT TARGET PkgConfig::TOVRA_PACKAGE_${id})
      pkg_check_modules(TOVRA_PACKAGE_${id} REQUIRED IMPORTED_TARGET GLOBAL ${module})
    endif()
    list(APPEND links PkgConfig::TOVRA_PACKAGE_${id})
  endforeach()
  if(TARGET PkgConfig::${name})
    get_target_property(known PkgConfig::${name} INTERFACE_LINK_LIBRARIES)
    if(NOT known STREQUAL "${links}")
      message(FATAL_ERROR "PkgConfig::${name} is already made of other modules: ${known}")
    endif()
    return()
  endif()
  add_library(PkgConfig::${name} INTERFACE IMPORTED)
  set_property(TARGET PkgConfig::${name} PROPERTY INTERFACE_LINK_LIBRARIES ${links})
endfunction()

# tovra_loaded_first(<program>): links WebKit's speech voice library ahead of every other. The
# dynamic loader looks each symbol up in the process's libraries in load order, and that library
# binds about 31,000 symbols to itself from near the end of the order WebKit gives it: a third of
# all the lookups before main. Leading the order, each is found at the first library it asks.
# Programs built where WebKit comes without it link nothing more.
find_library(TOVRA_LOADED_FIRST NAMES libflite_cmu_time_awb.so.1)
function(tovra_loaded_first target)
  if(TOVRA_LOADED_FIRST)
    target_link_options(${target} BEFORE PRIVATE
                        "SHELL:-Wl,--push-state,--no-as-needed ${TOVRA_LOADED_FIRST} -Wl,--pop-state")
  endif()
endfunction()

# tovra_precompile_headers(<target>)
# Lets <target> reuse the precompiled header of its build settings (see TOVRA_PRECOMPILE): gtkmm
# and WebKit when it reaches gtkmm, giomm when it reaches GLib, else the standard library and
# JSON; test executables add GoogleTest. Decided at the end of the target's folder, once its
# links and options are all set.
function(tovra_precompile_headers target)
  if(TOVRA_PRECOMPILE)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _tovra_reuse_precompiled ${target})")
  endif()
endfunction()

# _tovra_precompiled_rank(<out var> <target> <interface only>)
# 2 when the target's includes reach gtkmm, 1 when they reach GLib, else 0. Imported targets
# of other folders are not visible, so a project library carries the rank it passes on.
function(_tovra_precompiled_rank out target interface)
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT interface)
    get_target_property(own ${target} LINK_LIBRARIES)
    list(APPEND links ${own})
  endif()
  set(rank 0)
  foreach(link ${links})
    # Linked only: its includes stay with the library.
    if(link MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET "${link}")
      continue()
    endif()
    get_target_property(imported ${link} IMPORTED)
    get_target_property(passed ${link} TOVRA_PRECOMPILED_RANK)
    get_target_property(directories ${link} INTERFACE_INCLUDE_DIRECTORIES)
    if(imported AND directories)
      set(passed 0)
      if(directories MATCHES "gtkmm-4\\.0")
        set(passed 2)
      elseif(directories MATCHES "glib-2\\.0")
        set(passed 1)
      endif()
    elseif(imported)
      # A set of packages (tovra_packages): the rank of the packages in it.
      _tovra_precompiled_rank(passed ${link} TRUE)
    elseif(passed STREQUAL "passed-NOTFOUND")
      _tovra_precompiled_rank(passed ${link} TRUE)
    endif()
    if(passed GREATER rank)
      set(rank ${passed})
    endif()
  endforeach()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

function(_tovra_reuse_precompiled target)
  _tovra_precompiled_rank(rank ${target} FALSE)
  _tovra_precompiled_rank(passed ${target} TRUE)
  set_property(TARGET ${target} PROPERTY TOVRA_PRECOMPILED_RANK ${passed})
  # The precompiled header fits only sources compiled with its options and macros.
  get_target_property(type ${target} TYPE)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT options)
    set(options)
  endif()
  get_directory_property(definitions COMPILE_DEFINITIONS)
  string(MD5 key "${rank};${type};${options};${definitions}")
  string(SUBSTRING ${key} 0 12 key)
  set(donor tovra_precompiled_${key})
  if(NOT TARGET ${donor})
    list(GET TOVRA_PRECOMPILED_HEADERS ${rank} header)
    add_library(${donor} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled/Empty.cpp)
    set_target_properties(${donor} PROPERTIES UNITY_BUILD OFF)
    target_compile_options(${donor} PRIVATE ${options})
    if(rank GREATER 0)
      list(GET TOVRA_PRECOMPILED_PACKAGES ${rank} packages)
      string(REPLACE "," ";" packages "${packages}")
      tovra_packages(TOVRA_PRECOMPILED_${rank} ${packages})
      target_link_libraries(${donor} PRIVATE PkgConfig::TOVRA_PRECOMPILED_${rank})
    endif()
    set(headers ${PROJECT_SOURCE_DIR}/cmake/precompiled/${header})
    if(type STREQUAL "EXECUTABLE")
      # Executables compile position-independent as -fPIE, which GCC tells apart from -fPIC.
      set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${donor} PRIVATE -fPIE)
      target_link_libraries(${donor} PRIVATE GTest::gtest)
      list(APPEND headers ${PROJECT_SOURCE_DIR}/cmake/precompiled/Test.hpp)
    endif()
    target_precompile_headers(${donor} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${headers}>")
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor})
endfunction()
set(TOVRA_PRECOMPILED_HEADERS Standard.hpp Glib.hpp Gtk.hpp)
set(TOVRA_PRECOMPILED_PACKAGES "" giomm-2.68 "giomm-2.68,gtkmm-4.0,webkitgtk-6.0")

# Test code is compiled without optimisation: it mostly drives the libraries, which keep theirs,
# and optimising GoogleTest's expansions costs a fifth of the tests' compile time.
function(tovra_test_compile_options target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# tovra_add_test(NAME <name> LABEL <subsystem> SOURCES <files...> LIBS <libs...>
#                [SESSION_BUS <bus config>] [OPTIMIZED])
# One GoogleTest executable registered with ctest under the subsystem's label; with SESSION_BUS
# it runs on a private session bus. OPTIMIZED keeps the build's optimisation, for tests whose
# own code does heavy work (reference models, large tables).
function(tovra_add_test)
  cmake_parse_arguments(T "OPTIMIZED" "NAME;LABEL;SESSION_BUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(NOT T_OPTIMIZED)
    tovra_test_compile_options(${T_NAME})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tovra_testing GTest::gtest tovra_gtest_main)
  tovra_precompile_headers(${T_NAME})
  set(command $<TARGET_FILE:${T_NAME}> --gtest_color=no)
  if(T_SESSION_BUS AND TOVRA_DBUS_RUN_SESSION)
    set(command ${TOVRA_DBUS_RUN_SESSION} --config-file=${T_SESSION_BUS} -- ${command})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${command})
  set_property(TARGET ${T_NAME} PROPERTY TOVRA_TEST_COMMAND "${command}")
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}"
    ENVIRONMENT "TOVRA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" SKIP_RETURN_CODE 77)
endfunction()

# tovra_add_test_entry(TEST <test> NAME <name> FILTER <GoogleTest filter> [ENVIRONMENT <vars...>])
# Runs the tests of <test>'s executable that FILTER names as a ctest entry of their own, with
# ENVIRONMENT added to <test>'s (TOVRA_WINDOW_MANAGER=1 runs them under a window manager), and
# leaves them out of <test> itself: for tests that need a setting the others must not have.
function(tovra_add_test_entry)
  cmake_parse_arguments(E "" "TEST;NAME;FILTER" "ENVIRONMENT" ${ARGN})
  get_property(command TARGET ${E_TEST} PROPERTY TOVRA_TEST_COMMAND)
  get_test_property(${E_TEST} LABELS labels)
  get_test_property(${E_TEST} ENVIRONMENT environment)
  get_test_property(${E_TEST} PROCESSORS processors)
  if(NOT processors)
    set(processors 1)
  endif()
  add_test(NAME ${E_NAME} COMMAND ${command})
  set_tests_properties(${E_NAME} PROPERTIES LABELS "${labels}" PROCESSORS ${processors} SKIP_RETURN_CODE 77
    ENVIRONMENT "${environment};GTEST_FILTER=${E_FILTER};${E_ENVIRONMENT}")
  set_property(TEST ${E_TEST} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${E_FILTER}")
endfunction()

# tovra_add_fuzzer(NAME <name> SOURCES <files...> LIBS <libs...>)
# A libFuzzer target, built only with TOVRA_FUZZ.
function(tovra_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(TOVRA_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    set_target_properties(${F_NAME} PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# tovra_add_gui_test(NAME <name> LABEL <subsystem> SOURCES <files...> LIBS <libs...>
#                    [LEAKS <suppressions file>] [SESSION_BUS <bus config>])
# A GoogleTest executable that needs a display: ctest runs it under a private X server, and with
# SESSION_BUS on a private session bus too. Under the sanitizers, LEAKS names the suppressions
# for caches that GTK and WebKit keep for the whole process. Such a test keeps two processors
# busy (the test's GTK and its X server, or WebKit's web process), so ctest -j N runs at most N/2
# of them side by side and a busy suite never starves their pages of the processor.
function(tovra_add_gui_test)
  cmake_parse_arguments(T "" "NAME;LABEL;LEAKS;SESSION_BUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  tovra_test_compile_options(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tovra_testing GTest::gtest tovra_gtest_main)
  tovra_precompile_headers(${T_NAME})
  set(command $<TARGET_FILE:${T_NAME}> --gtest_color=no)
  if(T_SESSION_BUS AND TOVRA_DBUS_RUN_SESSION)
    set(command ${TOVRA_DBUS_RUN_SESSION} --config-file=${T_SESSION_BUS} -- ${command})
  endif()
  if(TOVRA_XVFB_RUN)
    set(command ${TOVRA_XVFB_RUN} -a ${command})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${command})
  set_property(TARGET ${T_NAME} PROPERTY TOVRA_TEST_COMMAND "${command}")
  # GSettings in memory: no test reaches the desktop settings of the user running it.
  set(environment "TOVRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};NO_AT_BRIDGE=1;GSETTINGS_BACKEND=memory")
  if(TOVRA_SANITIZE AND T_LEAKS)
    # Full stacks, so that the suppressions can see the library frames.
    list(APPEND environment "ASAN_OPTIONS=fast_unwind_on_malloc=0" "LSAN_OPTIONS=suppressions=${T_LEAKS}")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${environment}" PROCESSORS 2
    SKIP_RETURN_CODE 77)
endfunction()

# tovra_add_feature(NAME <name> SOURCES <files...> [LIBS <layers...>] [PACKAGES <modules...>]
#                   [GUI_TEST <test name> <files...>] [GUI_PACKAGES <modules...>]
#                   [GUI_LIBS <libs...>])
# A window feature's folder: the library tovra_<name> on the editor library and the layers LIBS,
# with the pkg-config modules PACKAGES linked privately; and its GUI test against real pages
# under the label <name>, linked with gtkmm, WebKit, GUI_PACKAGES and GUI_LIBS, with the web
# views' leak suppressions.
function(tovra_add_feature)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;PACKAGES;GUI_TEST;GUI_PACKAGES;GUI_LIBS" ${ARGN})
  string(TOUPPER ${F_NAME} upper)
  set(library tovra_${F_NAME})
  add_library(${library} STATIC ${F_SOURCES})
  target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR}/Tovra)
  target_compile_features(${library} PUBLIC cxx_std_20)
  target_link_libraries(${library} PUBLIC tovra_editor ${F_LIBS})
  tovra_precompile_headers(${library})
  if(F_PACKAGES)
    tovra_packages(TOVRA_FEATURE_${upper} ${F_PACKAGES})
    target_link_libraries(${library} PRIVATE PkgConfig::TOVRA_FEATURE_${upper})
  endif()
  if(F_GUI_TEST)
    list(POP_FRONT F_GUI_TEST test)
    tovra_packages(TOVRA_FEATURE_${upper}_GUI gtkmm-4.0 webkitgtk-6.0 ${F_GUI_PACKAGES})
    tovra_add_gui_test(NAME ${test} LABEL ${F_NAME}
      SOURCES ${F_GUI_TEST}
      LIBS ${library} ${F_GUI_LIBS} tovra_testing PkgConfig::TOVRA_FEATURE_${upper}_GUI
      LEAKS ${PROJECT_SOURCE_DIR}/Tovra/web/tests/WebLeakSuppressions.txt)
  endif()
endfunction()

# tovra_check_links_without(TARGETS <targets...> FORBIDDEN <link items...>)
# Fails the configuration when a target reaches one of the forbidden libraries through its
# link dependencies: the layers below the windows build without GTK and WebKit.
function(tovra_check_links_without)
  cmake_parse_arguments(C "" "" "TARGETS;FORBIDDEN" ${ARGN})
  foreach(target ${C_TARGETS})
    set(pending ${target})
    set(seen)
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST C_FORBIDDEN)
        message(FATAL_ERROR "${target} links ${current}")
      endif()
      # Imported targets of other folders are not visible here; they are leaves anyway.
      if(current IN_LIST seen OR NOT TARGET ${current})
        continue()
      endif()
      list(APPEND seen ${current})
      get_target_property(links ${current} LINK_LIBRARIES)
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      foreach(link ${links} ${interface})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(link)
          list(APPEND pending ${link})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

# tovra_project_libraries(<out var> <source folder>)
# The project's libraries (tovra_* and TovraCore) defined in the folder and below it.
function(tovra_project_libraries out dir)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  set(found)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "LIBRARY$" AND target MATCHES "^(tovra_|TovraCore$)")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_directory_property(subdirectories DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    tovra_project_libraries(below ${subdirectory})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tovra_add_end_to_end_test(NAME <name> LABEL <label> SCRIPT <script> [ENVIRONMENT <VAR=value...>])
# A shell script that drives the real tovra from outside (it sources Tovra/testing/end-to-end.sh),
# under a private X server and session bus; the program's path is its argument. ENVIRONMENT
# reaches the X server too (TOVRA_WINDOW_MANAGER=1, TOVRA_SCREEN=1024x700x24).
function(tovra_add_end_to_end_test)
  cmake_parse_arguments(T "" "NAME;LABEL;SCRIPT" "ENVIRONMENT" ${ARGN})
  set(command bash ${T_SCRIPT} $<TARGET_FILE:tovra>)
  if(TOVRA_DBUS_RUN_SESSION)
    set(command ${TOVRA_DBUS_RUN_SESSION} -- ${command})
  endif()
  if(TOVRA_XVFB_RUN)
    set(command ${TOVRA_XVFB_RUN} -a ${command})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${command})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL};end-to-end"
    ENVIRONMENT "TOVRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENVIRONMENT}" PROCESSORS 2 SKIP_RETURN_CODE 77)
endfunction()

# tovra_add_tree_check(NAME <name> SCRIPT <file> FIXTURES <prefix> ACCEPTS <what>
#                      REFUSES <fixture> <message> [<fixture> <message>...] LABELS <labels...>)
# A check over the source tree, run as <name> on the tree, as <name>_accepts_<what> on the small
# tree cmake/tests/<prefix>-clean, and as <name>_refuses_<fixture> on each small tree
# cmake/tests/<prefix>-<fixture>, which passes only when the check prints <message>.
function(tovra_add_tree_check)
  cmake_parse_arguments(C "" "NAME;SCRIPT;FIXTURES;ACCEPTS" "REFUSES;LABELS" ${ARGN})
  add_test(NAME ${C_NAME} COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/${C_SCRIPT})
  set(tests ${C_NAME} ${C_NAME}_accepts_${C_ACCEPTS})
  add_test(NAME ${C_NAME}_accepts_${C_ACCEPTS} COMMAND ${CMAKE_COMMAND}
    -DROOT=${PROJECT_SOURCE_DIR}/cmake/tests/${C_FIXTURES}-clean -P ${PROJECT_SOURCE_DIR}/cmake/${C_SCRIPT})
  while(C_REFUSES)
    list(POP_FRONT C_REFUSES fixture message)
    add_test(NAME ${C_NAME}_refuses_${fixture} COMMAND ${CMAKE_COMMAND}
      -DROOT=${PROJECT_SOURCE_DIR}/cmake/tests/${C_FIXTURES}-${fixture} -P ${PROJECT_SOURCE_DIR}/cmake/${C_SCRIPT})
    set_tests_properties(${C_NAME}_refuses_${fixture} PROPERTIES PASS_REGULAR_EXPRESSION "${message}")
    list(APPEND tests ${C_NAME}_refuses_${fixture})
  endwhile()
  set_tests_properties(${tests} PROPERTIES LABELS "${C_LABELS}")
endfunction()
