#pragma once

// Contrast ratios (WCAG form) between tones, and the tones that reach a ratio.
namespace colour::contrast {

double ratioOfTones(double toneA, double toneB);
double ratioOfYs(double y1, double y2);
// The lighter / darker tone reaching the ratio against tone; −1 when none can.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
// As above, but 100 / 0 when none can.
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);

} // namespace colour::contrast
