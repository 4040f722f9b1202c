#!/usr/bin/env bash
# integration_test.sh MLV_SETLIST FIXTURE: the setlist exports and the setlist controller on copies
# of the "friday" data folder, checked with outside tools: pdfinfo, pdffonts and pdftotext read the
# PDFs, zbarimg decodes the QR codes, jq reads the stores and the trash.
set -uo pipefail
tool="$1"
fixture="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Everything the tool touches outside the data folders stays in the work folder.
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
export XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/systmp" LC_ALL=C.UTF-8 TZ=Europe/Berlin
mkdir -p "$HOME" "$TMPDIR" && mkdir -m 700 "$XDG_RUNTIME_DIR"

failures=0
checks=0
fail() {
  failures=$((failures + 1))
  printf 'FAIL: %s\n' "$*"
}
# same NAME EXPECTED ACTUAL
same() {
  checks=$((checks + 1))
  if [ "$2" != "$3" ]; then
    fail "$1"
    printf '  expected: %q\n  actual:   %q\n' "$2" "$3"
  fi
}
# holds NAME TEXT NEEDLE…
holds() {
  local name="$1" text="$2"
  shift 2
  for needle in "$@"; do
    checks=$((checks + 1))
    case "$text" in
      *"$needle"*) ;;
      *) fail "$name: no \"$needle\" in: $text" ;;
    esac
  done
}
ok() {
  checks=$((checks + 1))
  if ! eval "$2"; then fail "$1 ($2)"; fi
}
fresh() {
  rm -rf "$work/$1"
  cp -r "$fixture" "$work/$1"
  echo "$work/$1"
}
mlv() { "$tool" "$@" 2>>"$work/stderr"; }
# pdftotext of a page (or all), every run of white space made one space.
pdftext() { pdftotext "$@" - | tr -s ' \n\f\t' ' '; }
# "name emb" of each embedded font, without the subset prefix.
fonts() { pdffonts "$1" | tail -n +3 | awk '{ sub(/^[A-Z]{6}\+/, "", $1); print $1, $(NF-4) }' | sort; }
# xMin of the first word that equals WORD on page PAGE.
xmin() { pdftotext -f "$2" -l "$2" -bbox "$1" - | awk -v w="$3" -F'"' '$0 ~ ">" w "</word>" { print $2; exit }'; }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { exit !(a - b <= t && b - a <= t) }'; }

friday_text=$'Friday — Mar 14, 2026\n\n 1. Hallelujah Road — The Fakes (A (+2), 3:05)\n      [Capo 2]\n    — Break 15 min\n 2. Blue (Am (from chords))\n\n3 songs · ~18 min · target 45 min'

# 1. The running-order text, exactly and without a final line feed.
d="$(fresh text)"
mlv --data "$d" text g1 >"$work/g1.txt"
same "text g1" "$friday_text" "$(cat "$work/g1.txt")"
ok "text g1 ends without a line feed" "[ \"\$(tail -c 1 '$work/g1.txt' | od -An -c | tr -d ' ')\" = n ]"

# 2. The running order as a one-page A4 PDF with only the two Noto faces.
d="$(fresh pdf)"
mlv --data "$d" pdf g1 --mode runningOrder "$work/ro.pdf"
same "running order pages" "1" "$(pdfinfo "$work/ro.pdf" | awk '/^Pages:/ { print $2 }')"
holds "running order page size" "$(pdfinfo "$work/ro.pdf" | grep '^Page size:')" "(A4)"
same "running order fonts" $'NotoSans-Bold yes\nNotoSans-Regular yes' "$(fonts "$work/ro.pdf")"
ro="$(pdftext -layout "$work/ro.pdf")"
holds "running order text" "$ro" "Friday" "Mar 14, 2026" "1. Hallelujah Road" "The Fakes · Key A (+2) · 96 bpm · 3:05" \
  "[Capo 2]" "— Break 15 min" "2. Blue" "Key Am (from chords) · 72 bpm" "3 songs · ~18 min · target 45 min"
ok "running order has no third song" "[[ \"\$ro\" != *'3.'* ]]"
ok "title at the 48 pt margin" "near \"\$(xmin '$work/ro.pdf' 1 Friday)\" 48 1"

