# SPDX-License-Identifier: MIT
# Read by cpack (CPACK_PROJECT_CONFIG_FILE) once the library is built: libcolvane0's
# dependencies, from dpkg-shlibdeps on the built library and its window module (whose own
# need of libcolvane.so.0 is the package itself: found through shlibs.local, then left out),
# and the fonts it loads at run time.
# (CPack's own dpkg-shlibdeps run would add ldconfig calls in maintainer scripts, where the
# package has dpkg's ldconfig trigger instead.)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(scratch "${CPACK_TOPLEVEL_DIRECTORY}/colvane-shlibdeps")
  file(MAKE_DIRECTORY "${scratch}/debian")
  file(WRITE "${scratch}/debian/control" "")
  file(WRITE "${scratch}/debian/shlibs.local" "libcolvane 0 libcolvane0\n")
  get_filename_component(library_dir "${COLVANE_LIBRARY_FILE}" DIRECTORY)
  execute_process(COMMAND dpkg-shlibdeps -O "-l${library_dir}" -xlibcolvane0
      "${COLVANE_LIBRARY_FILE}" "${COLVANE_WINDOW_MODULE_FILE}"
    WORKING_DIRECTORY "${scratch}" OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE shlibdeps_error
    RESULT_VARIABLE shlibdeps_result OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE "${scratch}")
  if(NOT shlibdeps_result EQUAL 0 OR NOT shlibdeps MATCHES "shlibs:Depends=(.+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${COLVANE_LIBRARY_FILE} and "
      "${COLVANE_WINDOW_MODULE_FILE}: ${shlibdeps_error}")
  endif()
  set(CPACK_DEBIAN_LIBCOLVANE0_PACKAGE_DEPENDS
    "${CMAKE_MATCH_1}, ${COLVANE_LIBRARY_RUNTIME_DEPENDS}")
endif()
