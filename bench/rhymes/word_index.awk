# A one-entry-a-line list filed under two keys in two order-keeping arrays (count per key plus
# (key, n) elements): the entry's last three characters, and its length mod 7, "|" and last
# character. Prints the number of entries.
{
    sub(/^[ \t\r]+/, "")
    sub(/[ \t\r]+$/, "")
}
$0 == "" || substr($0, 1, 1) == "#" { next }
{
    n = length($0)
    k = substr($0, n > 2 ? n - 2 : 1)
    c = ++count1[k]
    list1[k, c] = $0
    k = (n % 7) "|" substr($0, n)
    c = ++count2[k]
    list2[k, c] = $0
    entries++
}
END { print entries }