# 3. The songbook: the running order, then a page per found song.
mlv --data "$d" pdf g1 --mode songbook "$work/sb.pdf"
same "songbook pages" "3" "$(pdfinfo "$work/sb.pdf" | awk '/^Pages:/ { print $2 }')"
same "songbook fonts" $'NotoSans-Bold yes\nNotoSans-Regular yes' "$(fonts "$work/sb.pdf")"
holds "songbook page 2" "$(pdftext -f 2 -l 2 "$work/sb.pdf")" "Hallelujah Road" "The Fakes" "Key A (+2) · 96 bpm · 3:05" \
  " A " " D " " E " "Walking" "Friday" "1 of 3"
holds "songbook page 3" "$(pdftext -f 3 -l 3 "$work/sb.pdf")" "Blue" "Am" "2 of 3"
ok "song number at the 44 pt margin" "near \"\$(xmin '$work/sb.pdf' 2 1.)\" 44 1"
# The chord A stands above "Walking": its box ends above the word's and overlaps it sideways.
read -r ax0 ay0 ax1 ay1 < <(pdftotext -f 2 -l 2 -bbox "$work/sb.pdf" - | awk -F'"' '/>A<\/word>/ && $2 < 100 { print $2, $4, $6, $8; exit }')
read -r wx0 wy0 wx1 wy1 < <(pdftotext -f 2 -l 2 -bbox "$work/sb.pdf" - | awk -F'"' '/>Walking<\/word>/ { print $2, $4, $6, $8; exit }')
ok "chord A above Walking" "awk 'BEGIN { exit !($ay1 <= $wy0 + 0.01 && $ax0 < $wx1 && $ax1 > $wx0) }'"

# Blank lyrics print the notice; a word and a title too long for a line stay inside the page box.
d="$(fresh odd)"
long_word="$(printf 'w%.0s' $(seq 1 3000))"
jq --arg w "$long_word" '. + [
  {"id":"blank","title":"Blank","category":"covers","lyrics":"\n  \n\t","transpose":0,
   "createdAt":"2026-01-01T00:00:00.000","updatedAt":"2026-01-01T00:00:00.000"},
  {"id":"wide","title":($w[0:400]),"category":"covers","lyrics":("[G]" + $w + " [C]end\nplain " + $w),"transpose":0,
   "createdAt":"2026-01-01T00:00:00.000","updatedAt":"2026-01-01T00:00:00.000"}]' "$d/songs.json" >"$d/songs.tmp" && mv "$d/songs.tmp" "$d/songs.json"
jq '.[0].items += [{"songId":"blank","note":null,"played":false},{"songId":"wide","note":null,"played":false,"cue":"c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c c"}]' \
  "$d/setlists.json" >"$d/setlists.tmp" && mv "$d/setlists.tmp" "$d/setlists.json"
mlv --data "$d" pdf g1 --mode songbook "$work/odd.pdf"
holds "blank lyrics notice" "$(pdftext "$work/odd.pdf")" "No lyrics or chords saved for this song yet."
same "odd songbook fonts" $'NotoSans-Bold yes\nNotoSans-Regular yes' "$(fonts "$work/odd.pdf")"
ok "every word inside the margins" "pdftotext -bbox '$work/odd.pdf' - | awk -F'\"' '/<word/ { if (\$2 < 43.5 || \$6 > 551.5) bad = 1 } END { exit bad }'"

# 4. QR codes that zbarimg reads back byte for byte.
d="$(fresh qr)"
same "qr g1" "bytes=$(printf '%s' "$friday_text" | wc -c) shortened=no version=8" "$(mlv --data "$d" qr g1 "$work/g1.png")"
ok "qr g1 decodes to the text" "zbarimg --raw -q -Sbinary '$work/g1.png' 2>/dev/null | cmp -s - '$work/g1.txt'"
# Texts of 1800 and 1801 bytes with multi-byte characters, and one whose first line is too long.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
line = "é — · line\n"
def text_of(n):
    t = ""
    while len((t + line).encode()) <= n:
        t += line
    return t + "x" * (n - len(t.encode()))
for n in (1800, 1801):
    open(f"{work}/t{n}.txt", "wb").write(text_of(n).encode())
open(f"{work}/t2000.txt", "wb").write(("a" * 2000 + "\nrest").encode())
PY
for n in 1800 1801 2000; do
  mlv qr --file "$work/t$n.txt" "$work/t$n.png" >"$work/t$n.out"
  zbarimg --raw -q -Sbinary "$work/t$n.png" >"$work/t$n.dec" 2>/dev/null
