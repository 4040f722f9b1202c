# Inline chord markup, key theory and chords-over-lyrics conversion.
check 'yes yes yes yes yes yes yes yes yes yes yes yes yes yes' \
  is-chord Am 'F#m7' Bbmaj7 'C(add9)' Cadd9 Esus4 'E7#9' Cø7 C° CΔ7 A-7 G/B 'D/F#' C/9
check 'no no no no no no no no' is-chord am H7 Cmajor N.C. x2 '(Am)' C/E/G 'C♯'
check 'no yes' has-chords '[Verse 1] [x2] [(Am)]' $'[Am\n]'

check 'B D#/G' transpose 1 Bb D/F#
check 'C D/9' transpose 2 Bb C/9
check 'D# A#' transpose 12 Eb Bb
check 'Gm7' transpose -2 Am7
check 'Bb' transpose 0 Bb
check '6m7 5/7 b7' nashville C Am7 G/B Bb
check '1m b3 57' nashville A Am C E7
check 'Am C' nashville Am Am C

check '[G]"love "@0 "you"@8' parse 'lo[G]ve you'
check '"love "@0 [G]"you"@8' parse 'love[G] you'
check '[C]""@3 [G]"go"@6' parse '[C][G]go'
check '"[Verse "@0 "1] "@7 "la"@10' parse '[Verse 1] la'
check '[Bm]"la "@6 [C]"da"@13' parse --transpose 2 '[ Am ]la [Bb]da'
check '[ Am ]"la "@6 [Bb]"da"@13' parse '[ Am ]la [Bb]da'
check '[1]"Amazing "@3 [4]"grace "@14 [57/7]"how"@27' parse --key G '[G]Amazing [C]grace [D7/F#]how'
check $'[C]"a"@3\n"b"@5\n"c"@7' parse $'[C]a\r\nb\rc'
check $'"a"@0\n""@-1\n"b"@3' parse $'a\n\nb'
check '"a "@0 " "@2 "b"@3' parse 'a  b'
check '""@-1' parse ''
check '"say "@0 "\"hi\"\t\\ "@4 [G]""@14' parse $'say "hi"\t\\ [G]'

check '"Pre-Chorus"' label '  [ PRECHORUS ]'
check '"Pre-Chorus 2"' label 'Pre-Chorus 2:'
check '"Chorus 02"' label '[chorus 02]'
check '-' label Verse1:
check '-' label Chorus
check '-' label 'Pre Chorus:'
check $'- "intro words"\n"Verse 1" "  la"\n"Chorus" ""\n"Bridge" "x"' \
  sections $'intro words\n[Verse 1]\n\n  la\n\n[Chorus]\n[Bridge]\nx\n'
check 'Bb' key-root $'[Verse]\n[B♭m7/D]la'
check 'F#' normalize-key 'f# minor'
check '-' normalize-key H
check '1 2 3 1 0 1 2 0' syllables love table beautiful rhythm '' café "don't" καλημέρα

check 'G Am Bm C D Em' keys G
check 'Am C Dm Em F G' keys 'a minor'
check 'D#m F# G#m A#m B C#' keys Ebm
check 'Db Ebm Fm Gb Ab Bbm' keys C#
check 'F# G#m A#m B C# D#m' keys Gb
check '' keys Amaj
check '' keys Fb
check 'Am C F G Dm Em' quick Am
check 'C F G Am Dm Em' quick C
check 'C Db D Eb E F Gb G Ab A Bb B' chromatic Dm
check 'C C# D D# E F F# G G# A A# B' chromatic F#
check 'F#:I G#m:ii A#m:iii B:IV C#:V D#m:vi' diatonic F#
check '69 72 76' triad C Am
check '60 64 67' triad C C

sheet=$'Someone - “Song”\nKey: Am\nCapo: 3\n\nAm      F\nHold me close\nC   G\ntonight\n'
check 'yes' looks-like "$sheet"
check '"[Am]Hold me [F]close\n[C]toni[G]ght" key=Am title="Song" artist="Someone" chords=4' convert "$sheet"
check '"[Am] [Am] [F] [G]" key=- title=- artist=- chords=4' convert '| Am | % | F G |'
check '"[Em]Hold on  x2" key=- title=- artist=- chords=1' convert $'Em x2\nHold on'
check '"[C]Hi     [G]" key=- title=- artist=- chords=2' convert $'C      G\nHi'
check 'no' looks-like $'G       C\nAmazing grace'
