# CMake tool-chain file for the kiv installed from a posix build: the C
# compiler (and assembler) of this machine, through the specs file installed
# beside it, and kiv++ as the C++ compiler (the same driver, which under that
# name links LLVM's C++ library). With kiv installed under PREFIX:
#   cmake -S . -B out -G Ninja --toolchain PREFIX/share/kiv/cmake/kiv-toolchain.cmake
# Set KIV on the first configure to use another kiv (default: PREFIX/bin/kiv,
# else kiv found on PATH); kiv++ is the one beside it (or set KIVXX). CMake
# tells the compiler apart by what it predefines, so kiv's C and C++ are
# Clang's to it: its flags for each build type, dependency files and the rest
# are CMake's own for Clang, not set here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIV KIVXX)
if(NOT KIV)
  get_filename_component(kiv_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  find_program(KIV kiv HINTS "${kiv_prefix}/bin" NO_DEFAULT_PATH)
  if(NOT KIV)
    find_program(KIV kiv REQUIRED)
  endif()
endif()
if(NOT KIVXX)
  get_filename_component(kiv_dir "${KIV}" DIRECTORY)
  find_program(KIVXX kiv++ HINTS "${kiv_dir}" NO_DEFAULT_PATH REQUIRED)
endif()
set(CMAKE_C_COMPILER "${KIV}")
set(CMAKE_CXX_COMPILER "${KIVXX}")
set(CMAKE_ASM_COMPILER "${KIV}")
