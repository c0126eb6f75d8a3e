# libpng for the Windows build. Debian has no libpng for mingw-w64, so the build compiles
# Debian's own libpng source (apt-get source libpng1.6, which scripts/libpng-source.sh
# fetches) against Debian's zlib for mingw-w64 (libz-mingw-w64-dev). With the same libpng
# and zlib as the Linux build, a screenshot taken on Windows has the same bytes as
# orbiflux-render --png's still of the moment. It stands in for find_package(PNG):
# the target is PNG::PNG.
set(ORBIFLUX_LIBPNG_SOURCE "" CACHE PATH "Debian's libpng source tree (scripts/libpng-source.sh)")
if(NOT EXISTS "${ORBIFLUX_LIBPNG_SOURCE}/png.h")
  message(FATAL_ERROR "no libpng source in '${ORBIFLUX_LIBPNG_SOURCE}': fetch it with "
                      "sh scripts/libpng-source.sh ${ORBIFLUX_LIBPNG_SOURCE} (or run make windows)")
endif()
enable_language(C)
# zlib's static library, never the import library of a zlib1.dll that is not shipped.
find_library(ZLIB_LIBRARY NAMES libz.a)
find_package(ZLIB REQUIRED)

# The configuration libpng ships ready-made, as its own builds use where no awk runs.
set(png_generated ${PROJECT_BINARY_DIR}/libpng)
configure_file(${ORBIFLUX_LIBPNG_SOURCE}/scripts/pnglibconf.h.prebuilt ${png_generated}/pnglibconf.h COPYONLY)
set(png_sources png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c pngset.c
                pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c)
list(TRANSFORM png_sources PREPEND ${ORBIFLUX_LIBPNG_SOURCE}/)
add_library(orbiflux_libpng STATIC ${png_sources})
# Its own code, not ours: built as its makers build it, without our warnings.
target_compile_options(orbiflux_libpng PRIVATE -w)
target_include_directories(orbiflux_libpng SYSTEM PUBLIC ${ORBIFLUX_LIBPNG_SOURCE} ${png_generated})
target_link_libraries(orbiflux_libpng PUBLIC ZLIB::ZLIB)
add_library(PNG::PNG ALIAS orbiflux_libpng)
