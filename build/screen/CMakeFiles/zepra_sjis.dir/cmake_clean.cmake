file(REMOVE_RECURSE
  "CMakeFiles/zepra_sjis.dir/sjis.cpp.o"
  "CMakeFiles/zepra_sjis.dir/sjis.cpp.o.d"
  "libzepra_sjis.a"
  "libzepra_sjis.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/zepra_sjis.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
