# Installation and packages. On Windows the tree is the one the build
# already has (bin\ beside Bindery\), zipped with a sample configuration in
# examples\, a README.txt of its own and the licence, the texts with CRLF.
# Elsewhere the program and its libraries keep that shape in lib/tarvikw32/ (so no Bindery lands at the top of a prefix
# like /usr) and bin/tarvikw32 is a link to the program, which looks for its
# libraries beside its own folder, links resolved.

# The version the program shows and the release date, so the package cannot
# say another.
include(${CMAKE_SOURCE_DIR}/packaging/ReleaseFacts.cmake)

# Transport libraries installed: target and folder below Bindery/.
set(TARVIK_INSTALLED_LIBRARIES sysdrv:SysDrv kcsdrv:QeltDrv landrv:LanDrv)

if(WIN32)
  set(TARVIK_TREE .)
  set(TARVIK_DOC_DIR .)
  set(TARVIK_EXAMPLES_DIR examples)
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

if(WIN32)
  # Notepad and type show these; the repository keeps them with LF.
  foreach(text packaging/README-windows.txt:README.txt packaging/tarvik.cfg:tarvik.cfg)
    string(REPLACE ":" ";" pair ${text})
    list(GET pair 0 source)
    list(GET pair 1 name)
    file(READ ${CMAKE_SOURCE_DIR}/${source} content)
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${CMAKE_BINARY_DIR}/packaging/${name} "${content}")
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/tarvik.cfg DESTINATION ${TARVIK_EXAMPLES_DIR})
else()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarvik.cfg DESTINATION ${TARVIK_EXAMPLES_DIR})
  install(TARGETS tarvikimg RUNTIME DESTINATION bin)
  # The link in bin/, made in the build tree and installed as a link.
  set(TARVIK_PROGRAM_LINK ${CMAKE_BINARY_DIR}/packaging/tarvikw32)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  file(CREATE_LINK ../${TARVIK_TREE}/bin/tarvikw32 ${TARVIK_PROGRAM_LINK} SYMBOLIC)
  install(FILES ${TARVIK_PROGRAM_LINK} DESTINATION bin)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarvikw32.bash DESTINATION share/bash-completion/completions
          RENAME tarvikw32)
  # Debian wants the manual pages and the changelog compressed, without a
  # time stamp (gzip -n), the changelog dated from the release date, and
  # its own copyright file.
  find_program(TARVIK_GZIP gzip)
  if(TARVIK_GZIP AND TARVIK_MAN_PAGES)
    set(TARVIK_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
    file(WRITE ${TARVIK_CHANGELOG}
         "tarvikw32 (${TARVIK_VERSION}) unstable; urgency=medium\n\n"
         "  * Release ${TARVIK_VERSION}.\n\n"
         " -- tarvikw32 developers <tarvikw32@example.org>  ${TARVIK_CHANGELOG_DATE}\n")
    set(TARVIK_COMPRESSED_DOCS "")
    foreach(document ${TARVIK_MAN_PAGES} ${TARVIK_CHANGELOG})
      get_filename_component(name ${document} NAME)
      set(compressed ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
      add_custom_command(OUTPUT ${compressed}
        COMMAND ${TARVIK_GZIP} -9n -c ${document} > ${compressed}
        DEPENDS ${document}
        COMMENT "Compressing ${name}")
      list(APPEND TARVIK_COMPRESSED_DOCS ${compressed})
    endforeach()
    add_custom_target(tarvik_compressed_docs ALL DEPENDS ${TARVIK_COMPRESSED_DOCS})
    add_dependencies(tarvik_compressed_docs tarvik_manpages)
    list(REMOVE_AT TARVIK_COMPRESSED_DOCS -1)
    install(FILES ${TARVIK_COMPRESSED_DOCS} DESTINATION share/man/man1)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${TARVIK_DOC_DIR})
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${TARVIK_DOC_DIR})
  # A stripped install (the package's) also drops the compiler's .comment
  # and the .note sections, as Debian's own packages do; the plain strip of
  # install(TARGETS) keeps them.
  install(CODE "set(TARVIK_STRIP \"${CMAKE_STRIP}\")")
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      set(tree "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
      file(GLOB binaries ${tree}/bin/tarvikimg ${tree}/lib/tarvikw32/bin/tarvikw32 ${tree}/lib/tarvikw32/Bindery/*/*.so)
      foreach(binary ${binaries})
        execute_process(COMMAND ${TARVIK_STRIP} --remove-section=.comment --remove-section=.note ${binary}
                        RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
          message(FATAL_ERROR "strip failed on ${binary}")
        endif()
      endforeach()
    endif()
  ]])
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
