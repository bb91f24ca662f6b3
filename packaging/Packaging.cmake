# Installation and packages. On Windows the tree is the one the build
# already has (bin\ beside Bindery\), zipped with a sample configuration,
# the README and the licence. Elsewhere the program and its libraries keep
# that shape in lib/tarvikw32/ (so no Bindery lands at the top of a prefix
# like /usr) and bin/tarvikw32 is a link to the program, which looks for its
# libraries beside its own folder, links resolved.

# The version the program shows, so the package cannot say another.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/output/Banner.cpp TARVIK_VERSION_LINE REGEX "ProductVersion = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" TARVIK_VERSION "${TARVIK_VERSION_LINE}")
if(NOT TARVIK_VERSION)
  message(FATAL_ERROR "the program's version was not found in src/output/Banner.cpp")
endif()

# Transport libraries installed: target and folder below Bindery/.
set(TARVIK_INSTALLED_LIBRARIES sysdrv:SysDrv kcsdrv:QeltDrv landrv:LanDrv)

if(WIN32)
  set(TARVIK_TREE .)
  set(TARVIK_DOC_DIR .)
  set(TARVIK_EXAMPLES_DIR .)
else()
  set(TARVIK_TREE lib/tarvikw32)
  set(TARVIK_DOC_DIR share/doc/tarvikw32)
  set(TARVIK_EXAMPLES_DIR share/doc/tarvikw32/examples)
endif()

# Where the program looks for its libraries when the system cannot name
# its own file (no /proc): the folder an install of this build puts it in,
# then the folder the package puts it in.
if(NOT WIN32)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/ProgramFolder.cpp TARGET_DIRECTORY tarvikcore
    PROPERTIES COMPILE_DEFINITIONS
    "TARVIK_INSTALLED_PROGRAM_FOLDER=\"${CMAKE_INSTALL_PREFIX}/${TARVIK_TREE}/bin\";TARVIK_PACKAGED_PROGRAM_FOLDER=\"/usr/${TARVIK_TREE}/bin\"")
endif()

install(TARGETS tarvikw32 RUNTIME DESTINATION ${TARVIK_TREE}/bin)
foreach(entry ${TARVIK_INSTALLED_LIBRARIES})
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 0 target)
  list(GET pair 1 folder)
  if(TARGET ${target})
    install(TARGETS ${target} LIBRARY DESTINATION ${TARVIK_TREE}/Bindery/${folder}
            RUNTIME DESTINATION ${TARVIK_TREE}/Bindery/${folder})
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarvik.cfg DESTINATION ${TARVIK_EXAMPLES_DIR})

if(WIN32)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  install(TARGETS tarvikimg RUNTIME DESTINATION bin)
  # The link in bin/, made in the build tree and installed as a link.
  set(TARVIK_PROGRAM_LINK ${CMAKE_BINARY_DIR}/packaging/tarvikw32)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  file(CREATE_LINK ../${TARVIK_TREE}/bin/tarvikw32 ${TARVIK_PROGRAM_LINK} SYMBOLIC)
  install(FILES ${TARVIK_PROGRAM_LINK} DESTINATION bin)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarvikw32.bash DESTINATION share/bash-completion/completions
          RENAME tarvikw32)
  # Debian wants the manual page and the changelog compressed, without a
  # time stamp (gzip -n), and its own copyright file.
  find_program(TARVIK_GZIP gzip)
  if(TARVIK_GZIP AND TARVIK_MAN_PAGE)
    set(TARVIK_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
    string(TIMESTAMP TARVIK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    file(WRITE ${TARVIK_CHANGELOG}
         "tarvikw32 (${TARVIK_VERSION}) unstable; urgency=medium\n\n"
         "  * Release ${TARVIK_VERSION}.\n\n"
         " -- tarvikw32 developers <tarvikw32@example.org>  ${TARVIK_CHANGELOG_DATE}\n")
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/tarvikw32.1.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz
      COMMAND ${TARVIK_GZIP} -9n -c ${TARVIK_MAN_PAGE} > ${CMAKE_BINARY_DIR}/packaging/tarvikw32.1.gz
      COMMAND ${TARVIK_GZIP} -9n -c ${TARVIK_CHANGELOG} > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
      DEPENDS ${TARVIK_MAN_PAGE} ${TARVIK_CHANGELOG}
      COMMENT "Compressing the manual page and the changelog")
    add_custom_target(tarvikw32_compressed_docs ALL
      DEPENDS ${CMAKE_BINARY_DIR}/packaging/tarvikw32.1.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
    add_dependencies(tarvikw32_compressed_docs tarvikw32_manpage)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/tarvikw32.1.gz DESTINATION share/man/man1)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${TARVIK_DOC_DIR})
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${TARVIK_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME tarvikw32)
set(CPACK_PACKAGE_VERSION ${TARVIK_VERSION})
set(CPACK_PACKAGE_VENDOR "tarvikw32 developers")
set(CPACK_PACKAGE_CONTACT "tarvikw32 developers <tarvikw32@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "update the firmware of a baseboard management controller over IPMI")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarvikw32-${TARVIK_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION admin)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the program and its transport libraries
  # really link (dpkg-shlibdeps, from dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "tarvikw32 reads the firmware version a BMC runs, checks a firmware image\n"
      "file and moves it to the BMC in band over the kernel's IPMI driver or the\n"
      "KCS registers, or has the BMC fetch it, also out of band over RMCP+.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
endif()
include(CPack)
