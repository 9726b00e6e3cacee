file(REMOVE_RECURSE
  "libzepra_platform.a"
)
