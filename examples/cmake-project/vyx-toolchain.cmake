# CMake tool-chain file: kiv cross-compiling for i386-unknown-vyx (32-bit
# OS/2). Set on the first configure:
#   KIV         the full path of kiv (default: kiv found on PATH)
#   KIV_PREFIX  a -B prefix for the tool chain's programs and start files,
#               a directory ending in "/" (default: none; kiv then uses its
#               own directory, KIV_EXEC_PREFIX and COMPILER_PATH)
#   cmake -S . -B out -G Ninja --toolchain vyx-toolchain.cmake -DKIV=... -DKIV_PREFIX=.../
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

# try_compile projects read this file again; hand them the settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIV KIV_PREFIX)
if(NOT KIV)
  find_program(KIV kiv REQUIRED)
endif()
# The -B prefix goes with the compiler itself (a list of two: CMake takes the
# second item as the compiler's first argument), so that it comes first on
# every command CMake runs, whatever CFLAGS or CMAKE_C_FLAGS the user gives.
if(KIV_PREFIX)
  set(CMAKE_C_COMPILER "${KIV}" "-B${KIV_PREFIX}")
else()
  set(CMAKE_C_COMPILER "${KIV}")
endif()
set(CMAKE_C_FLAGS_DEBUG_INIT "-g")
set(CMAKE_C_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELWITHDEBINFO_INIT "-O2 -g -DNDEBUG")
set(CMAKE_C_FLAGS_MINSIZEREL_INIT "-Os -DNDEBUG")

# Header dependencies: kiv hands -MD FILE to its preprocessor, which writes a
# make rule. Ninja reads it (deps = gcc); the Makefile generator too.
set(CMAKE_DEPFILE_FLAGS_C "-Wp,-MD,<DEP_FILE>")
set(CMAKE_C_DEPFILE_FORMAT gcc)
set(CMAKE_C_DEPENDS_USE_COMPILER TRUE)
set(CMAKE_NINJA_DEPTYPE_C gcc)

# The suffixes and the C standards are set once CMake has loaded its own
# defaults for the language (which this file cannot override).
set(CMAKE_USER_MAKE_RULES_OVERRIDE_C "${CMAKE_CURRENT_LIST_DIR}/vyx-rules.cmake")

# Programs and libraries for the target only, never the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
