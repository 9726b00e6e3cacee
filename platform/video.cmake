# The console backends that stand in for the video and keyboard BIOS.
add_library(zepra_video STATIC
  video_bios.cpp
  keys_table.cpp
  keys_decoder.cpp
  headless_console.cpp
  term_glyphs.cpp
  term_writer.cpp
  term_info.cpp
  term_console.cpp
)
target_include_directories(zepra_video PUBLIC ${ZEPRA_ROOT})
target_link_libraries(zepra_video PUBLIC zepra_platform)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZEPRA_NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
target_link_libraries(zepra_video PRIVATE PkgConfig::ZEPRA_NCURSESW)
