#pragma once

#include <QString>

// A playback rate as the speed menu shows it: two decimals, trailing zeros and point dropped, "×".
QString rateLabel(double rate);

// The name a shared recording is offered under: the label kept to letters, digits, "_", "-" and
// spaces ("recording" when it is blank), then the extension of the stored file's own name ("wav"
// when it has none). Only the bare name counts: a dotted folder above it must not leak in.
QString shareFileName(const QString& label, const QString& path);

// A recording's shown title: its label, or "Recording" when that is empty.
QString recordingTitle(const QString& label);
