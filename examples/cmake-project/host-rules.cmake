# Read by CMake after its rules for C (named by host-toolchain.cmake): the
# depfile flags of this tool chain. kiv in the posix path style takes -MD,
# -MT TARGET and -MF FILE and hands them to the compiler, which writes the
# dependency file as it reads the source.
set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_C_DEPFILE_FORMAT gcc)
set(CMAKE_C_DEPENDS_USE_COMPILER TRUE)
set(CMAKE_NINJA_DEPTYPE_C gcc)
