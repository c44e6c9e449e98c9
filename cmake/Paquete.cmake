# The Debian package (CPack, DEB generator):
#   cmake --build <dir> --target package  ->  <dir>/zevkor_<version>_<arch>.deb
# It holds the distribution folder under /opt/zevkor/distribucion (the
# installer copies instances from there), zevsc on PATH, a desktop entry and
# an icon for the installer, and the documents Debian asks for. Dependencies
# come from the programs' shared libraries (dpkg-shlibdeps). The one
# maintainer script, postinst, creates the agent's system account (zevkor)
# from the package's sysusers.d file; instances and their units are made by
# the installer.
set(ZEV_PAQUETE_VERSION "${PROJECT_VERSION}")
set(dist opt/zevkor/distribucion)
set(paquete_dir ${PROJECT_SOURCE_DIR}/installer/paquete)
set(paquete_bin ${PROJECT_BINARY_DIR}/paquete)

install(TARGETS Despliex Tramex Ajustel zevsc RUNTIME DESTINATION ${dist})
install(FILES ${PROJECT_SOURCE_DIR}/installer/modelo/ZEVKOR.cfg ${PROJECT_SOURCE_DIR}/installer/modelo/Ambientes.cfg
        DESTINATION ${dist} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(MAKE_DIRECTORY ${paquete_bin})
file(CREATE_LINK /${dist}/zevsc ${paquete_bin}/zevsc SYMBOLIC)
install(FILES ${paquete_bin}/zevsc DESTINATION usr/bin)
install(FILES ${paquete_dir}/zevkor-instalador.desktop DESTINATION usr/share/applications)
install(FILES ${paquete_dir}/zevkor-instalador.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
install(FILES ${paquete_dir}/copyright DESTINATION usr/share/doc/zevkor)
configure_file(${paquete_dir}/changelog ${paquete_bin}/changelog @ONLY)
configure_file(${paquete_dir}/zevsc.1 ${paquete_bin}/zevsc.1 COPYONLY)
execute_process(COMMAND gzip -9nf ${paquete_bin}/changelog ${paquete_bin}/zevsc.1)
install(FILES ${paquete_bin}/changelog.gz DESTINATION usr/share/doc/zevkor)
install(FILES ${paquete_bin}/zevsc.1.gz DESTINATION usr/share/man/man1)
install(FILES ${paquete_dir}/lintian-overrides DESTINATION usr/share/lintian/overrides RENAME zevkor)
# The service account, made the systemd way on installation.
install(FILES ${paquete_dir}/zevkor.sysusers DESTINATION usr/lib/sysusers.d RENAME zevkor.conf)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${paquete_dir}/postinst)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "systemd | systemd-standalone-sysusers | systemd-sysusers")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zevkor)
set(CPACK_PACKAGE_VERSION ${ZEV_PAQUETE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_CONTACT "zevkor developers <zevkor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "market-records relay agent, its editor and installer")
set(CPACK_PACKAGE_DESCRIPTION "Tramex relays market records between local client applications and the
central host. Ajustel edits an instance's configuration; Despliex installs
instances from /opt/zevkor/distribucion and registers each one as a systemd
service (srvcZEVKOR_NN); zevsc is the service control tool.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
