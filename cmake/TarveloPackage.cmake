# The Debian package. `cpack -G DEB` (or plain `cpack`) in a build directory makes
# tarvelo_<version>_<arch>.deb from what `cmake --install` installs, plus tarvelo-dbgsym_... with
# the debug information when the build type keeps it. tools/package.sh builds one from scratch and
# tools/check-package.sh checks it.
#
# Included from the top-level CMakeLists.txt before any install() rule, so that the directory
# permissions below apply to every one of them.
include(GNUInstallDirs)

set(TARVELO_PACKAGE_MAINTAINER "Tarvelo developers <developers@tarvelo.example.com>"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")

# Directories made by the installation get 0755 whatever the umask of whoever builds the package
# (lintian rejects group-writable directories).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Debian wants the manual page and the changelog compressed, without a time stamp or name in the
# gzip header so the package is reproducible. Done at configure time (re-run when a source changes)
# so that installing needs no build step.
find_program(TARVELO_GZIP gzip REQUIRED)
set(tarvelo_package_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${tarvelo_package_dir})
foreach(compressed IN ITEMS "docs/tarvelo.1=tarvelo.1.gz" "packaging/changelog=changelog.gz")
  string(REPLACE "=" ";" compressed "${compressed}")
  list(GET compressed 0 compressed_source)
  list(GET compressed 1 compressed_output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${compressed_source})
  execute_process(COMMAND ${TARVELO_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/${compressed_source}
                  OUTPUT_FILE ${tarvelo_package_dir}/${compressed_output} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${tarvelo_package_dir}/tarvelo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${tarvelo_package_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvelo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvelo)
set(CPACK_PACKAGE_VENDOR "Tarvelo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TARVELO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serial port tester: send and receive bytes by hand")
# Lines as they appear in the package's description (CPack does not wrap them); an empty line
# starts a paragraph.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Tarvelo is a small desktop tool for testing a serial (RS-232) port by hand."
       "Pick a port and its line settings, watch every received byte as text or as"
       "hexadecimal pairs, send text or hexadecimal bytes once or on a timer, and see"
       "both byte counts."
       ""
       "It works with on-board serial ports, USB serial adapters and modems, and"
       "pseudo-terminals. The window's texts are Chinese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://tarvelo.example.com/")
# Depends is computed by dpkg-shlibdeps (dpkg-dev) from the libraries the program links, plus the
# toolkit's own Chinese texts (file dialogs, standard buttons, context menus), which no library
# link names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
# The dialog asks for a Song-style face; without this font Qt falls back to one that is too wide.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-arphic-uming)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The program is shipped stripped. A build with debug information moves it to the dbgsym package
# (found by build id); stripping at install time as well would leave that package empty.
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/TarveloDebugPackageRepair.cmake)
else()
  set(CPACK_STRIP_FILES ON)
endif()
include(CPack)
