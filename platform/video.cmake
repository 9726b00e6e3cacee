# The console backends that stand in for the video and keyboard BIOS.
add_library(zepra_video STATIC
  video_bios.cpp
  keys_table.cpp
  headless_console.cpp
  term_console.cpp
)
target_include_directories(zepra_video PUBLIC ${ZEPRA_ROOT})
target_link_libraries(zepra_video PUBLIC zepra_platform)
