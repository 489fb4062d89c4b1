# Installation and packaging.
#
# "cmake --install build --prefix DIR" puts
#   DIR/lib/kiv/bin/kiv                           the driver, alone in its directory
#   DIR/bin/kiv                                   a symbolic link to it
#   DIR/share/man/man1/kiv.1.gz                   the manual page
#   DIR/share/bash-completion/completions/kiv     bash completion
#   DIR/share/doc/kiv/README.md                   the README
#   DIR/share/doc/kiv/copyright                   the licence (LICENSE), in
#                                                 Debian's copyright format
#   DIR/share/doc/kiv/changelog.gz                CHANGELOG.md
#   DIR/share/doc/kiv/changelog.Debian.gz         the package's own entry
#   DIR/share/doc/kiv/examples/*.specs            example specs files
#
# A posix build installs the compiler of this machine: besides the above
#   DIR/lib/kiv/bin/specs                         examples/host/host.specs, the
#                                                 main specs file kiv reads from
#                                                 its own directory, so that
#                                                 "kiv hello.c -o hello" builds
#                                                 a program of this machine
#   DIR/bin/kiv++                                 a second link to the driver:
#                                                 under this name the host specs
#                                                 link C++ programs with LLVM's
#                                                 C++ library (kiv finds the
#                                                 same specs through either link)
#   DIR/share/man/man1/kiv++.1.gz                 a link to kiv's manual page
#   DIR/share/kiv/cmake/kiv-toolchain.cmake       a CMake tool-chain file for it
#   DIR/share/doc/kiv/examples/host/              the host specs and its example
#   DIR/share/doc/kiv/examples/cmake-project/     the CMake example (its
#                                                 tool-chain files included)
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

set(KIV_PACKAGE_MAINTAINER "kiv developers <kiv@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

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
# The manual page and the changelog go compressed (gzip -n: no name or time
# in the header, so the same sources give the same package); without gzip,
# the manual page goes as it is.
set(kiv_doc_build_dir ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${kiv_doc_build_dir})
find_program(KIV_GZIP gzip)
if(KIV_GZIP)
  # The package's revision is Debian's, so the package has a changelog of
  # its own beside the project's, in Debian's format: one entry naming the
  # release.
  file(CONFIGURE OUTPUT ${kiv_doc_build_dir}/changelog.Debian CONTENT
"kiv (${PROJECT_VERSION}-1) unstable; urgency=medium

  * Package of kiv ${PROJECT_VERSION}; changelog.gz tells what the release changed.

 -- ${KIV_PACKAGE_MAINTAINER}  ${KIV_RELEASE_DATE}
")
  foreach(kiv_doc IN ITEMS "${PROJECT_SOURCE_DIR}/docs/kiv.1;kiv.1.gz"
                           "${PROJECT_SOURCE_DIR}/CHANGELOG.md;changelog.gz"
                           "${kiv_doc_build_dir}/changelog.Debian;changelog.Debian.gz")
    list(GET kiv_doc 0 kiv_doc_source)
    list(GET kiv_doc 1 kiv_doc_target)
    add_custom_command(OUTPUT ${kiv_doc_build_dir}/${kiv_doc_target}
      COMMAND ${KIV_GZIP} -9 -n -c ${kiv_doc_source} > ${kiv_doc_build_dir}/${kiv_doc_target}
      DEPENDS ${kiv_doc_source} VERBATIM)
    list(APPEND kiv_compressed_docs ${kiv_doc_build_dir}/${kiv_doc_target})
  endforeach()
  add_custom_target(kiv_docs ALL DEPENDS ${kiv_compressed_docs})
  install(FILES ${kiv_doc_build_dir}/kiv.1.gz DESTINATION share/man/man1 COMPONENT driver)
  install(FILES ${kiv_doc_build_dir}/changelog.gz ${kiv_doc_build_dir}/changelog.Debian.gz
    DESTINATION ${KIV_DOC_DIR} COMPONENT driver)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/kiv.1 DESTINATION share/man/man1 COMPONENT driver)
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${KIV_DOC_DIR} COMPONENT driver)
endif()
# Debian's machine-readable copyright format: the licence text indented by
# one blank, an empty line written " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE kiv_license_lines)
list(REMOVE_AT kiv_license_lines 0)  # the title line, "MIT License"
set(kiv_license_text "")
foreach(kiv_line IN LISTS kiv_license_lines)
  if(kiv_line STREQUAL "")
    string(APPEND kiv_license_text " .\n")
  else()
    string(APPEND kiv_license_text " ${kiv_line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" kiv_license_text "${kiv_license_text}")
file(CONFIGURE OUTPUT ${kiv_doc_build_dir}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kiv
Upstream-Contact: ${KIV_PACKAGE_MAINTAINER}

Files: *
Copyright: 2026 kiv developers
License: Expat
${kiv_license_text}")
install(FILES ${kiv_doc_build_dir}/copyright DESTINATION ${KIV_DOC_DIR} COMPONENT driver)
# bash-completion loads share/bash-completion/completions/NAME on the first
# Tab after the command NAME.
install(FILES ${PROJECT_SOURCE_DIR}/completion/kiv
  DESTINATION share/bash-completion/completions COMPONENT driver)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${KIV_DOC_DIR} COMPONENT driver)
file(GLOB KIV_EXAMPLE_SPECS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/specs/*.specs)
install(FILES ${KIV_EXAMPLE_SPECS} ${PROJECT_SOURCE_DIR}/examples/specs/README
  DESTINATION ${KIV_DOC_DIR}/examples COMPONENT driver)

if(KIV_PATH_STYLE STREQUAL "posix")
  install(FILES ${PROJECT_SOURCE_DIR}/examples/host/host.specs
    DESTINATION ${KIV_PRIVATE_BIN_DIR} RENAME specs COMPONENT driver)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/kiv-toolchain.cmake
    DESTINATION share/kiv/cmake COMPONENT driver)
  file(CREATE_LINK ../${KIV_PRIVATE_BIN_DIR}/kiv ${CMAKE_BINARY_DIR}/install-links/kiv++ SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-links/kiv++ DESTINATION bin COMPONENT driver)
  if(KIV_GZIP)
    file(CREATE_LINK kiv.1.gz ${CMAKE_BINARY_DIR}/install-links/kiv++.1.gz SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/install-links/kiv++.1.gz DESTINATION share/man/man1 COMPONENT driver)
  else()
    file(CREATE_LINK kiv.1 ${CMAKE_BINARY_DIR}/install-links/kiv++.1 SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/install-links/kiv++.1 DESTINATION share/man/man1 COMPONENT driver)
  endif()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/host ${PROJECT_SOURCE_DIR}/examples/cmake-project
    DESTINATION ${KIV_DOC_DIR}/examples COMPONENT driver
    PATTERN "*.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                               WORLD_READ WORLD_EXECUTE)
endif()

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


set(CPACK_PACKAGE_NAME kiv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kiv developers")
set(CPACK_PACKAGE_CONTACT ${KIV_PACKAGE_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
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
This is kiv release ${PROJECT_VERSION} (runtime version 2.8.1), under the
MIT licence.
This build uses the ${KIV_PATH_STYLE} path style.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped, as Debian packages are (the build tree keeps the debug information).
set(CPACK_STRIP_FILES ON)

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
