file(REMOVE_RECURSE
  "CMakeFiles/zepra_colors.dir/color_scheme.cpp.o"
  "CMakeFiles/zepra_colors.dir/color_scheme.cpp.o.d"
  "libzepra_colors.a"
  "libzepra_colors.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/zepra_colors.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
