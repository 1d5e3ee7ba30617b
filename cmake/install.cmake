# What a plant installs, and the Debian packages that carry it:
#
#   libconferencia-fisica<SOVERSION>  the library (SONAME libconferencia_fisica.so.<SOVERSION>); its
#                                     statement catalog is built into it (Qt resources)
#   kavro-tools                       kavro-host, kavro-etiqueta, kavro-impressora-teste
#   libconferencia-fisica-dev         the public header, the link for linkers, the CMake package
#                                     (find_package(ConferenciaFisica)) and the pkg-config file
#   kavro-database                    the reference database's scripts (share/kavro/postgresql),
#                                     kavro-db, the Oracle scripts (share/kavro/oracle)
#
#   cmake --install BUILD [--prefix DIR]      everything
#   cpack --config BUILD/CPackConfig.cmake    the packages (dpkg-dev's dpkg-shlibdeps finds their
#                                             dependencies on the system's libraries)
include(CMakePackageConfigHelpers)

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
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kavro/postgresql COMPONENT database)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/server/kavro-db
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT database OPTIONAL)
# Oracle's scripts (server/oracle: kavro-db.sql, status.sql and the changes, for SQL*Plus), beside
# the PostgreSQL ones.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/server/oracle/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kavro/oracle COMPONENT database)

# Debian packages, one per component.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_NAME kavro-conferencia-fisica)
set(CPACK_PACKAGE_VENDOR "Kavro")
set(CPACK_PACKAGE_CONTACT "Kavro")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Conferência Física de Suprimentos, plug-in library of the Kavro ERP")
set(CPACK_COMPONENTS_ALL library tools development database)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libconferencia-fisica${CF_SOVERSION})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kavro-tools)
# kavro-host opens its connection through Qt's PostgreSQL driver and shows windows through Qt's
# platform plugins, both loaded at run time.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libqt6sql6-psql, qt6-qpa-plugins")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libconferencia-fisica-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DATABASE_PACKAGE_NAME kavro-database)
set(CPACK_DEBIAN_DATABASE_PACKAGE_SECTION database)
set(CPACK_DEBIAN_DATABASE_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATABASE_PACKAGE_DEPENDS "postgresql-client")
include(CPack)
cpack_add_component(library DISPLAY_NAME "Library"
  DESCRIPTION "The plug-in library that the ERP's host loads: the screen \"Conferência Física de Suprimentos\" and its label engine.")
cpack_add_component(tools DISPLAY_NAME "Tools" DEPENDS library
  DESCRIPTION "kavro-host (opens the screen), kavro-etiqueta (draws a ZPL label), kavro-impressora-teste (a label printer on 127.0.0.1).")
cpack_add_component(development DISPLAY_NAME "Development files" DEPENDS library
  DESCRIPTION "Header, CMake package and pkg-config file of the library, for host programs.")
cpack_add_component(database DISPLAY_NAME "Database scripts"
  DESCRIPTION "The database scripts: PostgreSQL's with their installer kavro-db, and Oracle's for SQL*Plus.")
