# make windows: orbiflux.exe zipped with the README and the licence, for whoever watches
# on Windows: orbiflux-VERSION-win64.zip, nothing to install. The program is stripped;
# it needs only the DLLs every Windows has (GDI32, KERNEL32, msvcrt, USER32, WINMM).
# Its members are dated by the commit (or SOURCE_DATE_EPOCH), so that two builds of one
# commit give the same zip.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ORBIFLUX_ZIP_TIME $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct OUTPUT_VARIABLE ORBIFLUX_ZIP_TIME
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT ORBIFLUX_ZIP_TIME)
    set(ORBIFLUX_ZIP_TIME 315532800)  # 1980-01-01, the first time a zip can hold
  endif()
endif()
# string(TIMESTAMP) reads SOURCE_DATE_EPOCH: the date as tar's --mtime takes it.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${ORBIFLUX_ZIP_TIME})
string(TIMESTAMP ORBIFLUX_ZIP_DATE "%Y-%m-%d %H:%M:%S" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
find_program(ORBIFLUX_STRIP NAMES ${ORBIFLUX_MINGW_TRIPLE}-strip)
set(zip ${PROJECT_BINARY_DIR}/orbiflux-${PROJECT_VERSION}-win64.zip)
set(stage ${PROJECT_BINARY_DIR}/zip)
add_custom_command(
  OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip}.part
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${ORBIFLUX_STRIP} -o ${stage}/orbiflux.exe $<TARGET_FILE:orbiflux>
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt ${stage}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
  # The zip appears whole or not at all: written beside its name, then renamed.
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip}.part --format=zip "--mtime=${ORBIFLUX_ZIP_DATE} UTC"
          orbiflux.exe README.txt LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E rename ${zip}.part ${zip}
  DEPENDS orbiflux ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "orbiflux-${PROJECT_VERSION}-win64.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${zip})
