/*
 * Table tests for two lookups on a key's text: one gives a root spelled as in the caller's list,
 * the other a major key, which for a minor key is its relative major. Both answer nullopt for text
 * they can't read as a key.
 */
#include "features/chords/key_matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kSharpRoots{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

TEST(KeyMatchingTest, DictionaryRootOfASongKey)
{
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
        {"F#m", "F#"}, {"  Bbm ", "A#"}, {"Eb", "D#"}, {"Am", "A"}, {"Cb", "B"}, {"E#", "F"},
        {"", std::nullopt}, {"H", std::nullopt}, {"A minor", std::nullopt}, {"m", std::nullopt},
        {"Am7", std::nullopt}, {"c", std::nullopt}};
    for (const auto& [key, root] : cases)
        EXPECT_EQ(rootMatchingKey(key, kSharpRoots), root) << key;
    // Db is readable and equals C#, but this list has no such root, so the answer is nullopt.
    EXPECT_EQ(rootMatchingKey("Db", std::vector<std::string>{"C", "D"}), std::nullopt);
}

TEST(KeyMatchingTest, CapoKeyTakesTheRelativeMajorOfAMinorKey)
{
    const std::vector<std::pair<const char*, std::optional<std::string_view>>> cases{
        {"Am", "C"}, {"F#m", "A"}, {"Bbm", "Db"}, {"C#", "Db"}, {"E#", "F"}, {"A#", "Bb"},
        {"m", std::nullopt}, {"", std::nullopt}, {"Hm", std::nullopt}};
    for (const auto& [key, target] : cases)
        EXPECT_EQ(capoKeyMatching(key), target) << key;
}

} // namespace
