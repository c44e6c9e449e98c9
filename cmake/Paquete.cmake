# The Debian package (CPack, DEB generator):
#   cmake --build <dir> --target package  ->  <dir>/zevkor_<version>_<arch>.deb
# It holds the distribution folder under /opt/zevkor/distribucion (the
# installer copies instances from there), zevsc on PATH, the host and client
# simulators on PATH as zevkor-hostsim and zevkor-clientsim (to check an
# installation without the real host), manual pages for the agent, zevsc and
# the simulators, a desktop entry and an icon for the installer, and the
# documents Debian asks for. Dependencies come from the programs' shared
# libraries (dpkg-shlibdeps). The one maintainer script, postinst, creates the
# agent's system account (zevkor) from the package's sysusers.d file;
# instances and their units are made by the installer.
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
# The simulators under names no other package uses. install(PROGRAMS) copies
# the file as built: it is stripped in place, as CPack strips the targets.
foreach(sim hostsim clientsim)
  install(PROGRAMS $<TARGET_FILE:${sim}> DESTINATION usr/bin RENAME zevkor-${sim})
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin/zevkor-${sim}\")")
endforeach()
install(FILES ${paquete_dir}/zevkor-instalador.desktop DESTINATION usr/share/applications)
install(FILES ${paquete_dir}/zevkor-instalador.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
install(FILES ${paquete_dir}/copyright DESTINATION usr/share/doc/zevkor)
configure_file(${paquete_dir}/changelog ${paquete_bin}/changelog @ONLY)
set(paginas_man zevsc.1 zevkor-hostsim.1 zevkor-clientsim.1 Tramex.8)
foreach(m IN LISTS paginas_man)
  configure_file(${paquete_dir}/${m} ${paquete_bin}/${m} COPYONLY)
  execute_process(COMMAND gzip -9nf ${paquete_bin}/${m})
  string(REGEX MATCH "[0-9]$" seccion ${m})
  install(FILES ${paquete_bin}/${m}.gz DESTINATION usr/share/man/man${seccion})
endforeach()
execute_process(COMMAND gzip -9nf ${paquete_bin}/changelog)
install(FILES ${paquete_bin}/changelog.gz DESTINATION usr/share/doc/zevkor)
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
service (srvcZEVKOR_NN); zevsc is the service control tool. zevkor-hostsim
and zevkor-clientsim stand in for the central host and a local client to
check an installation.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
