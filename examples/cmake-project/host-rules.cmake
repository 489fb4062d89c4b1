# Read by CMake after its rules for C (named by host-toolchain.cmake): the
# dependency flags of a GNU-style compiler, which host.specs hands to
# clang-14 -cc1 (it writes the -MF file as it compiles, its target the -MT
# word), in the format CMake and Ninja read.
set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_C_DEPFILE_FORMAT gcc)
set(CMAKE_C_DEPENDS_USE_COMPILER TRUE)
set(CMAKE_NINJA_DEPTYPE_C gcc)
