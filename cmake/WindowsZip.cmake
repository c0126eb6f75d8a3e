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
# zip -X: no extra fields, whose access and change times would differ from build to
# build; -D: no folder entries. Debian: apt-get install zip.
find_program(ORBIFLUX_ZIP zip REQUIRED)
# Stripped as it is linked: strip run afterwards would write the time into its header.
target_link_options(orbiflux PRIVATE -s)
set(zip ${PROJECT_BINARY_DIR}/orbiflux-${PROJECT_VERSION}-win64.zip)
set(stage ${PROJECT_BINARY_DIR}/zip)
add_custom_command(
  OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip}.part
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:orbiflux> ${stage}/orbiflux.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt ${stage}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
  COMMAND touch -d @${ORBIFLUX_ZIP_TIME} ${stage}/orbiflux.exe ${stage}/README.txt ${stage}/LICENSE.txt
  # The zip appears whole or not at all: written beside its name, then renamed. Its
  # times are written as UTC.
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E env TZ=UTC ${ORBIFLUX_ZIP} -q -X -D -9 ${zip}.part
          orbiflux.exe README.txt LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E rename ${zip}.part ${zip}
  DEPENDS orbiflux ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "orbiflux-${PROJECT_VERSION}-win64.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${zip})
