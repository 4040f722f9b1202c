#pragma once

#include <QSize>

// The smallest main window the program allows. Every page is laid out to stay usable at this
// size (the first card of a list in full, nothing under the create button), and the review
// pictures show each space's home page at it.
inline constexpr QSize kSmallestWindow{800, 600};
