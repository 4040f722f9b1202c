#pragma once

// How much larger than normal the desktop asks text to be: 1.0 unless the system font is set
// larger than the toolkit's usual 10 pt, never below 1.0. Screens scale text-bound sizes (bar
// heights, dialog caps) by it. setTextScaleFactor overrides it (tests; 0 or less clears the override).
double textScaleFactor();
void setTextScaleFactor(double factor);
