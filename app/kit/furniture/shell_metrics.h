#pragma once

#include <QSize>

// The smallest main window the program allows. Every page is laid out to stay usable at this
// size (the first row of a list in full, nothing under the create button), and the review
// pictures show each space's home page at it.
inline constexpr QSize kSmallestWindow{800, 600};

// How far the shell's round create button reaches up from the spaces bar into the bottom edge of
// a space's page; a space page keeps that strip clear of what the user aims at.
inline constexpr int kCreateButtonRise = 20;

// A space's page shorter than this (the smallest window less the spaces bar is 536 high) is laid
// out tighter and leaves out the cards that repeat its list, so the list's first row shows in full.
inline constexpr int kShortSpacePage = 600;
inline bool isShortSpacePage(int height) { return height > 0 && height < kShortSpacePage; }
