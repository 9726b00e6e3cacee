file(REMOVE_RECURSE
  "CMakeFiles/zepra_platform.dir/dos_file.cpp.o"
  "CMakeFiles/zepra_platform.dir/dos_file.cpp.o.d"
  "CMakeFiles/zepra_platform.dir/dos_path.cpp.o"
  "CMakeFiles/zepra_platform.dir/dos_path.cpp.o.d"
  "libzepra_platform.a"
  "libzepra_platform.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/zepra_platform.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
