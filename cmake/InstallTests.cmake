# Tests of the installation, the Debian package, the manual page, the bash
# completion and the example specs files. Each runs a script of tests/install/
# in a scratch directory of its own below the build tree; exit status 77
# means the tool the test needs is missing here (reported as skipped). The
# scripts that run the installed kiv are told the path style it was built for.

set(kiv_install_scripts ${PROJECT_SOURCE_DIR}/tests/install)
set(kiv_install_scratch ${CMAKE_BINARY_DIR}/install-tests)

add_test(NAME install.tree
  COMMAND bash ${kiv_install_scripts}/check_install.sh
    ${CMAKE_BINARY_DIR} ${kiv_install_scratch}/tree ${KIV_INSTALL_TOOLCHAIN} ${KIV_PATH_STYLE})

add_test(NAME install.deb_package
  COMMAND bash ${kiv_install_scripts}/check_deb.sh
    ${CMAKE_BINARY_DIR} ${kiv_install_scratch}/deb ${KIV_INSTALL_TOOLCHAIN} ${KIV_PATH_STYLE}
    ${PROJECT_VERSION})

add_test(NAME install.manual_page_lint
  COMMAND bash ${kiv_install_scripts}/lint_manpage.sh ${PROJECT_SOURCE_DIR}/docs/kiv.1
    ${PROJECT_SOURCE_DIR}/completion/kiv)

add_test(NAME install.completion
  COMMAND bash ${kiv_install_scripts}/check_completion.sh
    ${PROJECT_SOURCE_DIR}/completion/kiv ${kiv_install_scratch}/completion)

add_test(NAME install.example_specs
  COMMAND bash ${kiv_install_scripts}/check_examples.sh
    $<TARGET_FILE:kiv> ${KIV_TOOLCHAIN_DIR} ${PROJECT_SOURCE_DIR}/examples/specs
    ${kiv_install_scratch}/examples)

set_tests_properties(install.tree install.deb_package install.manual_page_lint
  install.completion install.example_specs
  PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS install)
# Both install the whole build tree; the package step also runs an install of
# its own. Keep them from writing into the build's install manifest at once.
set_tests_properties(install.tree install.deb_package PROPERTIES RESOURCE_LOCK kiv_install)
