# How the programs that ship are compiled, beyond the build type's optimisation.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

# The same sources give the same binaries wherever they are built: the source and build
# folders' paths written into objects (debug information, __FILE__) are mapped to ".",
# and no compiler identification is written in, so two builds of one commit in
# different folders are byte for byte the same.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=. -fno-ident)

# Debian's hardening defaults, as dpkg-buildflags gives them: checked buffer functions
# (which need optimisation, so not in Debug builds), stack protection, and a global
# offset table made read-only before main starts, for ELF programs on Linux. The
# sanitized build checks all of that and more on its own terms.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT ORBIFLUX_SANITIZE AND NOT ORBIFLUX_FUZZ)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2> -fstack-protector-strong)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
