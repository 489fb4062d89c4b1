# Read by CMake after its rules for C (named by host-toolchain.cmake). CMake
# takes kiv on clang-cpp-14 for a GNU compiler and would hand kiv
# -MD -MT -MF, which kiv does not know; -Wp hands clang-cpp-14 its own -MD
# -MF FILE instead.
set(CMAKE_DEPFILE_FLAGS_C "-Wp,-MD,-MF,<DEP_FILE>")
set(CMAKE_C_DEPFILE_FORMAT gcc)
set(CMAKE_C_DEPENDS_USE_COMPILER TRUE)
set(CMAKE_NINJA_DEPTYPE_C gcc)
