#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

// One row of a pick sheet.
struct PickItem {
    QString title{};
    QString subtitle{};
};

// A bottom sheet 70 % of the screen high: its title, then the rows (tapping one closes the sheet
// with its index) or the empty text. Parts "pickSheet.title", "pickSheet.empty", "pickSheet.item.<i>".
QCoro::Task<std::optional<int>> showPickSheet(QWidget* context, QString title, QString emptyText, QList<PickItem> items);

// A lyric with every "[…]" token removed, trimmed, on one line.
QString lyricsWithoutChords(const QString& lyrics);
