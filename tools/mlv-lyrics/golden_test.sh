#!/usr/bin/env bash
# golden_test.sh MLV_LYRICS: runs every case of golden/*.sh against the built tool. A case is
#   check EXPECTED COMMAND ARGS…
# where EXPECTED is the exact output ($'…' quoting for several lines; the final "\n" is implied).
set -uo pipefail
tool="$1"
failures=0
cases=0
check() {
  local expected="$1"
  shift
  local actual
  actual="$("$tool" "$@")"
  cases=$((cases + 1))
  if [ "$actual" != "$expected" ]; then
    failures=$((failures + 1))
    printf 'FAIL: mlv-lyrics%s\n  expected: %q\n  actual:   %q\n' "$(printf ' %q' "$@")" "$expected" "$actual"
  fi
}
for file in "$(dirname "${BASH_SOURCE[0]}")"/golden/*.sh; do
  # shellcheck source=/dev/null
  . "$file"
done
echo "mlv-lyrics golden: $cases cases, $failures failed"
[ "$failures" -eq 0 ] && [ "$cases" -gt 0 ]
