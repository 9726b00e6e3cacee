# Empty dependencies file for zepra_platform.
# This may be replaced when dependencies are built.
