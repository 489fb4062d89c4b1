# kiv driving this machine's LLVM 14 tools through examples/host/host.specs.
# Only a posix-style kiv hands the tools paths they can use; each case skips
# itself (exit code 77) when the tools are missing.
if(KIV_PATH_STYLE STREQUAL "posix")
  foreach(kiv_host_case modes failures depfiles codegen programs staged options pairs make cxx runtimes)
    add_test(NAME host_${kiv_host_case}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/host_test.sh $<TARGET_FILE:kiv> ${kiv_host_case})
    # Bounds for a machine of two processors under a loaded CI run: the
    # cases with C++ and the runtimes take half a minute on fifteen.
    set_tests_properties(host_${kiv_host_case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  endforeach()
  # Some four thousand compiles, spread over the machine's processors.
  set_tests_properties(host_pairs PROPERTIES TIMEOUT 1200)
endif()
