# What `cmake --install` puts where (GNUInstallDirs), the CMake package and pkg-config file
# for callers of the library, and the Debian package that CPack builds from the same rules.

# The library, its public headers, the two programs.
install(TARGETS colvane_library EXPORT ColvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/colvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT runtime)
install(TARGETS colvane-run colvane_demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT runtime)

# find_package(Colvane CONFIG) gives Colvane::colvane. The C API needs nothing else; the C++
# API (colvane/Colvane) needs Qt 6 Core, which the package links when Qt 6 is found.
include(CMakePackageConfigHelpers)
set(COLVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Colvane)
install(EXPORT ColvaneTargets NAMESPACE Colvane:: DESTINATION ${COLVANE_CMAKE_DIR}
  COMPONENT runtime)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ColvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ColvaneConfig.cmake INSTALL_DESTINATION ${COLVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ColvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ColvaneConfig.cmake ${PROJECT_BINARY_DIR}/ColvaneConfigVersion.cmake
  DESTINATION ${COLVANE_CMAKE_DIR} COMPONENT runtime)

# colvane.pc, relocatable: its prefix is found from where the file lies.
set(COLVANE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH COLVANE_PC_TO_PREFIX /${COLVANE_PC_DIR} /)
string(REGEX REPLACE "/$" "" COLVANE_PC_TO_PREFIX "${COLVANE_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/colvane.pc.in ${PROJECT_BINARY_DIR}/colvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/colvane.pc DESTINATION ${COLVANE_PC_DIR} COMPONENT runtime)

# The Python package (pure Python over the C API), where Debian's python3 looks.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/colvane DESTINATION ${COLVANE_PYTHON_DIR}
  COMPONENT runtime PATTERN __pycache__ EXCLUDE PATTERN "*.pyc" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/python/examples/invoice_list.py
              ${PROJECT_SOURCE_DIR}/python/examples/invoices.csv
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT runtime)

# Manual pages, compressed as Debian wants them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(COLVANE_MAN_PAGES colvane.1 colvane-run.1 colvane.3)
set(COLVANE_MAN_OUTPUTS)
foreach(page ${COLVANE_MAN_PAGES})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  set(out ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page} VERBATIM)
  list(APPEND COLVANE_MAN_OUTPUTS ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT runtime)
endforeach()

# Package documents: the copyright file and the changelog.
set(COLVANE_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${COLVANE_CHANGELOG}
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${COLVANE_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(colvane_install_files ALL DEPENDS ${COLVANE_MAN_OUTPUTS} ${COLVANE_CHANGELOG})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${COLVANE_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# The demo program in the desktop's menu, with its icon.
install(FILES ${PROJECT_SOURCE_DIR}/data/colvane.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/data/colvane.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT runtime)

# The Debian package: `cpack -G DEB` in the build folder (see README "Install and package").
set(CPACK_PACKAGE_NAME colvane)
set(CPACK_PACKAGE_VENDOR "Colvane developers")
set(CPACK_PACKAGE_CONTACT "Colvane developers <colvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "report builder library with preview, PDF and CUPS printing")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Colvane builds paged reports from a sequence of method calls: one fixed\n"
    "A4 form with up to nine columns, a print preview, printing on CUPS\n"
    "destinations or into PDF files. This package holds the shared library\n"
    "with its C and C++ headers, the CMake and pkg-config files, the Python\n"
    "package, the batch driver colvane-run and a demonstration program.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# Loaded at run time, so dpkg-shlibdeps cannot see them: the fonts that stand in for the
# Windows faces. (Qt's platform plugins come with libqt6gui6, a library dependency.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3, cups")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dynamic linker's cache is refreshed by dpkg's trigger.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
include(CPack)
