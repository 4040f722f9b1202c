# Reference transposer for the lyrics benchmark (POSIX awk; run by mawk): rewrites every bracket
# token whose trimmed content is a chord symbol as its root and bass shifted by N semitones,
# spelled with sharps. Usage: awk -v N=3 -f transpose.awk book > out
BEGIN {
    split("C C# D D# E F F# G G# A A# B", SHARP, " ")
    PC["C"] = 0; PC["D"] = 2; PC["E"] = 4; PC["F"] = 5; PC["G"] = 7; PC["A"] = 9; PC["B"] = 11
    FLAT = "\342\231\255"                          # U+266D in UTF-8
    ACC = "(#|b|" FLAT ")"
    QUALITY = "(maj|Maj|min|dim|aug|sus|add|no|alt|M|m|b|#|" FLAT "|[+]|-|\302\260|\303\270|\316\224|[0-9]|[(]|[)])"
    CHORD = "^[A-G]" ACC "?" QUALITY "*(/([A-G]" ACC "?|[0-9]+))?$"
    SHIFT = ((N % 12) + 12) % 12
}

function shift_root(part,    letter, rest, pc) {
    letter = substr(part, 1, 1)
    if (!(letter in PC))
        return part
    pc = PC[letter]
    rest = substr(part, 2)
    if (substr(rest, 1, 1) == "#") {
        pc += 1; rest = substr(rest, 2)
    } else if (substr(rest, 1, 1) == "b") {
        pc += 11; rest = substr(rest, 2)
    } else if (substr(rest, 1, 3) == FLAT) {
        pc += 11; rest = substr(rest, 4)
    }
    return SHARP[(pc + SHIFT) % 12 + 1] rest
}

{
    line = $0
    out = ""
    while (match(line, /\[[^]]+\]/)) {
        chord = substr(line, RSTART + 1, RLENGTH - 2)
        gsub(/^[ \t\r\n\v\f]+/, "", chord)
        gsub(/[ \t\r\n\v\f]+$/, "", chord)
        if (chord ~ CHORD) {
            slash = index(chord, "/")
            if (slash)
                chord = shift_root(substr(chord, 1, slash - 1)) "/" shift_root(substr(chord, slash + 1))
            else
                chord = shift_root(chord)
            out = out substr(line, 1, RSTART - 1) "[" chord "]"
        } else {
            out = out substr(line, 1, RSTART + RLENGTH - 1)
        }
        line = substr(line, RSTART + RLENGTH)
    }
    print out line
}
