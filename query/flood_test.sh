#!/usr/bin/env bash
# Every command that reads names into hash tables (export, lookup, diff and
# annotate), on a database of 80,000 cities whose names all share one
# unkeyed standard hash, as a crafted file can choose them, and on one of
# ordinary names: the crafted names must not take much longer. A table
# that hashes them without a key compares each with all before it, and
# takes 30 times as long or more (minutes on larger files).
#
#   query/flood_test.sh KAVREL_QUERY FLOODING_DATABASE
set -euo pipefail
query=$1
flooding_database=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
cities=80000
failed=0

# The milliseconds that "$@" takes, its standard output to $work/out.
milliseconds() {
  local start end
  start=$(date +%s%N)
  "$@" >"$work/out"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

for kind in ordinary crafted; do
  "$flooding_database" $([ $kind = ordinary ] && echo --ordinary) $cities \
    >"$work/$kind.db"
  # A version in which every city's range lost its last address.
  sed 's/\.255\t/.254\t/' "$work/$kind.db" >"$work/$kind-new.db"
done
# An address in each city's range.
cut -f3 "$work/crafted.db" | sed 's/ - .*//; s/\.0$/.7/' >"$work/addresses"

# name, the lines it must write, the command (@DB@ for the database)
run_both() {
  local what=$1 lines=$2
  shift 2
  local -A took
  local kind
  for kind in ordinary crafted; do
    took[$kind]=$(milliseconds "${@//@DB@/$work/$kind}" <"$work/addresses")
    if [ "$lines" != - ] && [ "$(wc -l <"$work/out")" -ne "$lines" ]; then
      echo "FAIL: $what on $kind names wrote $(wc -l <"$work/out") lines, not $lines"
      failed=1
    fi
  done
  echo "$what: ${took[ordinary]} ms with ordinary names, ${took[crafted]} ms crafted"
  # Generous: a flood is many times slower, a busy machine a little.
  if [ "${took[crafted]}" -gt $((5 * took[ordinary] + 2000)) ]; then
    echo "FAIL: $what floods"
    failed=1
  fi
}

run_both "export --format mmdb" - \
  "$query" --database @DB@.db export --format mmdb --output @DB@.mmdb
run_both "lookup --best" $cities "$query" --database @DB@.db lookup --best
run_both "diff" $cities "$query" diff @DB@.db @DB@-new.db --format json
run_both "annotate" $cities "$query" --database @DB@.db annotate
if grep -q $'\t-\t-\t-$' "$work/out"; then
  echo "FAIL: annotate found no place for an address"
  failed=1
fi
[ $failed -eq 0 ] && echo "PASS: no command floods"
exit $failed
