# Empty compiler generated dependencies file for zepra_colors.
# This may be replaced when dependencies are built.
