file(REMOVE_RECURSE
  "../sjis_test"
  "../sjis_test.pdb"
  "CMakeFiles/sjis_test.dir/sjis_test.cpp.o"
  "CMakeFiles/sjis_test.dir/sjis_test.cpp.o.d"
  "sjis_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/sjis_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
