file(REMOVE_RECURSE
  "libzepra_sjis.a"
)
