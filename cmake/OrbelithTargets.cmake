# Helpers that keep each area's CMakeLists short and merge-friendly: an area
# is a folder whose sources are picked up by glob, built as one static
# library that names the lower areas it depends on.
#
# Include rules: no target sees the repository root. Each target's include
# path holds links to the headers of its own folder only (under their path
# from the root, so includes read "veltrin/<area>/x.h"), and it sees the
# headers of exactly the targets it links, through their public include
# roots. A header of an area the target does not link is not found, and
# scripts/check-includes says so before the compiler does.

set(ORBELITH_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

option(ORBELITH_UNITY "Build each target in batches of sources (faster clean builds)" OFF)
set(ORBELITH_UNITY_BATCH 8 CACHE STRING "Sources per batch when ORBELITH_UNITY is on")
# Test files at -O0 cost little each beside what they share (the fixtures'
# headers and their templates), so their batches are larger.
set(ORBELITH_TEST_UNITY_BATCH 16 CACHE STRING "Test sources per batch when ORBELITH_UNITY is on")

# orbelith_expose(<target> <PUBLIC|PRIVATE|INTERFACE> <dir>): links to the
# headers of <dir> in the target's own include root.
function(orbelith_expose target visibility dir)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root}/${rel})
  file(MAKE_DIRECTORY ${root}/${rel})
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${rel}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${visibility} ${root})
  set_property(GLOBAL APPEND PROPERTY ORBELITH_AREA_TARGETS ${target})
  set_property(TARGET ${target} APPEND PROPERTY ORBELITH_DIRS ${rel})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL orbelith_header_check [[${target}]] [[${rel}]])")
endfunction()

# A batch is one translation unit, so file-local names must differ between
# the sources of one target. GCC takes each batched source for a header and
# warns when a type in it uses a file-local type (-Wsubobject-linkage); in a
# batch that is the ordinary case, so the warning is off there.
#
# orbelith_unity(<target> [<batch>]): a target whose files are each costly
# (records at -O2, say) takes a smaller batch, so that no single compile
# step holds the build up; each batch parses the common headers once more.
# QML modules: qmlcachegen compiles each QML file to byte code only
# (--only-bytecode), not to C++ functions for its bindings as well. The C++
# form made a 113-line file 2,186 generated lines; a QML file in a unity
# batch cost about 7 CPU-s per 1,000 QML lines as C++ and about 1 as byte
# code (scripts/qmlcache-cost; docs/architecture.md, "Build"). Bindings
# then run in the engine's interpreter and JIT; qmllint, which checks the
# same types, runs as before (all_qmllint). Call after qt_add_qml_module.
#
# A library's module is also recorded for the generated plugin list
# (orbelith_qml_plugins below).
function(orbelith_qml_module_flags target)
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  get_target_property(kind ${target} TYPE)
  if(NOT kind STREQUAL "EXECUTABLE")
    set_property(GLOBAL APPEND PROPERTY ORBELITH_QML_MODULES ${target})
  endif()
endfunction()

