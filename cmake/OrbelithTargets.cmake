# Helpers that keep each area's CMakeLists short and merge-friendly: an area
# is a folder whose sources are picked up by glob, built as one static
# library that names the lower areas it depends on.

set(ORBELITH_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# orbelith_area(<target> [DIR <dir>] [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
function(orbelith_area target)
  cmake_parse_arguments(A "" "DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.h)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${ORBELITH_WARNINGS})
  target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# orbelith_test(<name> DIR <dir> DEPS <targets...> [GUI])
# One executable per area: linking is the slow step on a small machine.
function(orbelith_test name)
  cmake_parse_arguments(T "GUI" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${T_DIR}/*.cpp ${T_DIR}/*.h)
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${ORBELITH_WARNINGS})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE orbelith_test_main_gui ${T_DEPS})
  else()
    target_link_libraries(${name} PRIVATE orbelith_test_main ${T_DEPS})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
