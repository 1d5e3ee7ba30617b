# Run by CPack once it has made the Debian packages (CPACK_POST_BUILD_SCRIPTS), with the files it
# made in CPACK_PACKAGE_FILES; it gives them what Debian's own packages of the kind have.
#
# - CPack gives a package that installs a library under /usr/lib a postinst and a postrm that call
#   ldconfig. The library's package refreshes the loader's cache through its ldconfig trigger
#   instead (packaging/triggers, as Debian's packages do), so those two scripts are taken out of
#   the packages named in CPACK_CF_LDCONFIG_TRIGGER_PACKAGES. A script that does more than call
#   ldconfig is not CPack's: it stops the packaging.
# - CPack's debug-symbol packages (NAME-dbgsym, .ddeb) list their files in md5sums under the paths
#   of CPack's scratch folder, and have no documentation. They get the md5sums of their files, and
#   share/doc/NAME-dbgsym as a link to the documentation of the package they belong to (and depend
#   on), as Debian's debug-symbol packages have.
# Each package changed is made again with dpkg-deb.
find_program(CF_DPKG_DEB dpkg-deb REQUIRED)

function(cf_unpack file tree)
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${CF_DPKG_DEB} --raw-extract "${file}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(cf_repack tree file)
  execute_process(COMMAND ${CF_DPKG_DEB} --root-owner-group -Zgzip -z6 --build "${tree}" "${file}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endfunction()

foreach(file IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CF_DPKG_DEB} --field "${file}" Package
    OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(tree "${file}.tree")

  if(package IN_LIST CPACK_CF_LDCONFIG_TRIGGER_PACKAGES)
    cf_unpack("${file}" "${tree}")
    if(NOT EXISTS "${tree}/DEBIAN/triggers")
      message(FATAL_ERROR "${package} has no ldconfig trigger (DEBIAN/triggers)")
    endif()
    foreach(script postinst postrm)
      if(NOT EXISTS "${tree}/DEBIAN/${script}")
        continue()
      endif()
      file(STRINGS "${tree}/DEBIAN/${script}" lines)
      foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(NOT line MATCHES "^(#.*|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|)$")
          message(FATAL_ERROR "${package}'s ${script} does more than call ldconfig: ${line}")
        endif()
      endforeach()
      file(REMOVE "${tree}/DEBIAN/${script}")
    endforeach()
    cf_repack("${tree}" "${file}")

  elseif(package MATCHES "^(.+)-dbgsym$")
    set(owner "${CMAKE_MATCH_1}")
    cf_unpack("${file}" "${tree}")
    set(doc "${tree}/usr/share/doc")
    file(MAKE_DIRECTORY "${doc}")
    file(CREATE_LINK "${owner}" "${doc}/${package}" SYMBOLIC)
    file(GLOB_RECURSE contents LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
    list(SORT contents)
    set(md5sums "")
    foreach(path IN LISTS contents)
      if(NOT IS_SYMLINK "${tree}/${path}")
        file(MD5 "${tree}/${path}" sum)
        string(APPEND md5sums "${sum}  ${path}\n")
      endif()
    endforeach()
    file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
    cf_repack("${tree}" "${file}")
  endif()
endforeach()
