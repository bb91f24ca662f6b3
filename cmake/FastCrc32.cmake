# The CRC-32 of the image partitions comes from the fastest implementation
# packaged on this system: isa-l, then libdeflate, each linked from its
# static archive so the program stays one self-contained executable; zlib
# where neither is there (the Windows build among them). zlib stays linked
# in any case: it folds the zero tails of short partitions.
# TARVIK_CRC_LIBRARY chooses by hand; ISAL then also takes isa-l's shared
# library when no archive is packaged.
set(TARVIK_CRC_LIBRARY AUTO CACHE STRING "CRC-32 of the image partitions: AUTO, ISAL, LIBDEFLATE or ZLIB")
set_property(CACHE TARVIK_CRC_LIBRARY PROPERTY STRINGS AUTO ISAL LIBDEFLATE ZLIB)

function(tarvik_find_crc_library name header archive shared result_library result_include)
  find_path(TARVIK_${name}_INCLUDE ${header})
  set(names ${archive})
  if(TARVIK_CRC_LIBRARY STREQUAL name)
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
  tarvik_find_crc_library(ISAL isa-l/crc.h libisal.a isal crc_library crc_include)
  if(crc_library)
    set(TARVIK_CRC_SELECTED ISAL)
  endif()
endif()
if(NOT WIN32 AND NOT crc_library AND TARVIK_CRC_LIBRARY MATCHES "^(AUTO|LIBDEFLATE)$")
  tarvik_find_crc_library(LIBDEFLATE libdeflate.h libdeflate.a deflate crc_library crc_include)
  if(crc_library)
    set(TARVIK_CRC_SELECTED LIBDEFLATE)
  endif()
endif()
if(NOT TARVIK_CRC_LIBRARY MATCHES "^(AUTO|ZLIB)$" AND NOT TARVIK_CRC_SELECTED STREQUAL TARVIK_CRC_LIBRARY)
  message(FATAL_ERROR "TARVIK_CRC_LIBRARY=${TARVIK_CRC_LIBRARY}: its header or library was not found")
endif()
set(TARVIK_CRC_SELECTED ${TARVIK_CRC_SELECTED} CACHE INTERNAL "CRC-32 implementation of the image partitions")
message(STATUS "CRC-32 of the image partitions: ${TARVIK_CRC_SELECTED}")

if(crc_library)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/image/Crc32.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    TARVIK_CRC_${TARVIK_CRC_SELECTED}=1)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/image/Crc32.cpp APPEND PROPERTY INCLUDE_DIRECTORIES ${crc_include})
  target_link_libraries(tarvikcore PUBLIC ${crc_library})
endif()
