# SPDX-License-Identifier: MIT
# What `cmake --install` puts where (GNUInstallDirs), the CMake package and pkg-config file
# for callers of the library, and the Debian package that CPack builds from the same rules.

# Four components, one Debian package each (Debian's split of a library):
#   libcolvane0      the SONAMEd library
#   libcolvane-dev   the headers, the libcolvane.so link, colvane.pc, the CMake package, colvane(3)
#   python3-colvane  the Python package over the C API, with its example
#   colvane          colvane-run, the demonstration program, their manual pages, menu entry, icon
install(TARGETS colvane_library EXPORT ColvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libcolvane0
          NAMELINK_COMPONENT libcolvane-dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/colvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT libcolvane-dev)
install(TARGETS colvane-run colvane_demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT colvane)

# find_package(Colvane CONFIG) gives Colvane::colvane. The C API needs nothing else; the C++
# API (colvane/Colvane) needs Qt 6 Core, which the package links when Qt 6 is found.
include(CMakePackageConfigHelpers)
set(COLVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Colvane)
install(EXPORT ColvaneTargets NAMESPACE Colvane:: DESTINATION ${COLVANE_CMAKE_DIR}
  COMPONENT libcolvane-dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ColvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ColvaneConfig.cmake INSTALL_DESTINATION ${COLVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ColvaneConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ColvaneConfig.cmake ${PROJECT_BINARY_DIR}/ColvaneConfigVersion.cmake
  DESTINATION ${COLVANE_CMAKE_DIR} COMPONENT libcolvane-dev)

# colvane.pc: its prefix is the install prefix as `cmake --install` is given it, so that it
# reads prefix=/usr when installed there; a staged copy moved elsewhere is found through
# PKG_CONFIG_SYSROOT_DIR as usual.
set(COLVANE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(COLVANE_PC_PREFIX "@COLVANE_PC_PREFIX@") # filled in by the install step
configure_file(${PROJECT_SOURCE_DIR}/cmake/colvane.pc.in ${PROJECT_BINARY_DIR}/colvane.pc.in @ONLY)
install(CODE "
  set(COLVANE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/colvane.pc.in\" \"${PROJECT_BINARY_DIR}/colvane.pc\" @ONLY)
  " COMPONENT libcolvane-dev)
install(FILES ${PROJECT_BINARY_DIR}/colvane.pc DESTINATION ${COLVANE_PC_DIR} COMPONENT libcolvane-dev)

# The Python package (pure Python over the C API), where Debian's python3 looks.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/colvane DESTINATION ${COLVANE_PYTHON_DIR}
  COMPONENT python3-colvane PATTERN __pycache__ EXCLUDE PATTERN "*.pyc" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/python/examples/invoice_list.py
              ${PROJECT_SOURCE_DIR}/python/examples/invoices.csv
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-colvane/examples COMPONENT python3-colvane)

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
  if(section STREQUAL "3")
    set(component libcolvane-dev)
  else()
    set(component colvane)
  endif()
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()

# Every package's documents: the copyright file and the changelog.
set(COLVANE_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${COLVANE_CHANGELOG}
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${COLVANE_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(colvane_install_files ALL DEPENDS ${COLVANE_MAN_OUTPUTS} ${COLVANE_CHANGELOG})
set(COLVANE_PACKAGES libcolvane0 libcolvane-dev python3-colvane colvane)
foreach(package ${COLVANE_PACKAGES})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${COLVANE_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package})
endforeach()

# The demo program in the desktop's menu, with its icon.
install(FILES ${PROJECT_SOURCE_DIR}/data/colvane.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT colvane)
install(FILES ${PROJECT_SOURCE_DIR}/data/colvane.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT colvane)

# The Debian packages: `cpack -G DEB` in the build folder (see README "Install and package").
# They install into /usr whatever prefix the build was configured with.
set(CPACK_PACKAGE_NAME colvane)
set(CPACK_PACKAGE_VENDOR "The Colvane developers")
set(CPACK_PACKAGE_CONTACT "The Colvane developers <colvane@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${COLVANE_PACKAGES})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE colvane)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
string(CONCAT COLVANE_ABOUT
    "Colvane builds paged reports from a sequence of method calls: one fixed\n"
    "A4 form with up to nine columns, a print preview, printing on CUPS\n"
    "destinations or into PDF files.\n")
set(COLVANE_VERSION_DEPENDS "libcolvane0 (= ${PROJECT_VERSION})")

# libcolvane0: its library dependencies come from dpkg-shlibdeps at packaging time
# (packaging/cpackoptions.cmake), its symbols and shlibs files from packaging/, and the
# dynamic linker's cache is refreshed by dpkg's ldconfig trigger (no maintainer script).
# Loaded at run time, so dpkg-shlibdeps cannot see them: the faces that stand in for the
# Windows fonts and the face that draws fallback glyphs. Qt's platform plugins (offscreen,
# xcb) and print support plugin come with libqt6gui6 and libqt6printsupport6.
set(CPACK_DEBIAN_LIBCOLVANE0_PACKAGE_NAME libcolvane0)
set(CPACK_DEBIAN_LIBCOLVANE0_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBCOLVANE0_PACKAGE_SHLIBDEPS OFF)
string(CONCAT CPACK_DEBIAN_LIBCOLVANE0_DESCRIPTION
    "report builder library with preview, PDF and CUPS printing\n${COLVANE_ABOUT}"
    "\nThis package holds the shared library.")
set(COLVANE_LIBRARY_RUNTIME_DEPENDS "fonts-liberation, fonts-dejavu-core")
set(CPACK_DEBIAN_LIBCOLVANE0_PACKAGE_SUGGESTS "cups")
configure_file(${PROJECT_SOURCE_DIR}/packaging/libcolvane0.symbols
  ${PROJECT_BINARY_DIR}/packaging/libcolvane0/symbols COPYONLY)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/libcolvane0/shlibs
  "libcolvane ${PROJECT_VERSION_MAJOR} libcolvane0 (>= ${PROJECT_VERSION})\n")
configure_file(${PROJECT_SOURCE_DIR}/packaging/triggers
  ${PROJECT_BINARY_DIR}/packaging/libcolvane0/triggers COPYONLY)
set(CPACK_DEBIAN_LIBCOLVANE0_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/packaging/libcolvane0/shlibs
  ${PROJECT_BINARY_DIR}/packaging/libcolvane0/symbols
  ${PROJECT_BINARY_DIR}/packaging/libcolvane0/triggers)

set(CPACK_DEBIAN_LIBCOLVANE-DEV_PACKAGE_NAME libcolvane-dev)
set(CPACK_DEBIAN_LIBCOLVANE-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBCOLVANE-DEV_PACKAGE_DEPENDS ${COLVANE_VERSION_DEPENDS})
set(CPACK_DEBIAN_LIBCOLVANE-DEV_PACKAGE_SUGGESTS "qt6-base-dev, pkgconf")
string(CONCAT CPACK_DEBIAN_LIBCOLVANE-DEV_DESCRIPTION
    "report builder library with preview, PDF and CUPS printing - development files\n"
    "${COLVANE_ABOUT}"
    "\nThis package holds the C and C++ headers, the CMake package, the\n"
    "pkg-config file and the manual page colvane(3). The C++ API needs Qt 6 Core.")

set(CPACK_DEBIAN_PYTHON3-COLVANE_PACKAGE_NAME python3-colvane)
set(CPACK_DEBIAN_PYTHON3-COLVANE_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON3-COLVANE_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON3-COLVANE_PACKAGE_DEPENDS "python3:any, libcolvane0 (>= ${PROJECT_VERSION})")
string(CONCAT CPACK_DEBIAN_PYTHON3-COLVANE_DESCRIPTION
    "report builder library with preview, PDF and CUPS printing - Python 3\n${COLVANE_ABOUT}"
    "\nThis package holds the Python 3 module colvane over the C library.")
# Byte-compiled on install, the compiled files removed on removal.
set(CPACK_DEBIAN_PYTHON3-COLVANE_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/python3-colvane/postinst
  ${PROJECT_SOURCE_DIR}/packaging/python3-colvane/prerm)

set(CPACK_DEBIAN_COLVANE_PACKAGE_NAME colvane)
set(CPACK_DEBIAN_COLVANE_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_COLVANE_PACKAGE_SHLIBDEPS ON)
# Both programs link libcolvane.so.0, the demo with its private symbols (COLVANE_PRIVATE_0,
# docs/abi.md) as well: they need the library of their own release.
set(CPACK_DEBIAN_COLVANE_PACKAGE_DEPENDS ${COLVANE_VERSION_DEPENDS})
set(CPACK_DEBIAN_COLVANE_PACKAGE_RECOMMENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_COLVANE_PACKAGE_SUGGESTS "cups")
string(CONCAT CPACK_DEBIAN_COLVANE_DESCRIPTION
    "report builder with preview, PDF and CUPS printing - programs\n${COLVANE_ABOUT}"
    "\nThis package holds colvane-run, which drives the builder from a script of\n"
    "method calls, and colvane, a demonstration program that prints an invoice\n"
    "list with a preview.")
# dpkg-shlibdeps finds libcolvane.so.0 in the build; its dependency is the one above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS $<TARGET_FILE_DIR:colvane_library>)

# What can only be known once the library is built (its dpkg-shlibdeps dependencies).
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackOptions.cmake CONTENT "
set(COLVANE_LIBRARY_FILE \"$<TARGET_FILE:colvane_library>\")
set(COLVANE_LIBRARY_RUNTIME_DEPENDS \"${COLVANE_LIBRARY_RUNTIME_DEPENDS}\")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS \"$<TARGET_FILE_DIR:colvane_library>\")
include(\"${PROJECT_SOURCE_DIR}/packaging/cpackoptions.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackOptions.cmake)
include(CPack)
