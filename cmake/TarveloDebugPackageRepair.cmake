# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS), before it copies them
# out of its staging area. Puts right the debug-symbols package that the DEB generator of CMake
# 3.25 writes with two faults:
# - its md5sums file names the debug file by its absolute staging path, so dpkg --verify and
#   debsums report it missing once installed;
# - it has no /usr/share/doc entry, so it ships no copyright file. Debian's own dbgsym packages
#   link /usr/share/doc/<package>-dbgsym to the documentation of the package they depend on, at
#   exactly the same version; this one does the same.
# Every other package is left alone.
find_program(TARVELO_DPKG_DEB dpkg-deb REQUIRED)
foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package_file MATCHES "\\.ddeb$")
    continue()
  endif()
  set(tree "${package_file}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${TARVELO_DPKG_DEB} --raw-extract "${package_file}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${TARVELO_DPKG_DEB} --field "${package_file}" Package
                  OUTPUT_VARIABLE debug_package OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "-dbgsym$" "" main_package "${debug_package}")

  file(MAKE_DIRECTORY "${tree}/usr/share/doc")
  file(CREATE_LINK "${main_package}" "${tree}/usr/share/doc/${debug_package}" SYMBOLIC)

  # md5sums again, with paths relative to the package's root; a debug file is data, not a program.
  file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
  list(SORT debug_files)
  set(md5sums "")
  foreach(debug_file IN LISTS debug_files)
    if(IS_SYMLINK "${tree}/${debug_file}")
      continue()
    endif()
    file(CHMOD "${tree}/${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${tree}/${debug_file}" sum)
    string(APPEND md5sums "${sum}  ${debug_file}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")

  file(REMOVE "${package_file}")
  execute_process(COMMAND ${TARVELO_DPKG_DEB} --root-owner-group --build "${tree}" "${package_file}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
