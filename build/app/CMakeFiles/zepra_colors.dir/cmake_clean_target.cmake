file(REMOVE_RECURSE
  "libzepra_colors.a"
)
