# Installation (cmake --install) and the Debian package (`make package`, CPack DEB).
#
# Installed layout, relative to the prefix (/usr in the package):
#   bin/zelqor                                 the program
#   lib/<triplet>/zelqor/libCfdiDoc.so         the document library, private to the program,
#   lib/<triplet>/zelqor/sandbox-pac/          with the offline sandbox's stamping certificate
#   share/zelqor/                              manual, report templates, database script, demo CSD
#   share/applications/zelqor.desktop          the menu entry
#   share/icons/hicolor/{scalable,NxN}/apps/   the icon
#   share/doc/zelqor/, share/man/man1/         copyright, changelog, manual page
# The program finds the library and share/zelqor from its own folder, so the layout works from
# any prefix, and unpacked into a temporary root as the package test does.
include(GNUInstallDirs)

set(ZELQOR_MAINTAINER "Zelqor Sistemas de Nómina <soporte@zelqor.example>" CACHE STRING
    "Maintainer named by the Debian package")

# Symbols resolved at load time, so the relocation tables can be read-only from the start.
target_link_options(Zelqor PRIVATE -Wl,-z,relro,-z,now)
target_link_options(CfdiDoc PRIVATE -Wl,-z,relro,-z,now)

install(TARGETS Zelqor RUNTIME DESTINATION bin)
install(TARGETS CfdiDoc LIBRARY DESTINATION ${ZELQOR_PRIVATE_LIBDIR} NAMELINK_SKIP)
install(FILES ${ZELQOR_SANDBOX_PAC_DIR}/pac.cer ${ZELQOR_SANDBOX_PAC_DIR}/pac.key.pem
        DESTINATION ${ZELQOR_PRIVATE_LIBDIR}/sandbox-pac)
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/zelqor/ DESTINATION share/zelqor)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zelqor.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zelqor.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size ${ZELQOR_ICON_SIZES})
  install(FILES ${ZELQOR_ICON_DIR}/${size}x${size}/zelqor.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian wants the changelog and the manual page compressed with gzip -9n (no name, no time).
set(ZELQOR_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${ZELQOR_PACKAGING_DIR}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/zelqor.1.in ${ZELQOR_PACKAGING_DIR}/zelqor.1 @ONLY)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT ${ZELQOR_PACKAGING_DIR}/changelog.gz ${ZELQOR_PACKAGING_DIR}/zelqor.1.gz
  COMMAND ${GZIP_EXECUTABLE} -9nkf ${ZELQOR_PACKAGING_DIR}/changelog ${ZELQOR_PACKAGING_DIR}/zelqor.1
  DEPENDS ${ZELQOR_PACKAGING_DIR}/changelog ${ZELQOR_PACKAGING_DIR}/zelqor.1
  COMMENT "Compressing the changelog and the manual page")
add_custom_target(package_docs ALL DEPENDS ${ZELQOR_PACKAGING_DIR}/changelog.gz ${ZELQOR_PACKAGING_DIR}/zelqor.1.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${ZELQOR_PACKAGING_DIR}/changelog.gz
        DESTINATION share/doc/zelqor)
install(FILES ${ZELQOR_PACKAGING_DIR}/zelqor.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelqor)
set(CPACK_PACKAGE_VENDOR "Zelqor Sistemas de Nómina")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELQOR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt platform plugin is loaded at run time, so no library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Receipts and the manual open in the desktop's PDF viewer.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, evince | pdf-viewer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "payroll and CFDI pay receipts for Mexican employers")
# The synopsis is the summary above; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zelqor keeps a company's fiscal data, employees, payroll concepts and ISR
tables, computes each employee's pay and issues each pay receipt as a CFDI
4.0 (or 3.3) with the Nomina 1.2 complement, sealed with the company's CSD
and stamped by a PAC, or by an offline sandbox for trying it out. Each
company works in a folder of its own (zelqor --empresa FOLDER).

Zelqor lleva la nómina del patrón mexicano: datos fiscales, empleados,
conceptos y tablas del ISR; calcula el pago de cada empleado y emite su
recibo como CFDI 4.0 (o 3.3) con el complemento de Nómina 1.2, sellado con
el CSD de la empresa y timbrado por un PAC o, para probarlo, sin conexión y
sin validez fiscal. Cada empresa trabaja en su propia carpeta.")
# Files with 0600/0700 modes are never shipped; root owns everything.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
