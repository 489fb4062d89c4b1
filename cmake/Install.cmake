# Installation and packaging.
#
# "cmake --install build --prefix DIR" puts
#   DIR/lib/kiv/bin/kiv                           the driver, alone in its directory
#   DIR/bin/kiv                                   a symbolic link to it
#   DIR/share/man/man1/kiv.1                      the manual page
#   DIR/share/bash-completion/completions/kiv     bash completion
#   DIR/share/doc/kiv/README.md                   the README
#   DIR/share/doc/kiv/examples/*.specs            example specs files
#
# The stand-in tool chain is not part of the default installation: a set of
# programs called cpp, as and ld in a searched directory would shadow a real
# tool chain. It lives in the install component "toolchain", under
# DIR/lib/kiv/toolchain/ (never beside kiv, which searches its own directory
# first), and is installed
#   - by default when KIV_INSTALL_TOOLCHAIN is ON, or
#   - on request: cmake --install build --component toolchain --prefix DIR.
# kiv reaches it with -BDIR/lib/kiv/toolchain/ (kiv(1), FILES).
#
# kiv searches its own directory for programs first. DIR/bin holds the
# host's cpp, as and ld when DIR is /usr, so the binary lives in a directory
# of its own, and bin/kiv is a relative symbolic link to it (kiv finds its
# directory through the link, from the running executable's path).
#
# "cpack -G DEB" in the build directory builds a Debian package of the default
# installation under /usr.

option(KIV_INSTALL_TOOLCHAIN
  "Install the stand-in tool chain under lib/kiv/toolchain/ (for trying kiv without a tool chain)"
  OFF)

set(KIV_DOC_DIR share/doc/kiv)
set(KIV_TOOLCHAIN_INSTALL_DIR lib/kiv/toolchain)

set(KIV_PRIVATE_BIN_DIR lib/kiv/bin)

install(TARGETS kiv RUNTIME DESTINATION ${KIV_PRIVATE_BIN_DIR} COMPONENT driver)
# The link is made in the build tree and installed as it is (install keeps a
# symbolic link a link), so the same rule serves cmake --install and CPack.
set(kiv_bin_link ${CMAKE_BINARY_DIR}/install-links/kiv)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(CREATE_LINK ../${KIV_PRIVATE_BIN_DIR}/kiv ${kiv_bin_link} SYMBOLIC)
install(FILES ${kiv_bin_link} DESTINATION bin COMPONENT driver)
install(FILES ${PROJECT_SOURCE_DIR}/docs/kiv.1
  DESTINATION share/man/man1 COMPONENT driver)
# bash-completion loads share/bash-completion/completions/NAME on the first
# Tab after the command NAME.
install(FILES ${PROJECT_SOURCE_DIR}/completion/kiv
  DESTINATION share/bash-completion/completions COMPONENT driver)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${KIV_DOC_DIR} COMPONENT driver)
file(GLOB KIV_EXAMPLE_SPECS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/specs/*.specs)
install(FILES ${KIV_EXAMPLE_SPECS} ${PROJECT_SOURCE_DIR}/examples/specs/README
  DESTINATION ${KIV_DOC_DIR}/examples COMPONENT driver)

if(KIV_INSTALL_TOOLCHAIN)
  set(kiv_toolchain_default_install "")
else()
  set(kiv_toolchain_default_install EXCLUDE_FROM_ALL)
endif()
# The directory is filled by the target kiv_toolchain (tools/); the stamp file
# is its own bookkeeping.
install(DIRECTORY ${KIV_TOOLCHAIN_DIR}/
  DESTINATION ${KIV_TOOLCHAIN_INSTALL_DIR}
  COMPONENT toolchain ${kiv_toolchain_default_install}
  USE_SOURCE_PERMISSIONS
  PATTERN stamp EXCLUDE)

# ---- Debian package ------------------------------------------------------

set(KIV_PACKAGE_MAINTAINER "kiv developers <kiv@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME kiv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kiv developers")
set(CPACK_PACKAGE_CONTACT ${KIV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "compiler driver for the i386-unknown-vyx tool chain (32-bit OS/2, VYX runtime)")
set(CPACK_PACKAGE_DESCRIPTION
  "kiv is the command-line front end of a compiler tool chain for 32-bit OS/2
on i386 processors, built on the VYX runtime. For each input file it chooses
a language from the file's suffix or from -x, expands that language's spec
(built in, or read from specs files) into command lines, and runs the
preprocessor, the compilers proper, the assembler and the linker. It also
answers questions about the installation (-print-search-dirs, -dumpspecs and
others). The tool chain programs themselves are not part of this package.
This build uses the ${KIV_PATH_STYLE} path style.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_PACKAGE_NAME kiv)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KIV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# Depends from the libraries kiv is really linked with, when dpkg-shlibdeps
# (package dpkg-dev) is there to tell; otherwise, unless kiv is linked
# statically, the C and C++ run-time libraries every g++-built program needs.
find_program(KIV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KIV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(KIV_SANITIZE OR NOT KIV_HAVE_STATIC_PIE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)

# ---- Tests -----------------------------------------------------------------

# The tests of this file run scripts; enable_testing() here only registers
# them earlier than the top level would (calling it twice is harmless).
if(KIV_BUILD_TESTS)
  enable_testing()
  include(${CMAKE_CURRENT_LIST_DIR}/InstallTests.cmake)
endif()
