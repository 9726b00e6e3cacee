# Empty dependencies file for zepra_sjis.
# This may be replaced when dependencies are built.
