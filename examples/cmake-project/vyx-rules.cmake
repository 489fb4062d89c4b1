# Read by CMake after its defaults for C (named by vyx-toolchain.cmake).
set(CMAKE_EXECUTABLE_SUFFIX .exe)
set(CMAKE_C_OUTPUT_EXTENSION .o)
set(CMAKE_STATIC_LIBRARY_PREFIX lib)
set(CMAKE_STATIC_LIBRARY_SUFFIX .a)
set(CMAKE_SIZEOF_VOID_P 4)
set(CMAKE_C_SIZEOF_DATA_PTR 4)

# Response files are one argument per line on this platform; CMake writes
# them with blanks, so the Ninja generator lists the objects on the line.
set(CMAKE_C_USE_RESPONSE_FILE_FOR_OBJECTS 0)
set(CMAKE_C_USE_RESPONSE_FILE_FOR_LIBRARIES 0)
set(CMAKE_C_USE_RESPONSE_FILE_FOR_INCLUDES 0)

# kiv's specs know one standard, C90, strict under -ansi; without it the
# compiler takes C90 with its extensions.
set(CMAKE_C_STANDARD_DEFAULT 90)
set(CMAKE_C_EXTENSIONS_DEFAULT ON)
set(CMAKE_C90_STANDARD_COMPILE_OPTION -ansi)
set(CMAKE_C90_EXTENSION_COMPILE_OPTION "")
set(CMAKE_C90_COMPILE_FEATURES c_std_90 c_function_prototypes)
set(CMAKE_C_COMPILE_FEATURES ${CMAKE_C90_COMPILE_FEATURES})
