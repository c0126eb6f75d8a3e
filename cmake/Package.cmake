# The Debian package, built by CPack from what Install.cmake installs (make package):
# orbiflux_VERSION_ARCH.deb with its dependencies worked out from the binaries by
# dpkg-shlibdeps, binaries stripped as Debian strips them (PackageStrip.cmake) and
# reproducible bytes (PackageTime.cmake, PackageModes.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbiflux)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORBIFLUX_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${ORBIFLUX_HOMEPAGE})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-running 1996 VGA graphics show")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Orbiflux is a faithful port of a self-running DOS graphics show from 1996.
It opens a 640 x 480 screen in the sixteen VGA colours and plays a fixed
sequence of animated scenes for about a minute and a half: an opening logo
of rings and a word, a spinning and zooming square, a waving stick figure,
a spinning star destroyer and the credits.

The show plays in a window at a whole-number scale or fullscreen. The
orbiflux-render tool plays the same show without a display, much faster
than real time, and writes its stills, videos (through ffmpeg, but for
uncompressed YUV4MPEG2) and the trace of every drawing call.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only orbiflux-render's encoded video formats need it; .y4m, stills and traces do not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Read by cpack itself as it runs: the package's time; the programs stripped once they
# are staged; the members' modes once the package is made.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageTime.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStrip.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageModes.cmake)
set(CPACK_ORBIFLUX_STRIP ${CMAKE_STRIP})
set(CPACK_ORBIFLUX_PROGRAMS)
foreach(program orbiflux orbiflux-render)
  if(TARGET ${program})
    list(APPEND CPACK_ORBIFLUX_PROGRAMS ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program})
  endif()
endforeach()
set(CPACK_ORBIFLUX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_ORBIFLUX_RELEASE_EPOCH ${ORBIFLUX_RELEASE_EPOCH})
# The package holds the installed files only, never the build tree's other parts.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};orbiflux;/")
include(CPack)
