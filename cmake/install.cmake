# What a plant installs, and the Debian packages that carry it:
#
#   libconferencia-fisica<SOVERSION>  the library (SONAME libconferencia_fisica.so.<SOVERSION>); its
#                                     statement catalog is built into it (Qt resources)
#   kavro-tools                       kavro-host, kavro-etiqueta, kavro-impressora-teste
#   libconferencia-fisica-dev         the public header, the link for linkers, the CMake package
#                                     (find_package(ConferenciaFisica)) and the pkg-config file
#   kavro-database                    the reference database's scripts (share/kavro/postgresql),
#                                     kavro-db, the Oracle scripts (share/kavro/oracle); not the
#                                     demo plant's scripts, which need a superuser and a demo setting
#   libconferencia-fisica<SOVERSION>-dbgsym, kavro-tools-dbgsym
#                                     the debug information of the library and of the tools
#
#   cmake --install BUILD [--prefix DIR]      everything
#   cpack --config BUILD/CPackConfig.cmake    the packages (dpkg-dev's dpkg-shlibdeps finds their
#                                             dependencies on the system's libraries)
#
# Each package carries what Debian's policy asks of it: its copyright, the changelog (gzipped) in
# share/doc/<package>, the manual pages of its programs, a maintainer with an address
# (CF_PACKAGE_MAINTAINER). The files Debian's tools read beside them live in packaging/.
include(CMakePackageConfigHelpers)

set(CF_PACKAGE_MAINTAINER "Equipe Kavro Conferência Física <conferencia-fisica@kavro.com.br>" CACHE STRING
    "Maintainer of the Debian packages: a name and an address that answers")

set(CF_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ConferenciaFisica)
get_target_property(CF_SOVERSION conferencia_fisica SOVERSION)

