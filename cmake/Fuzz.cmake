# tellumar_add_fuzzer(NAME SOURCE LIBS... [CORPUS dir])
# With TELLUMAR_FUZZ (clang) the target is a libFuzzer binary. Otherwise it is linked with a small
# driver that replays every file of its corpus once, and that replay runs as a test, so the
# sanitizer build checks the corpus on every test run.
function(tellumar_add_fuzzer name source)
  cmake_parse_arguments(F "" "CORPUS" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${F_LIBS} tellumar_warnings)
  if(TELLUMAR_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    if(TELLUMAR_TESTS AND F_CORPUS)
      add_test(NAME ${name}_corpus COMMAND ${name} ${F_CORPUS})
    endif()
  endif()
endfunction()
