# CMake tool-chain file for the kiv installed from a posix build: the C
# compiler (and assembler) of this machine, through the specs file installed
# beside it. With kiv installed under PREFIX:
#   cmake -S . -B out -G Ninja --toolchain PREFIX/share/kiv/cmake/kiv-toolchain.cmake
# Set KIV on the first configure to use another kiv (default: PREFIX/bin/kiv,
# else kiv found on PATH). CMake tells the compiler apart by what it
# predefines, so kiv's C is Clang's to it: its flags for each build type,
# dependency files and the rest are CMake's own for Clang, not set here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIV)
if(NOT KIV)
  get_filename_component(kiv_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  find_program(KIV kiv HINTS "${kiv_prefix}/bin" NO_DEFAULT_PATH)
  if(NOT KIV)
    find_program(KIV kiv REQUIRED)
  endif()
endif()
set(CMAKE_C_COMPILER "${KIV}")
set(CMAKE_ASM_COMPILER "${KIV}")
