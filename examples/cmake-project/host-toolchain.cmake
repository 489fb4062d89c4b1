# CMake tool-chain file: kiv, built in the posix path style, compiling for
# this machine (x86-64 GNU/Linux) through the specs file examples/host/
# host.specs and the machine's LLVM 14 tools. Set on the first configure:
#   KIV         the full path of that kiv (default: kiv found on PATH)
#   KIV_SPECS   the specs file (default: ../host/host.specs from here)
#   cmake -S . -B out-host -G Ninja --toolchain host-toolchain.cmake -DKIV=.../build-posix/kiv
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIV KIV_SPECS)
if(NOT KIV)
  find_program(KIV kiv REQUIRED)
endif()
if(NOT KIV_SPECS)
  get_filename_component(KIV_SPECS "${CMAKE_CURRENT_LIST_DIR}/../host/host.specs" ABSOLUTE)
endif()
# The specs file goes with the compiler itself (a list of two: CMake takes
# the second item as the compiler's first argument, as for CC="kiv -specs=..."),
# so that it is on every command CMake runs, its compiler identification
# included, whatever CFLAGS or CMAKE_C_FLAGS the user gives.
set(CMAKE_C_COMPILER "${KIV}" "-specs=${KIV_SPECS}")
set(CMAKE_ASM_COMPILER "${KIV}" "-specs=${KIV_SPECS}")
# The flags of each build type are CMake's own for the compiler it finds
# (Clang: kiv's C is clang-14's), so none are set here: they would come
# twice.

# The depfile flags for the preprocessor of this tool chain.
set(CMAKE_USER_MAKE_RULES_OVERRIDE_C "${CMAKE_CURRENT_LIST_DIR}/host-rules.cmake")
