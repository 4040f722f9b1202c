#pragma once

#include <QString>

#include <array>

// The writing prompts, UTF-8; the prompts tool and home's daily card draw from this one list.
extern const std::array<const char*, 201> kLyricPrompts;

// The prompt at index (0 … 200) as text.
QString lyricPrompt(int index);
