# The English index's maps, built the way awk can: word → group, key → group numbers (count per
# key plus (key, n) elements), group → words. Prints the number of groups.
BEGIN { FS = "|" }
$0 == "" || substr($0, 1, 1) == "#" || index($0, "|") == 0 { next }
{
    g++
    sp = index($1, " ")
    key = sp ? substr($1, 1, sp - 1) : $1
    n = ++keyCount[key]
    keyGroup[key, n] = g
    line = substr($0, index($0, "|") + 1)
    sub(/^[ \t]+/, "", line)
    sub(/[ \t]+$/, "", line)
    size[g] = split(line, w, " ")
    for (i = 1; i <= size[g]; i++) {
        groupOf[w[i]] = g
        member[g, i] = w[i]
    }
}
END { print g }
