#pragma once

#include <optional>

// Calms the cents of successive readings of one note before the page shows them; a change of note
// or a reading without a note starts over at the raw cents.
class CentsSmoother
{
public:
    static constexpr double kAlpha = 0.22;

    std::optional<double> add(bool hasNote, int midi, double cents);
    void reset();

private:
    std::optional<double> m_value;
    std::optional<int> m_note;
};
