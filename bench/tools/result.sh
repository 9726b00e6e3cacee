# Sourced by the benchmark scripts. bench_result appends one result line for
# bench/run_all.sh to the file named by ZEPRA_BENCH_RESULTS (nothing when it
# is unset, so a script run by hand prints only its own report):
#   WHAT <tab> OURS <tab> THEIRS <tab> UNIT <tab> GOAL
# THEIRS is "-" when there is no other tool; GOAL is "ratio<=X" or
# "ratio>=X" (the ratio is OURS/THEIRS, so pick a unit for which the goal
# reads that way: a time for "at most", a rate for "at least") or "<=X"/"<X"
# on OURS itself.
bench_result() {
  [ -n "${ZEPRA_BENCH_RESULTS:-}" ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" >> "$ZEPRA_BENCH_RESULTS"
}
