# Run by CPack once it has built the packages (CPACK_POST_BUILD_SCRIPTS): finishes what CMake 3.25's
# DEB generator leaves short of Debian's rules, by unpacking and repacking those packages.
#
#   libquorinlib1   CPack calls ldconfig from generated postinst and postrm scripts; Debian runs it
#                   once per dpkg run through the ldconfig trigger instead. The scripts go, the
#                   trigger comes.
#   *-dbgsym        CPack lists the debug files in md5sums by their path on the build machine, and
#                   gives the package no copyright or changelog. md5sums is written again, and
#                   /usr/share/doc/<package>-dbgsym becomes a link to <package>'s folder (which the
#                   package depends on at this very version), as Debian's own debug packages do.

set(packages ${CPACK_PACKAGE_FILES})
foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(folder "${package_file}" DIRECTORY)
  file(GLOB debug_packages "${folder}/*.ddeb")
  list(APPEND packages ${debug_packages})
endforeach()
list(REMOVE_DUPLICATES packages)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${out}")
  endif()
endfunction()

foreach(package_file IN LISTS packages)
  execute_process(COMMAND dpkg-deb --field "${package_file}" Package
                  OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT name STREQUAL "libquorinlib1" AND NOT name MATCHES "-dbgsym$")
    continue()
  endif()
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/finished/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/finished")
  run(dpkg-deb --raw-extract "${package_file}" "${root}")

  if(name STREQUAL "libquorinlib1")
    file(REMOVE "${root}/DEBIAN/postinst" "${root}/DEBIAN/postrm")
    file(WRITE "${root}/DEBIAN/triggers" "activate-noawait ldconfig\n")
  else()
    string(REGEX REPLACE "-dbgsym$" "" main_package "${name}")
    file(MAKE_DIRECTORY "${root}/usr/share/doc")
    file(CREATE_LINK "${main_package}" "${root}/usr/share/doc/${name}" SYMBOLIC)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
    list(SORT files)
    set(sums "")
    foreach(file IN LISTS files)
      if(NOT IS_SYMLINK "${root}/${file}")
        file(MD5 "${root}/${file}" sum)
        string(APPEND sums "${sum}  ${file}\n")
      endif()
    endforeach()
    file(WRITE "${root}/DEBIAN/md5sums" "${sums}")
  endif()
  run(dpkg-deb --root-owner-group --build "${root}" "${package_file}")
endforeach()
