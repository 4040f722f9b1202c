#pragma once

// A frequency against its nearest equal-tempered note for the reference A4: the note's frequency
// and the deviation in cents (−50..50 up to rounding).
struct NoteReading {
    double cents = 0.0;
    double targetHz = 0.0;

    static NoteReading fromFrequency(double f, double a4);
};