done
holds "qr 1800 bytes" "$(cat "$work/t1800.out")" "bytes=1800 shortened=no"
ok "qr 1800 bytes decodes whole" "cmp -s '$work/t1800.txt' '$work/t1800.dec'"
holds "qr 1801 bytes" "$(cat "$work/t1801.out")" "shortened=yes"
ok "qr 1801 payload within 1800 bytes" "[ \$(wc -c <'$work/t1801.dec') -le 1800 ]"
ok "qr 1801 payload ends in a line break and the ellipsis" "[ \"\$(tail -c 4 '$work/t1801.dec')\" = \$'\\n…' ]"
ok "qr 1801 payload is the text's first lines" "head -c \$(( \$(wc -c <'$work/t1801.dec') - 4 )) '$work/t1801.dec' | cmp -s - <(head -c \$(( \$(wc -c <'$work/t1801.dec') - 4 )) '$work/t1801.txt')"
same "qr first line too long" $'\n….' "$(cat "$work/t2000.dec"; printf .)"
ok "qr first line too long is exactly the ellipsis" "[ \"\$(od -An -tx1 '$work/t2000.dec' | tr -d ' \\n')\" = 0ae280a6 ]"

# 5. Chord sheet and ChordPro texts.
d="$(fresh texts)"
jq '. + [
  {"id":"x1","title":"X","category":"covers","transpose":0,"createdAt":"2026-01-01T00:00:00.000","updatedAt":"2026-01-01T00:00:00.000"},
  {"id":"x2","title":"Y","category":"covers","bpm":0,"durationSec":0,"transpose":0,"createdAt":"2026-01-01T00:00:00.000","updatedAt":"2026-01-01T00:00:00.000"},
  {"id":"x3","title":"Z","lyrics":"[Cmaj7]I [G]know","category":"covers","transpose":0,"createdAt":"2026-01-01T00:00:00.000","updatedAt":"2026-01-01T00:00:00.000"}]' \
  "$d/songs.json" >"$d/songs.tmp" && mv "$d/songs.tmp" "$d/songs.json"
same "chordsheet s1" $'Hallelujah Road — The Fakes\nKey G · 96 BPM\n\n[Verse 1]\nG                C\nWalking down the road\n\n[Chorus]\n     D\nHallelujah.' \
  "$(mlv --data "$d" chordsheet s1; printf .)"
same "chordpro s1" $'{title: Hallelujah Road}\n{artist: The Fakes}\n{key: G}\n{tempo: 96}\n{duration: 3:05}\n\n{comment: Verse 1}\n[G]Walking down the [C]road\n\n{comment: Chorus}\nHalle[D]lujah\n.' \
  "$(mlv --data "$d" chordpro s1; printf .)"
same "chordpro title only" $'{title: X}\n\n\n.' "$(mlv --data "$d" chordpro x1; printf .)"
same "chordpro bpm 0" $'{title: Y}\n{tempo: 0}\n\n\n.' "$(mlv --data "$d" chordpro x2; printf .)"
same "chordsheet pushed chord" $'Z\n\nCmaj7 G\nI know.' "$(mlv --data "$d" chordsheet x3; printf .)"

# 6. Loading repairs the library once; an empty library keeps every row.
d="$(fresh load)"
same "load" "songs=3 setlists=2 lrc=1 rows=1 wrote=songs,setlists" "$(mlv --data "$d" load)"
same "s3 lyrics cleaned" $'Hello\n[Capo: 2]\nWorld' "$(jq -r '.[] | select(.id == "s3") | .lyrics' "$d/songs.json")"
same "g1 rows after load" "s1 [Break 15 min] s2" "$(jq -r '[.[] | select(.id == "g1") | .items[] | (.songId // ("[" + .note + "]"))] | join(" ")' "$d/setlists.json")"
same "second load" "songs=3 setlists=2 lrc=0 rows=0 wrote=none" "$(mlv --data "$d" load)"
d="$(fresh empty)"
rm "$d/songs.json"
before="$(sha256sum <"$d/setlists.json")"
: >"$work/stderr"
same "load without songs.json" "songs=0 setlists=2 lrc=0 rows=0 wrote=none" "$(mlv --data "$d" load)"
same "setlists.json untouched" "$before" "$(sha256sum <"$d/setlists.json")"
same "no songs.json written" "no" "$([ -e "$d/songs.json" ] && echo yes || echo no)"
holds "empty library logged" "$(cat "$work/stderr")" "[setlist] songs.json holds no songs; setlist rows kept"

