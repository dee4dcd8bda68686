# The Debian package (make deb): the service in /usr/lib/quendrel, with MONITOR.INI there a
# link to the conffile /etc/quendrel/MONITOR.INI; the systemd unit that /INSTALL writes; the
# README. Maintainer scripts: packaging/postinst, prerm, postrm.
set(QUENDREL_MAINTAINER "quendrel developers <maintainers@quendrel.example>")
set(QUENDREL_EXECUTABLE /usr/lib/quendrel/quendrel)
set(staging ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${staging}/sbin)

# The unit's text comes from the code that /INSTALL runs.
add_executable(quendrel_unit_text ${CMAKE_SOURCE_DIR}/packaging/unit_text.cpp)
target_link_libraries(quendrel_unit_text PRIVATE quendrel_core)
add_custom_command(OUTPUT ${staging}/cadQuendrel.service
  COMMAND quendrel_unit_text ${QUENDREL_EXECUTABLE} ${staging}/cadQuendrel.service
  DEPENDS quendrel_unit_text VERBATIM)

# Documentation is compressed as Debian's policy asks; -n keeps the package reproducible.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${staging}/changelog @ONLY)
add_custom_command(OUTPUT ${staging}/changelog.gz ${staging}/README.md.gz
  COMMAND gzip -9n -c ${staging}/changelog > ${staging}/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/README.md > ${staging}/README.md.gz
  DEPENDS ${staging}/changelog ${CMAKE_SOURCE_DIR}/README.md)
add_custom_target(quendrel_package_files ALL DEPENDS ${staging}/cadQuendrel.service
  ${staging}/changelog.gz ${staging}/README.md.gz)

file(CREATE_LINK /etc/quendrel/MONITOR.INI ${staging}/MONITOR.INI SYMBOLIC)
file(CREATE_LINK ../lib/quendrel/quendrel ${staging}/sbin/quendrel SYMBOLIC)

install(TARGETS quendrel RUNTIME DESTINATION usr/lib/quendrel)
install(FILES ${staging}/MONITOR.INI DESTINATION usr/lib/quendrel)
install(FILES ${staging}/sbin/quendrel DESTINATION usr/sbin)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/MONITOR.INI DESTINATION etc/quendrel
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
install(FILES ${staging}/cadQuendrel.service DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${staging}/changelog.gz
  ${staging}/README.md.gz DESTINATION usr/share/doc/quendrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quendrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUENDREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-client, prometheus-node-exporter")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles
  ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/prerm
  ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a web store's database in step with a shop's ERP")
set(CPACK_PACKAGE_DESCRIPTION "quendrel runs as the systemd service cadQuendrel beside a shop's ERP
database (MySQL or MariaDB). On a timer it pushes the store settings, delivery
fees, product catalogue and photos to the web store's database, imports the
customers and orders placed on the store, and pushes the orders' status back.
Progress and errors go to the ERP table log_monitor; counters for alerting can
go to node_exporter's textfile collector.")
include(CPack)
