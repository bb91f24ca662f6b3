# The CRC-32 of the image partitions comes from the fastest implementation
# packaged on this system: isa-l (its static archive where one is packaged,
# else its shared library, which the package then depends on through
# dpkg-shlibdeps), then libdeflate from its static archive; zlib where
# neither is there (the Windows build among them). zlib stays linked in any
# case: it folds the zero tails of short partitions and cross-checks the
# faster CRC in the tests. TARVIK_CRC_LIBRARY chooses by hand; LIBDEFLATE
# then also takes libdeflate's shared library when no archive is packaged.
set(TARVIK_CRC_LIBRARY AUTO CACHE STRING "CRC-32 of the image partitions: AUTO, ISAL, LIBDEFLATE or ZLIB")
set_property(CACHE TARVIK_CRC_LIBRARY PROPERTY STRINGS AUTO ISAL LIBDEFLATE ZLIB)

# shared_always: the shared library is taken in AUTO too, after the archive.
function(tarvik_find_crc_library name header archive shared shared_always result_library result_include)
  find_path(TARVIK_${name}_INCLUDE ${header})
  set(names ${archive})
  if(shared_always OR TARVIK_CRC_LIBRARY STREQUAL name)
    list(APPEND names ${shared})
  endif()
  find_library(TARVIK_${name}_LIBRARY NAMES ${names})
  if(TARVIK_${name}_INCLUDE AND TARVIK_${name}_LIBRARY)
    set(${result_library} ${TARVIK_${name}_LIBRARY} PARENT_SCOPE)
    set(${result_include} ${TARVIK_${name}_INCLUDE} PARENT_SCOPE)
  endif()
endfunction()

set(TARVIK_CRC_SELECTED ZLIB)
if(NOT WIN32 AND TARVIK_CRC_LIBRARY MATCHES "^(AUTO|ISAL)$")
  tarvik_find_crc_library(ISAL isa-l/crc.h libisal.a isal TRUE crc_library crc_include)
  if(crc_library)
    set(TARVIK_CRC_SELECTED ISAL)
  endif()
endif()
if(NOT WIN32 AND NOT crc_library AND TARVIK_CRC_LIBRARY MATCHES "^(AUTO|LIBDEFLATE)$")
  tarvik_find_crc_library(LIBDEFLATE libdeflate.h libdeflate.a deflate FALSE crc_library crc_include)
  if(crc_library)
    set(TARVIK_CRC_SELECTED LIBDEFLATE)
  endif()
endif()
if(NOT TARVIK_CRC_LIBRARY MATCHES "^(AUTO|ZLIB)$" AND NOT TARVIK_CRC_SELECTED STREQUAL TARVIK_CRC_LIBRARY)
  message(FATAL_ERROR "TARVIK_CRC_LIBRARY=${TARVIK_CRC_LIBRARY}: its header or library was not found")
endif()
set(TARVIK_CRC_SELECTED ${TARVIK_CRC_SELECTED} CACHE INTERNAL "CRC-32 implementation of the image partitions")
if(crc_library)
  message(STATUS "CRC-32 of the image partitions: ${TARVIK_CRC_SELECTED} (${crc_library})")
else()
  message(STATUS "CRC-32 of the image partitions: ${TARVIK_CRC_SELECTED}")
endif()

if(crc_library)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/image/Crc32.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    TARVIK_CRC_${TARVIK_CRC_SELECTED}=1)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/image/Crc32.cpp APPEND PROPERTY INCLUDE_DIRECTORIES ${crc_include})
  target_link_libraries(tarvikcore PUBLIC ${crc_library})
endif()