# 7. Songs and setlists to the trash and back with their places.
d="$(fresh trash)"
mlv --data "$d" load >/dev/null
same "delete-song s2" "memberships=g1:2:played t1:0:unplayed" "$(mlv --data "$d" delete-song s2)"
same "s2 entry" "song Blue" "$(jq -r '.type + " " + .title' "$d/trash/s2.json")"
same "s2 memberships" '{"memberships":[{"setlistId":"g1","index":2,"played":true},{"setlistId":"t1","index":0,"played":false}]}' \
  "$(jq -c .extra "$d/trash/s2.json")"
mlv --data "$d" delete-setlist t1 >/dev/null
mlv --data "$d" restore-song s2 >/dev/null
same "s2 back in g1" "s1 [Break 15 min] s2+" \
  "$(jq -r '[.[] | select(.id == "g1") | .items[] | ((.songId // ("[" + .note + "]")) + (if .played then "+" else "" end))] | join(" ")' "$d/setlists.json")"
same "t1 stays in the trash" "yes no" "$([ -e "$d/trash/t1.json" ] && echo yes || echo no) $(jq -r 'any(.[]; .id == "t1") | if . then "yes" else "no" end' "$d/setlists.json")"
same "s2 entry gone" "no" "$([ -e "$d/trash/s2.json" ] && echo yes || echo no)"
before="$(sha256sum <"$d/setlists.json")"
mlv --data "$d" delete-song s3 >/dev/null
same "s3 memberships" '{"memberships":[]}' "$(jq -c .extra "$d/trash/s3.json")"
same "setlists.json not rewritten" "$before" "$(sha256sum <"$d/setlists.json")"
d="$(fresh blocked)"
mlv --data "$d" load >/dev/null
songs_before="$(sha256sum <"$d/songs.json")"
setlists_before="$(sha256sum <"$d/setlists.json")"
rm -rf "$d/trash" && echo "not a folder" >"$d/trash"
ok "delete-song fails without a trash folder" "! mlv --data '$d' delete-song s2 >/dev/null"
same "songs.json unchanged" "$songs_before" "$(sha256sum <"$d/songs.json")"
same "setlists.json unchanged" "$setlists_before" "$(sha256sum <"$d/setlists.json")"

# 8. Lengths, export names and the export file's folder.
same "length parse" "185 185 240 45 255 62 - - - - -" "$(mlv length parse 3:05 3:5 240 :45 3:75 1:2:3 0:00 0 -20 abc '')"
same "length format" '3:05 60:00 ""' "$(mlv length format 185 3600 0)"
same "export-name songbook" "Friday_ Acme_Bar songbook.pdf" "$(mlv export-name 'Friday: Acme/Bar' setlist ' songbook' pdf)"
same "export-name blank" "setlist.pdf" "$(mlv export-name '' setlist '' pdf)"
same "export-name cho" "Rain_Shine_ Live_.cho" "$(mlv export-name 'Rain/Shine: Live?' song '' cho)"
echo "planted" >"$work/victim"
ln -s "$work/victim" "$TMPDIR/Friday.pdf"
written="$(mlv export-name Friday setlist '' pdf --write "$work/ro.pdf" | tail -n 1)"
ok "export written" "cmp -s '$written' '$work/ro.pdf'"
same "export folder mode" "700" "$(stat -c %a "$(dirname "$written")")"
same "planted link untouched" "planted $work/victim" "$(cat "$work/victim") $(readlink "$TMPDIR/Friday.pdf")"
ok "export is not in the system temporary folder" "[ \"\$(dirname '$written')\" != '$TMPDIR' ]"

# Set flow of the fixture: two songs never opened on stage and no slow run or key jump.
d="$(fresh flow)"
same "flow g1" "-" "$(mlv --data "$d" flow g1 --now 2026-03-14T20:00:00)"

echo "mlv-setlist integration: $checks checks, $failures failed"
[ "$failures" -eq 0 ] && [ "$checks" -gt 0 ]
