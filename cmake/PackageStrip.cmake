# Run by cpack once the files are staged, before it packs them (CPACK_PRE_BUILD_SCRIPTS).
# The programs are stripped as Debian strips them (dh_strip): debugging symbols, and the
# .comment and .note sections that only name the tools that built them.
foreach(program IN LISTS CPACK_ORBIFLUX_PROGRAMS)
  set(path "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${program}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "PackageStrip: ${program} is not staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  endif()
  execute_process(COMMAND "${CPACK_ORBIFLUX_STRIP}" --remove-section=.comment --remove-section=.note "${path}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "PackageStrip: ${CPACK_ORBIFLUX_STRIP} failed on ${path}")
  endif()
endforeach()
