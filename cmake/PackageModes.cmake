# Run by cpack after it has made the package (CPACK_POST_BUILD_SCRIPTS). CPack's DEB
# generator writes the package's three ar members with the modes its temporary files got
# from the umask, so the same sources packed under umask 002 and 022 differ in those
# bytes. Here each member's mode is set to 100644, as dpkg-deb writes it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  # Each member: a 60-byte header (name 16, time 12, owner 6, group 6, mode 8, size 10,
  # "`\n"), then its data, padded to an even length.
  set(offset 8)
  while(offset LESS package_size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    string(SUBSTRING "${header}" 58 2 end)
    if(NOT member_size MATCHES "^[0-9]+$" OR NOT end STREQUAL "`\n")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_at "${offset} + 40")
    execute_process(
      COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=\"$2\" conv=notrunc status=none" sh "${package}" ${mode_at}
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: cannot set the mode of its member at byte ${offset}")
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
