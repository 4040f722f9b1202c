#pragma once

// The finished demo as one file: the unmuted layers mixed down, polished when wanted, encoded to
// M4A or kept as WAV, and handed to the save dialog.

#include "models/performance_project.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class DemoStudioState;

enum class ExportQuality { lossless, high, compact };

class StudioExport
{
public:
    explicit StudioExport(DemoStudioState& state) : m_state(state) {}

    QCoro::Task<> exportDemo();
    // The chosen kind and the polish switch; none when the sheet was dismissed (nothing stored).
    QCoro::Task<std::optional<std::pair<ExportQuality, bool>>> pickExportQuality();

    // "~938 KB", "~1.4 MB", "~10 MB".
    static QString sizeText(double bytes);
    // "<title> (demo).wav" with the characters file names may not hold (and control characters)
    // as "_"; "demo" for a blank title.
    static QString exportFileName(const QString& title);
    static QString qualityName(ExportQuality quality);

private:
    DemoStudioState& m_state;
};