# orbelith_screen(NAME <name> [PAGE <QML types...> LABEL <page labels...> [FIRST]]
#                 [DEPS <targets...>] [IMPORTS <URIs...>] [SINGLETONS <files...>])
# A screen's folder (veltrin/views/<name>) as one area and one QML module,
# Veltrin.Views.<Name> (target veltrin_views_<name>): its C++ files and
# every QML file of the folder, importing the design system, the binding
# layer, the screens' shared views (Veltrin.Views.Common) and IMPORTS. With
# LABEL, the module's PAGE is the home destination of that label: the
# shell's page table (ScreenPages, orbelith_screen_pages) shows it there.
# A folder serving several destinations names them in pairs, the n-th PAGE
# under the n-th LABEL.
# A FIRST page (the one the window opens on) compiles with the shell; every
# other page's types load only when the page is first made.
# Add the folder to VELTRIN_AREAS before `shell`.
function(orbelith_screen)
  cmake_parse_arguments(S "FIRST" "NAME" "PAGE;LABEL;DEPS;IMPORTS;SINGLETONS" ${ARGN})
  set(target veltrin_views_${S_NAME})
  string(SUBSTRING ${S_NAME} 0 1 head)
  string(SUBSTRING ${S_NAME} 1 -1 tail)
  string(TOUPPER ${head} head)
  set(module ${head}${tail})
  set(common "")
  if(NOT S_NAME STREQUAL "common")
    set(common veltrin_views_common)
  endif()
  orbelith_area(${target} DEPS veltrin_bind ${common} ${S_DEPS})
  file(GLOB qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  if(S_SINGLETONS)
    set_source_files_properties(${S_SINGLETONS} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endif()
  set(imports Veltrin.Ui Veltrin.Bind)
  if(common)
    list(APPEND imports Veltrin.Views.Common)
  endif()
  qt_add_qml_module(${target}
    URI Veltrin.Views.${module}
    VERSION 1.0
    RESOURCE_PREFIX /qt-project.org/imports
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Veltrin/Views/${module}
    IMPORTS ${imports} ${S_IMPORTS}
    DEPENDENCIES QtQuick
    QML_FILES ${qml})
  orbelith_qml_module_flags(${target})
  list(LENGTH S_PAGE pages)
  list(LENGTH S_LABEL labels)
  if(NOT pages EQUAL labels)
    message(FATAL_ERROR "orbelith_screen(${S_NAME}): ${pages} PAGE for ${labels} LABEL")
  endif()
  foreach(page label IN ZIP_LISTS S_PAGE S_LABEL)
    set_property(GLOBAL APPEND PROPERTY ORBELITH_SCREENS
      "${label}|Veltrin.Views.${module}|${page}|${target}|${S_FIRST}|Veltrin/Views/${module}/${page}.qml")
  endforeach()
endfunction()

# orbelith_screen_pages(<out file> <targets var>): writes the home shell's
# page table, a QML singleton holding a page component per label (the
# FIRST screens imported, every other one made from its file when its
# entry is first read), and names the screens' targets (each with its
# plugin) for the shell to link.
function(orbelith_screen_pages out targets_var)
  get_property(screens GLOBAL PROPERTY ORBELITH_SCREENS)
  set(imports "")
  set(entries "")
  set(components "")
  set(targets "")
  foreach(screen IN LISTS screens)
    string(REPLACE "|" ";" parts "${screen}")
    list(GET parts 0 label)
    list(GET parts 1 uri)
    list(GET parts 2 page)
    list(GET parts 3 target)
    list(GET parts 4 first)
    list(GET parts 5 file)
    if(first)
      string(APPEND imports "import ${uri}\n")
      string(APPEND entries "            \"${label}\": ${label}Page,\n")
      string(APPEND components "\n    property Component ${label}Page: Component {\n        ${page} {}\n    }\n")
    else()
      string(APPEND entries "            get ${label}() {\n                return pages.later(\"${label}\", \"${file}\");\n            },\n")
    endif()
    list(APPEND targets ${target} ${target}plugin)
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "pragma Singleton
import QtQml
${imports}
// Written by orbelith_screen_pages (cmake/OrbelithTargets.cmake) from the
// screens registered with orbelith_screen: a page component per label.
// Only the first page compiles with the shell; reading another entry makes
// its component, so a screen never shown costs neither the start nor
// memory.
QtObject {
    id: pages

    property var components: ({
${entries}        })
${components}
    // The components made so far, by label.
    property var made: ({})
    function later(label, file) {
        if (!made[label])
            made[label] = Qt.createComponent(\"qrc:/qt-project.org/imports/\" + file, Component.PreferSynchronous, pages);
        return made[label];
    }
}
" @ONLY)
  list(REMOVE_DUPLICATES targets)
  set(${targets_var} ${targets} PARENT_SCOPE)
endfunction()

# orbelith_qml_plugins(): <build>/generated/orbelith/qml_plugins.h, the
# static import of every QML module of the project (one
# Q_IMPORT_QML_PLUGIN each), and the interface target orbelith_qml_plugins
# that links their plugins and finds the header. The program and the view
# tests that load the whole window include it instead of a list of their
# own. Call once every module is defined.
function(orbelith_qml_plugins)
  get_property(modules GLOBAL PROPERTY ORBELITH_QML_MODULES)
  list(REMOVE_DUPLICATES modules)
  set(lines "")
  set(plugins "")
  foreach(target IN LISTS modules)
    get_target_property(uri ${target} QT_QML_MODULE_URI)
    string(REPLACE "." "_" class ${uri})
    string(APPEND lines "Q_IMPORT_QML_PLUGIN(${class}Plugin)\n")
    list(APPEND plugins ${target}plugin)
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/orbelith/qml_plugins.h CONTENT "#pragma once
// Written by orbelith_qml_plugins (cmake/OrbelithTargets.cmake): every QML
// module of the project, imported statically.
#include <QtQml/qqmlextensionplugin.h>
${lines}" @ONLY)
  add_library(orbelith_qml_plugins INTERFACE)
  target_include_directories(orbelith_qml_plugins INTERFACE ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(orbelith_qml_plugins INTERFACE ${plugins})
endfunction()

# orbelith_qml_imports(<target> <deps...>): the static import of the QML
# module of every plugin target among <deps> (a QML module's plugin target
# is its target's name and "plugin"), written to a source of <target>'s
# own. A test or benchmark that links a module's plugin loads the module;
# it keeps no list of Q_IMPORT_QML_PLUGIN lines beside its links. One that
# links orbelith_qml_plugins imports every module through that header.
function(orbelith_qml_imports target)
  if("orbelith_qml_plugins" IN_LIST ARGN)
    return()
  endif()
  set(lines "")
  foreach(dep IN LISTS ARGN)
    # CMAKE_MATCH_1 is read in a statement of its own: inside the same
    # `if` it would still hold the previous match.
    if(NOT dep MATCHES "^(.+)plugin$")
      continue()
    endif()
    set(module ${CMAKE_MATCH_1})
    if(NOT TARGET ${module})
      continue()
    endif()
    get_target_property(uri ${module} QT_QML_MODULE_URI)
    if(NOT uri)
      continue()
    endif()
    string(REPLACE "." "_" class ${uri})
    string(APPEND lines "Q_IMPORT_QML_PLUGIN(${class}Plugin)\n")
  endforeach()
  if(lines STREQUAL "")
    return()
  endif()
  set(out ${CMAKE_BINARY_DIR}/generated/${target}/qml_imports.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT "// Written by orbelith_qml_imports (cmake/OrbelithTargets.cmake): the QML
// modules whose plugins ${target} links.
#include <QtQml/qqmlextensionplugin.h>
${lines}" @ONLY)
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(orbelith_unity target)
  if(ORBELITH_UNITY)
    set(batch ${ORBELITH_UNITY_BATCH})
    if(ARGC GREATER 1 AND ARGV1)
      set(batch ${ARGV1})
    endif()
    set_target_properties(${target} PROPERTIES ORBELITH_BATCH_SIZE ${batch})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # At the end of the configure step: by then the target has every
    # source, the QML modules' generated ones included. (A deferred call
    # reads its arguments when it runs: the name is written in now.)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL orbelith_write_batches [[${target}]])")
  endif()
endfunction()

# The batches are written here rather than by CMake's UNITY_BUILD, whose
# batch files include each source by its absolute path: the compiler cache
# hashes a batch file's text, so a clone at another path (CI's) missed every
# batch that the checkout's own build had cached and preprocessed it again
# to find it. Each batch here includes its sources by their path relative to
# the batch file, the same text in every checkout whose build directory
# lies at the same place in it (build/, build-fuzz/). The .cpp sources leave
# the target's source list (their headers stay, for moc; generated ones stay
# uncompiled); the batches replace them in the same order, as CMake's would. Sources CMake's batches
# would leave out stay as they are: other languages, generator expressions,
# and sources with flags of their own.
function(orbelith_write_batches target)
  get_target_property(size ${target} ORBELITH_BATCH_SIZE)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(batch_dir ${binary_dir}/CMakeFiles/${target}.dir/Batches)
  set(kept "")
  set(members "")
  set(generated "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cxx|cc)$")
      list(APPEND kept ${source})
      continue()
    endif()
    set(own_flags "")
    foreach(property IN ITEMS HEADER_FILE_ONLY SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS
                              COMPILE_FLAGS INCLUDE_DIRECTORIES LANGUAGE)
      get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
      if(value AND NOT value STREQUAL "NOTFOUND" AND NOT (property STREQUAL "LANGUAGE" AND value STREQUAL "CXX"))
        set(own_flags ${property})
      endif()
    endforeach()
    if(own_flags)
      list(APPEND kept ${source})
      continue()
    endif()
    if(IS_ABSOLUTE ${source})
      set(path ${source})
    elseif(EXISTS ${source_dir}/${source})
      set(path ${source_dir}/${source})
    else()
      set(path ${binary_dir}/${source})
    endif()
    file(RELATIVE_PATH relative ${batch_dir} ${path})
    list(APPEND members ${relative})
    # A generated source (QML byte code, type registrations) stays in the
    # list, not compiled on its own, so the step that makes it still runs
    # before the batch that includes it.
    string(FIND ${path} ${CMAKE_BINARY_DIR}/ in_build)
    if(in_build EQUAL 0)
      list(APPEND kept ${source})
      list(APPEND generated ${source})
    endif()
  endforeach()
  if(generated)
    set_source_files_properties(${generated} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  list(LENGTH members count)
  set(batches "")
  set(index 0)
  set(start 0)
  while(start LESS count)
    set(content "/* Generated by orbelith_write_batches (cmake/OrbelithTargets.cmake). */\n")
    math(EXPR stop "${start} + ${size}")
    if(stop GREATER count)
      set(stop ${count})
    endif()
    math(EXPR last "${stop} - 1")
    foreach(position RANGE ${start} ${last})
      list(GET members ${position} member)
      string(APPEND content "\n#include \"${member}\"\n")
    endforeach()
    set(batch ${batch_dir}/batch_${index}.cxx)
    # Written only when its text changes, so a configure step touches no
    # batch whose sources stayed the same.
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
    list(APPEND batches ${batch})
    math(EXPR index "${index} + 1")
    set(start ${stop})
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
  set_source_files_properties(${batches} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
endfunction()

# Precompiled headers: Qt Core, QCoro's task, nlohmann json and the common
# standard headers (GoogleTest too for the tests) make up most of what every
# file parses. With ORBELITH_PCH (on by default when ORBELITH_UNITY is, so CI
# and scripts/build-cost use it) one header is precompiled per flag set, once
# for all product areas and once for all test suites, and every target
# reuses it (REUSE_FROM). Each file then sees those headers whether it
# includes them or not, so the plain build (no unity, no PCH) stays the one
# that finds a missing include. GCC only: a Clang PCH must match every flag
# of its user, so the fuzz build never uses one. A target whose flags differ
# from its set's (say its own -O) gets "not used because" from
# -Winvalid-pch and parses the headers as usual.
if(ORBELITH_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT ORBELITH_FUZZ)
  set(orbelith_pch_default ON)
else()
  set(orbelith_pch_default OFF)
endif()
option(ORBELITH_PCH "Precompile the common headers once per flag set (GCC)" ${orbelith_pch_default})
if(ORBELITH_PCH AND (NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR ORBELITH_FUZZ))
  message(STATUS "ORBELITH_PCH needs GCC and no fuzz build: off")
  set(ORBELITH_PCH OFF)
endif()
set(ORBELITH_PCH_HEADERS
  <algorithm> <chrono> <functional> <memory> <optional> <stdexcept> <string> <utility> <variant> <vector>
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile>
  <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QList> <QtCore/QMap> <QtCore/QObject> <QtCore/QPointer>
  <QtCore/QRegularExpression> <QtCore/QSet> <QtCore/QString> <QtCore/QStringList> <QtCore/QTimer>
  <QtCore/QUrl> <QtCore/QVariant>
  <qcoro/qcorotask.h> <nlohmann/json.hpp>)

# orbelith_pch(<target> <product|tests>): the target reuses its flag set's
# precompiled header, made by a target of its own on first use.
function(orbelith_pch target set)
  if(NOT ORBELITH_PCH)
    return()
  endif()
  set(host orbelith_pch_${set})
  if(NOT TARGET ${host})
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/${set}.cpp CONTENT "// Makes the ${set} precompiled header.\n")
    add_library(${host} STATIC ${CMAKE_BINARY_DIR}/pch/${set}.cpp)
    set_target_properties(${host} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${host} PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
    set(headers ${ORBELITH_PCH_HEADERS})
    if(set STREQUAL "tests")
      target_link_libraries(${host} PRIVATE GTest::gtest)
      orbelith_test_flags(${host})
      list(APPEND headers <gtest/gtest.h>)
    else()
      target_compile_options(${host} PRIVATE ${ORBELITH_WARNINGS})
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# Automatic moc only for a target that has something for moc: on the others
# it would add a generating step and one compile (with the precompiled
# header) of an empty file to every target.
#
# The moc step's own dependency file lists only the headers it saw when it
# last ran, so a header added to a folder later (the glob notices it and
# reconfigures) would never be moc'ed in an existing build directory, and
# the link would fail on its missing meta-object. The configure step keeps
# each target's header list and, when it changed, removes the step's stamp
# so that the step runs again.
function(orbelith_moc_if_needed target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(h|cpp)$")
      file(STRINGS ${source} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(hits)
        set(headers ${sources})
        list(FILTER headers INCLUDE REGEX "\\.h$")
        string(JOIN "\n" listed ${headers})
        set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc_headers.txt)
        set(previous "")
        if(EXISTS ${list_file})
          file(READ ${list_file} previous)
        endif()
        if(NOT previous STREQUAL listed)
          file(WRITE ${list_file} "${listed}")
          file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
        endif()
        return()
      endif()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# orbelith_area(<target> [DIR <dir>] [DEPS <targets...>] [PRIVATE_DEPS <targets...>]
#               [UNITY_BATCH <n>])
function(orbelith_area target)
  cmake_parse_arguments(A "" "DIR;UNITY_BATCH" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.h)
  add_library(${target} STATIC ${sources})
  orbelith_expose(${target} PUBLIC ${A_DIR})
  target_compile_options(${target} PRIVATE ${ORBELITH_WARNINGS})
  target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  orbelith_moc_if_needed(${target})
  orbelith_unity(${target} ${A_UNITY_BATCH})
  orbelith_pch(${target} product)
endfunction()

# orbelith_assets(<target>): the files under the folder's assets/ copied to
# <executable dir>/data/assets/ (same relative paths), where the program
# finds its asset files, before <target> is built.
function(orbelith_assets target)
  set(root ${CMAKE_CURRENT_SOURCE_DIR}/assets)
  file(GLOB_RECURSE assets CONFIGURE_DEPENDS ${root}/*)
  set(copies "")
  foreach(asset IN LISTS assets)
    file(RELATIVE_PATH relative ${root} ${asset})
    set(copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/assets/${relative})
    get_filename_component(copy_dir ${copy} DIRECTORY)
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${copy_dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${asset} ${copy}
      DEPENDS ${asset})
    list(APPEND copies ${copy})
  endforeach()
  add_custom_target(${target}_assets DEPENDS ${copies})
  add_dependencies(${target} ${target}_assets)
endfunction()

# orbelith_test(<name> DIR <dir> DEPS <targets...> [GUI] [WIDGETS] [DISPLAY] [UNITY_BATCH <n>])
# One executable per area: linking is the slow step on a small machine.
# DISPLAY (view suites that compare pictures): the suite renders on the
# display when there is one (Xvfb under make test), offscreen otherwise.
# FOCUS_TESTS <gtest filter>: the suite's tests that activate their window.
# On the one X server the suites share, any suite's new window takes the
# activation away, so these run each on an X server of its own (the test
# main starts it), one at a time.
function(orbelith_test name)
  cmake_parse_arguments(T "GUI;WIDGETS;DISPLAY" "DIR;UNITY_BATCH;FOCUS_TESTS" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${T_DIR}/*.cpp ${T_DIR}/*.h)
  add_executable(${name} ${sources})
  orbelith_expose(${name} PRIVATE ${T_DIR})
  orbelith_test_flags(${name})
  if(T_WIDGETS)
    target_link_libraries(${name} PRIVATE orbelith_test_main_widgets ${T_DEPS})
  elseif(T_GUI)
    target_link_libraries(${name} PRIVATE orbelith_test_main_gui ${T_DEPS})
  else()
    target_link_libraries(${name} PRIVATE orbelith_test_main ${T_DEPS})
  endif()
  orbelith_qml_imports(${name} ${T_DEPS})
  orbelith_moc_if_needed(${name})
  if(NOT T_UNITY_BATCH)
    set(T_UNITY_BATCH ${ORBELITH_TEST_UNITY_BATCH})
  endif()
  orbelith_unity(${name} ${T_UNITY_BATCH})
  orbelith_pch(${name} tests)
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(T_DISPLAY)
    set(environment "ORBELITH_TEST_DISPLAY=1")
  endif()
  if(T_FOCUS_TESTS)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
      TEST_FILTER "-${T_FOCUS_TESTS}"
      PROPERTIES ENVIRONMENT "${environment}")
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
      TEST_FILTER "${T_FOCUS_TESTS}"
      PROPERTIES ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION "ORBELITH_TEST_OWN_DISPLAY=set:1"
        RESOURCE_LOCK window_focus)
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
      PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()

# orbelith_test_path(<target> <name> <path>): defines <name> as a string
# literal: <path> relative to the folder of the executables (bin/), which
# testPath() (tests/support/test_paths.h) resolves at run time. An absolute
# path in a definition would differ between checkouts, and every batch of
# the target would miss the compiler cache in a clone (CI's).
function(orbelith_test_path target name path)
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR}/bin ${path})
  if(relative STREQUAL "")
    set(relative .)
  endif()
  target_compile_definitions(${target} PRIVATE ${name}="${relative}")
endfunction()

# Tests are built for finding faults, not for speed: no optimisation and
# line tables only, whatever the product's build type.
function(orbelith_test_flags target)
  target_compile_options(${target} PRIVATE ${ORBELITH_WARNINGS} -O0 -g1)
endfunction()

# Writes <build>/area-map.txt for scripts/check-includes: one line per
# target, "<dirs of its own>\t<every dir it may include from>", the second
# being its own and those of every target it links, transitively.
function(orbelith_collect_dirs target out)
  set(seen ${${out}})
  if(target IN_LIST seen OR NOT TARGET ${target})
    return()
  endif()
  list(APPEND seen ${target})
  get_target_property(kind ${target} TYPE)
  set(links "")
  if(NOT kind STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
  if(public)
    list(APPEND links ${public})
  endif()
  foreach(link IN LISTS links)
    orbelith_collect_dirs(${link} seen)
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(orbelith_write_area_map)
  get_property(targets GLOBAL PROPERTY ORBELITH_AREA_TARGETS)
  list(REMOVE_DUPLICATES targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(own ${target} ORBELITH_DIRS)
    set(reached "")
    orbelith_collect_dirs(${target} reached)
    set(allowed "")
    foreach(other IN LISTS reached)
      get_target_property(dirs ${other} ORBELITH_DIRS)
      if(dirs)
        list(APPEND allowed ${dirs})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    list(JOIN own " " own_text)
    list(JOIN allowed " " allowed_text)
    string(APPEND lines "${target}\t${own_text}\t${allowed_text}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/area-map.txt "${lines}")
endfunction()

# Every header compiled on its own, as the one include of a file, with the
# flags of the target whose folder holds it and neither batches nor the
# precompiled header: the batched build gives each file what the batch and
# the precompiled header hold, so a header that misses an include of its own
# builds there and fails where it is used alone. Target `header_check`
# (`make check`); each header is a small unit the compiler cache keeps.
# orbelith_expose schedules one check per exposed folder at the end of the
# folder's CMakeLists (when the target has all its links, and the imported
# targets it links are in scope).
function(orbelith_header_check target dir)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  set(units "")
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME_WE)
    set(unit ${CMAKE_BINARY_DIR}/header_check/${target}/${dir}/${name}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${dir}/${name}.h\"\n")
    list(APPEND units ${unit})
  endforeach()
  if(NOT units)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "header_check_${target}_${dir}" check)
  add_library(${check} OBJECT EXCLUDE_FROM_ALL ${units})
  set_target_properties(${check} PROPERTIES AUTOMOC OFF)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    # (A header-only target: what its users get is what its headers see.)
    target_link_libraries(${check} PRIVATE ${target})
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links)
      target_link_libraries(${check} PRIVATE ${links})
    endif()
    target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    # (Its own flags, and those it gives its users: a header may name a
    # macro its target defines for them.)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>
                                                $<TARGET_PROPERTY:${target},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
  endif()
  if(dir MATCHES "^tests/")
    # The test support reads the executables' folder from a definition
    # each suite makes (orbelith_test_path): made here as a suite makes it.
    orbelith_test_path(${check} ORBELITH_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
  endif()
  set_property(GLOBAL APPEND PROPERTY ORBELITH_HEADER_CHECKS ${check})
endfunction()

# The target over every folder's check (top-level, after all folders).
function(orbelith_header_checks)
  get_property(checks GLOBAL PROPERTY ORBELITH_HEADER_CHECKS)
  add_custom_target(header_check)
  if(checks)
    add_dependencies(header_check ${checks})
  endif()
endfunction()
