# kavimo_module(NAME [DEPS ...]): one static library per folder, made of every
# .cpp/.h in it. The folder's parent (src/) is the include root, so code says
# #include "catalog/CatalogModel.h".
function(kavimo_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kavimo_gtest(NAME DIR [DEPS ...]): one GoogleTest executable made of every
# .cpp in DIR; every test case becomes a CTest test. QT_MAIN: the tests run
# inside a QApplication (offscreen without a display).
function(kavimo_gtest name dir)
  cmake_parse_arguments(ARG "QT_MAIN" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${srcs})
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
