# Read by cpack as it starts (CPACK_PROJECT_CONFIG_FILE). CPack's DEB generator dates
# every file and member of the package SOURCE_DATE_EPOCH when it is set, so the same
# commit always gives the same bytes. Unless the caller sets it, it is the time of the
# newest commit of the sources, or where there is no history, that of the release in
# packaging/changelog.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_ORBIFLUX_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch ${CPACK_ORBIFLUX_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
