# The version and the release date every packaged file states: the version
# from the program's own banner, the date from SOURCE_DATE_EPOCH, else from
# the last commit, so two builds of one commit write the same changelog and
# manual pages. Only a tree without git history falls back to the clock.

file(STRINGS ${CMAKE_SOURCE_DIR}/src/output/Banner.cpp TARVIK_VERSION_LINE REGEX "ProductVersion = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" TARVIK_VERSION "${TARVIK_VERSION_LINE}")
if(NOT TARVIK_VERSION)
  message(FATAL_ERROR "the program's version was not found in src/output/Banner.cpp")
endif()

set(TARVIK_OUTER_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(TARVIK_OUTER_EPOCH STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE TARVIK_COMMIT_EPOCH
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE TARVIK_GIT_RESULT)
    if(TARVIK_GIT_RESULT EQUAL 0 AND TARVIK_COMMIT_EPOCH MATCHES "^[0-9]+$")
      # string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set.
      set(ENV{SOURCE_DATE_EPOCH} ${TARVIK_COMMIT_EPOCH})
    endif()
  endif()
endif()
string(TIMESTAMP TARVIK_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TARVIK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${TARVIK_OUTER_EPOCH}")