# The library: the versioned file and its SONAME link for every workstation, the unversioned link
# for those who link against it.
target_include_directories(conferencia_fisica INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS conferencia_fisica EXPORT ConferenciaFisicaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/include/conferencia_fisica.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT ConferenciaFisicaTargets NAMESPACE ConferenciaFisica::
  DESTINATION ${CF_CMAKE_PACKAGE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ConferenciaFisicaConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ConferenciaFisicaConfig.cmake INSTALL_DESTINATION ${CF_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ConferenciaFisicaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ConferenciaFisicaConfig.cmake ${CMAKE_BINARY_DIR}/ConferenciaFisicaConfigVersion.cmake
  DESTINATION ${CF_CMAKE_PACKAGE_DIR} COMPONENT development)
# The pkg-config file names the prefix the files are installed under (cmake --install --prefix
# and the packages' /usr alike): it is written when it is installed.
install(CODE "
  set(CF_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(CF_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CF_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(CF_PC_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/conferencia_fisica.pc.in\"
                 \"${CMAKE_BINARY_DIR}/pkgconfig/conferencia_fisica.pc\" @ONLY)" COMPONENT development)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/conferencia_fisica.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

install(TARGETS kavro-host kavro-etiqueta kavro-impressora-teste
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# The database: the PostgreSQL scripts and their installer (kavro-db finds them in
# ../share/kavro/postgresql from where it is installed; it is installed once the source has it).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/server/postgresql/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kavro/postgresql COMPONENT database
  PATTERN demo EXCLUDE)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/server/kavro-db
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT database OPTIONAL)
# Oracle's scripts (server/oracle: kavro-db.sql, status.sql and the changes, for SQL*Plus), beside
# the PostgreSQL ones.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/server/oracle/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kavro/oracle COMPONENT database)

# Debian packages, one per component.
set(CF_DEB_PACKAGES_library libconferencia-fisica${CF_SOVERSION})
set(CF_DEB_PACKAGES_tools kavro-tools)
set(CF_DEB_PACKAGES_development libconferencia-fisica-dev)
set(CF_DEB_PACKAGES_database kavro-database)

# What every package carries in share/doc/<package>: the copyright and Debian's changelog, gzipped
# as Debian's tools do it (best compression, no name or time in the header); and the manual pages of
# the programs, gzipped alike.
set(CF_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(CF_PACKAGING_BUILD_DIR ${CMAKE_BINARY_DIR}/packaging)
set(CF_MAN_PAGES_tools kavro-host.1 kavro-etiqueta.1 kavro-impressora-teste.1)
set(CF_MAN_PAGES_database kavro-db.1)
set(cf_gzipped)
foreach(source IN ITEMS changelog LISTS CF_MAN_PAGES_tools CF_MAN_PAGES_database)
  if(source STREQUAL changelog)
    set(input ${CF_PACKAGING_DIR}/changelog)
  else()
    set(input ${CF_PACKAGING_DIR}/man/${source})
  endif()
  add_custom_command(OUTPUT ${CF_PACKAGING_BUILD_DIR}/${source}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CF_PACKAGING_BUILD_DIR}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip ${input} ${CF_PACKAGING_BUILD_DIR}/${source}.gz
    DEPENDS ${input} VERBATIM)
  list(APPEND cf_gzipped ${CF_PACKAGING_BUILD_DIR}/${source}.gz)
endforeach()
add_custom_target(cf_packaging_files ALL DEPENDS ${cf_gzipped})
foreach(component IN ITEMS library tools development database)
  install(FILES ${CF_PACKAGING_DIR}/copyright ${CF_PACKAGING_BUILD_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CF_DEB_PACKAGES_${component}} COMPONENT ${component})
  foreach(page IN LISTS CF_MAN_PAGES_${component})
    install(FILES ${CF_PACKAGING_BUILD_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
      COMPONENT ${component})
  endforeach()
endforeach()

set(CPACK_GENERATOR DEB)
# The values reach CPack as written here (quotes in a description included).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_NAME kavro-conferencia-fisica)
set(CPACK_PACKAGE_VENDOR "Kavro")
set(CPACK_PACKAGE_CONTACT "${CF_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CF_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_SOURCE kavro-conferencia-fisica)
set(CPACK_COMPONENTS_ALL library tools development database)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The build keeps its debug information (RelWithDebInfo): CPack strips the library and the programs
# and moves their debug information into -dbgsym packages (/usr/lib/debug/.build-id/), which IT
# installs beside them to send a backtrace that names functions and lines.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_LIBRARY_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_TOOLS_DEBUGINFO_PACKAGE ON)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${CF_DEB_PACKAGES_library})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# A program linked to the library depends on this version of the package or a later one (shlibs);
# the loader's cache is refreshed by an ldconfig trigger, not by maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CF_PACKAGING_DIR}/triggers)
set(CPACK_CF_LDCONFIG_TRIGGER_PACKAGES ${CF_DEB_PACKAGES_library})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_post_build.cmake)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION [=[supply physical check screen and label engine of the Kavro ERP
The receiving clerk's screen "Conferência Física de Suprimentos" of the
Kavro ERP for meat-packing and food plants: the purchase orders and
redispatches to receive, the physical check of the material counted item by
item (typed or scanned), the entry invoice, the closing of a check, and the
labels of the checked material. Its label engine numbers the boxes, fills
the plant's label layouts and prints them to label printers (a device, a
network printer, a CUPS queue) on threads of its own.

The ERP's host program loads libconferencia_fisica.so.1 and calls its three
entry points. The library's SQL statements are built into it.]=])

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${CF_DEB_PACKAGES_tools})
# kavro-host opens its connection through Qt's PostgreSQL driver and shows windows through Qt's
# platform plugins, both loaded at run time.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libqt6sql6-psql, qt6-qpa-plugins")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION [=[tools to check a Kavro ERP workstation and its label layouts
kavro-host opens the supply physical check screen of libconferencia-fisica1
the way the ERP's host program does; with --check it says whether a
workstation's library loads, without a database and without a display (over
SSH).

kavro-etiqueta draws a ZPL label into a PNG picture, as the label printer
would print it, from a file or from a label layout of the database.

kavro-impressora-teste is a label printer on 127.0.0.1 that keeps every job
it receives with a picture of it, for trying the system without a printer.]=])

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${CF_DEB_PACKAGES_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION [=[development files of the Kavro ERP's supply physical check library
For vendors of host programs that load libconferencia-fisica1: the header
conferencia_fisica.h with the library's three entry points, the CMake
package (find_package(ConferenciaFisica), target
ConferenciaFisica::conferencia_fisica) and the pkg-config file
conferencia_fisica.]=])

set(CPACK_DEBIAN_DATABASE_PACKAGE_NAME ${CF_DEB_PACKAGES_database})
set(CPACK_DEBIAN_DATABASE_PACKAGE_SECTION database)
set(CPACK_DEBIAN_DATABASE_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATABASE_PACKAGE_DEPENDS "postgresql-client")
set(CPACK_DEBIAN_DATABASE_DESCRIPTION [=[reference database of the Kavro ERP's supply physical check
The schema changes and helper functions of the PostgreSQL database that
libconferencia-fisica1 works on, and kavro-db, which installs and upgrades a
database with them from any machine that reaches it: each change once, in
order, in a transaction of its own, recorded in the database.

The same schema for Oracle, with its installer scripts for SQL*Plus, in
/usr/share/kavro/oracle.]=])
include(CPack)
cpack_add_component(library DISPLAY_NAME "Library")
cpack_add_component(tools DISPLAY_NAME "Tools" DEPENDS library)
cpack_add_component(development DISPLAY_NAME "Development files" DEPENDS library)
cpack_add_component(database DISPLAY_NAME "Database scripts")
