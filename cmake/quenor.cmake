# Helpers that let every area add its sources and tests by folder.

# quenor_area_library(<target> <folder> [DEPS ...]): a static library of every .cpp in the folder.
function(quenor_area_library target folder)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT srcs)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${A_DEPS})
endfunction()

# quenor_area_tests(<area> [DEPS ...]): one GoogleTest executable test_<area> (slashes become "_")
# from tests/<area>/*.cpp; fixtures are found through QUENOR_FIXTURES.
function(quenor_area_tests area)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" name ${area})
  set(t test_${name})
  add_executable(${t} ${srcs})
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${t} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${t} PRIVATE
    QUENOR_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QUENOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUENOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${t} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# quenor_add_subdirs(): add every immediate subfolder that has a CMakeLists.txt.
function(quenor_add_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(c ${children})
    get_filename_component(d ${c} DIRECTORY)
    add_subdirectory(${d})
  endforeach()
endfunction()
