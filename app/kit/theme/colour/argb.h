#pragma once

#include <cstdint>

// A colour as 32-bit ARGB: alpha in bits 24–31, red 16–23, green 8–15, blue 0–7.
using Argb = std::uint32_t;

constexpr int alphaOf(Argb c) { return int((c >> 24) & 0xFF); }
constexpr int redOf(Argb c) { return int((c >> 16) & 0xFF); }
constexpr int greenOf(Argb c) { return int((c >> 8) & 0xFF); }
constexpr int blueOf(Argb c) { return int(c & 0xFF); }
constexpr Argb argbOf(int a, int r, int g, int b)
{
    return (Argb(a & 0xFF) << 24) | (Argb(r & 0xFF) << 16) | (Argb(g & 0xFF) << 8) | Argb(b & 0xFF);
}
