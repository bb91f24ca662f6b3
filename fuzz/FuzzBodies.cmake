# The fuzz target bodies as one library: linked by the libFuzzer targets
# (fuzz/CMakeLists.txt) and by the replay tests of the normal build
# (tests/fuzz/CMakeLists.txt), so both run the same code.
if(TARGET tarvikfuzzbodies)
  return()
endif()
file(GLOB TARVIK_FUZZ_BODY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/targets/*.cpp)
add_library(tarvikfuzzbodies STATIC ${TARVIK_FUZZ_BODY_SOURCES}
  ${CMAKE_SOURCE_DIR}/tests/support/CapturedConsole.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ProcessObjects.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestFiles.cpp)
target_include_directories(tarvikfuzzbodies PUBLIC
  ${CMAKE_SOURCE_DIR}/fuzz/targets
  ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tarvikfuzzbodies PUBLIC tarvikcore bmcmodel)
