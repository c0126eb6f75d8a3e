# cmake --install, by the usual rules (GNUInstallDirs): the two programs, their manual
# pages, the desktop entry, icons made from the show's own picture, the AppStream
# metadata, and the copyright and changelog a package carries. The Debian package
# (Package.cmake) holds exactly what this installs. `uninstall` removes what an install
# put in place, as listed in its manifest, and the folders it made once they are empty.
include(GNUInstallDirs)

# Every folder made by an install reads as a system folder, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# One component for everything, so a test can install into a staging folder with a
# manifest of its own (install_manifest_orbiflux.txt) and leave install_manifest.txt alone.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME orbiflux)

# The folders an install makes are written down beside its manifest, install_folders.txt
# (install_folders_COMPONENT.txt for one component's, as the manifest is named), each
# where it was made ($DESTDIR included), for uninstall to remove once they are empty.
# Before the first file of each destination goes in, the destination and those of its
# parents that do not exist yet are noted. What an earlier record lists is kept for the
# folders still there, so a second install over the first, which makes none, still
# leaves them to be removed.
install(CODE [[
function(orbiflux_note_folders destination)
  set(folder "${destination}")
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  cmake_path(NORMAL_PATH folder)
  string(REGEX REPLACE "(.)/+$" "\\1" folder "${folder}")
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${folder}")
    set_property(GLOBAL APPEND PROPERTY orbiflux_made_folders "$ENV{DESTDIR}${folder}")
    get_filename_component(parent "${folder}" DIRECTORY)
    if(parent STREQUAL folder)
      break()
    endif()
    set(folder "${parent}")
  endwhile()
endfunction()
]])
# install(), noting first the folders its DESTINATION makes.
function(orbiflux_install)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DESTINATION" "")
  install(CODE "orbiflux_note_folders(\"${arg_DESTINATION}\")")
  install(${ARGV})
endfunction()

set(staged ${PROJECT_BINARY_DIR}/packaging)
set(has_show FALSE)
if(TARGET orbiflux)
  set(has_show TRUE)
endif()

# Manual pages, changelog: compressed as Debian expects, without a name or a time in the
# gzip header, so the same text always gives the same bytes.
find_program(ORBIFLUX_GZIP gzip)
set(compressed)
function(orbiflux_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}.tmp
    COMMAND ${ORBIFLUX_GZIP} -9 -n -f ${output}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${output}.tmp.gz ${output}
    DEPENDS ${source} VERBATIM)
  set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()

set(pages orbiflux-render.1)
if(has_show)
  list(APPEND pages orbiflux.6)
endif()
foreach(page IN LISTS pages)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${page}.in ${staged}/${page} @ONLY)
  string(REGEX MATCH "[0-9]$" section ${page})
  if(ORBIFLUX_GZIP)
    orbiflux_gzip(${staged}/${page} ${staged}/${page}.gz)
    orbiflux_install(FILES ${staged}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  else()
    orbiflux_install(FILES ${staged}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${staged}/copyright @ONLY)
orbiflux_install(FILES ${staged}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(ORBIFLUX_GZIP)
  orbiflux_gzip(${ORBIFLUX_CHANGELOG} ${staged}/changelog.gz)
  orbiflux_install(FILES ${staged}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  orbiflux_install(FILES ${ORBIFLUX_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
orbiflux_install(TARGETS orbiflux-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(has_show)
  orbiflux_install(TARGETS orbiflux RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/orbiflux.desktop.in ${staged}/${ORBIFLUX_APP_ID}.desktop @ONLY)
  orbiflux_install(FILES ${staged}/${ORBIFLUX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/orbiflux.metainfo.xml.in
                 ${staged}/${ORBIFLUX_APP_ID}.metainfo.xml @ONLY)
  orbiflux_install(FILES ${staged}/${ORBIFLUX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon (ORBIFLUX_ICON_REGION of the picture at ORBIFLUX_ICON_AT, CMakeLists.txt): at
  # 64 px and above it is those pixels exactly, enlarged by whole numbers; below, shrunk
  # by area.
  set(icons)
  foreach(size 16 24 32 48 64 128 256)
    if(size LESS 64)
      set(shape --size ${size}x${size})
    else()
      math(EXPR times "${size} / 64")
      set(shape --scale ${times})
    endif()
    set(folder ${staged}/icons/${size}x${size}/apps)
    add_custom_command(OUTPUT ${folder}/${ORBIFLUX_APP_ID}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND orbiflux-render --png ${folder}/${ORBIFLUX_APP_ID}.png --at ${ORBIFLUX_ICON_AT} --crop ${ORBIFLUX_ICON_REGION} ${shape}
      DEPENDS orbiflux-render VERBATIM)
    list(APPEND icons ${folder}/${ORBIFLUX_APP_ID}.png)
    orbiflux_install(FILES ${folder}/${ORBIFLUX_APP_ID}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(orbiflux_icons ALL DEPENDS ${icons})
endif()
add_custom_target(orbiflux_compressed ALL DEPENDS ${compressed})

install(CODE "set(orbiflux_record \"${PROJECT_BINARY_DIR}/install_folders.txt\")")
install(CODE [[
if(CMAKE_INSTALL_COMPONENT)
  string(REGEX REPLACE "[.]txt$" "_${CMAKE_INSTALL_COMPONENT}.txt" orbiflux_record "${orbiflux_record}")
endif()
get_property(made GLOBAL PROPERTY orbiflux_made_folders)
# An earlier install's folders are kept only where they are this install's too: under its
# DESTDIR, or without one under its prefix. Installs into other places (cpack's staging
# folder, a test's) each keep a record of their own folders, never of the others'.
if("$ENV{DESTDIR}" STREQUAL "")
  set(root "${CMAKE_INSTALL_PREFIX}")
else()
  set(root "$ENV{DESTDIR}")
endif()
string(REGEX REPLACE "/+$" "" root "${root}")
if(EXISTS "${orbiflux_record}")
  file(STRINGS "${orbiflux_record}" before)
  foreach(folder IN LISTS before)
    string(FIND "${folder}/" "${root}/" at)
    if(at EQUAL 0 AND IS_DIRECTORY "${folder}")
      list(APPEND made "${folder}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES made)
list(SORT made)
list(TRANSFORM made APPEND "\n")
list(JOIN made "" lines)
file(WRITE "${orbiflux_record}" "${lines}")
]])

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -DFOLDERS=${PROJECT_BINARY_DIR}/install_folders.txt -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
  VERBATIM)
