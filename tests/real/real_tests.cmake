# Real projects (lz4, libogg, zlib, cJSON; jsoncpp in C++) fetched once into a cache, built through
# kiv and examples/host/host.specs with this machine's LLVM 14 tools, and
# run. Posix-style builds only; each case skips itself (exit code 77) when its
# sources or tools cannot be had, unless KIV_REAL_PROJECTS=required.
if(KIV_PATH_STYLE STREQUAL "posix")
  foreach(kiv_real_case lz4 lz4-m32 libogg zlib cjson jsoncpp)
    add_test(NAME real_${kiv_real_case}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/real_test.sh $<TARGET_FILE:kiv> ${kiv_real_case})
    set_tests_properties(real_${kiv_real_case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
  endforeach()
endif()
# How the sources are found and fetched, without the network: the URIs of
# fixture apt sources, and a fetch through file: mirrors. Both styles.
add_test(NAME real_sources COMMAND ${CMAKE_CURRENT_LIST_DIR}/sources_test.sh)
set_tests_properties(real_sources PROPERTIES TIMEOUT 60)
