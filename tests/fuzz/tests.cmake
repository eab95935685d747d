# Each fuzz target runs for a short time on a copy of its seed corpus.
foreach(target IN ITEMS fuzz_scanner fuzz_tree fuzz_keys)
  add_test(NAME ${target} COMMAND "${CMAKE_CURRENT_LIST_DIR}/run" "${WORDS_FUZZ_BIN}" 20 ${target})
  set_tests_properties(${target} PROPERTIES TIMEOUT 150 LABELS "fuzz;slow")
endforeach()
