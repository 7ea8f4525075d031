# Shared build settings: compiler cache, warnings, sanitizers and the test helper.

find_program(TOVRA_CCACHE ccache)
if(TOVRA_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TOVRA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TOVRA_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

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

# tovra_add_test(NAME <name> LABEL <subsystem> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable registered with ctest under the subsystem's label.
function(tovra_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}"
    ENVIRONMENT "TOVRA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# tovra_add_fuzzer(NAME <name> SOURCES <files...> LIBS <libs...>)
# A libFuzzer target, built only with TOVRA_FUZZ.
function(tovra_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(TOVRA_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
