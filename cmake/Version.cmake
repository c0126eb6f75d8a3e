# The version of both programs and of the package is project(VERSION) in CMakeLists.txt.
# The programs take it from a header made here in the build tree, so it is written once.
configure_file(${PROJECT_SOURCE_DIR}/cmake/orbiflux_version.h.in
               ${PROJECT_BINARY_DIR}/generated/orbiflux_version.h @ONLY)
add_library(orbiflux_version INTERFACE)
target_include_directories(orbiflux_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
