# kavimo_moc_follows_sources(TARGET SOURCES...): moc looks again when a glob
# brings a new file. With Ninja, CMake (3.25 here) reruns moc only when a file
# it already knew changes, so a new Q_OBJECT header would stay without its moc
# code until the build folder is deleted. When the list of sources differs
# from the last configure, moc's stamp is removed and its step runs again.
function(kavimo_moc_follows_sources target)
  list(JOIN ARGN "\n" listing)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL listing)
    file(WRITE ${list_file} "${listing}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# kavimo_module(NAME [DEPS ...]): one static library per folder, made of every
# .cpp/.h in it. The folder's parent (src/) is the include root, so code says
# #include "catalog/CatalogModel.h".
function(kavimo_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${srcs})
  kavimo_moc_follows_sources(${name} ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kavimo_gtest(NAME DIR [DEPS ...]): one GoogleTest executable made of every
# .cpp and .h in DIR (a header may need moc); every test case becomes a CTest
# test. QT_MAIN: the tests run inside a QApplication (offscreen without a
# display).
function(kavimo_gtest name dir)
  cmake_parse_arguments(ARG "QT_MAIN" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  add_executable(${name} ${srcs})
  kavimo_moc_follows_sources(${name} ${srcs})
  if(ARG_QT_MAIN)
    set(main kavimo_qt_gtest_main)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kavimo_test_support GTest::gtest GTest::gmock ${main})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${dir})
  target_compile_definitions(${name} PRIVATE
    KAVIMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KAVIMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # One label ("unit-catalog"): a list does not survive the generated test
  # script, and ctest -L matches by pattern, so -L unit and -L catalog both work.
  set(label unit)
  if(ARG_LABELS)
    list(JOIN ARG_LABELS "-" joined)
    set(label unit-${joined})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label})
endfunction()
