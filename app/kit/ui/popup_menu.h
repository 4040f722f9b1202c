#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

struct PopupMenuItem
{
    QString value; // what choosing it answers; also names the row "popupMenu.item.<value>"
    QString label; // shown as plain text
    QString iconName; // a glyph before the label; empty for none
    bool enabled = true;
    bool checked = false; // a check mark after the label ("popupMenu.item.<value>.check")
    bool separator = false; // a thin rule between groups ("popupMenu.separator"); the other fields are ignored
    QString detail{}; // a small second line under the label, plain text ("popupMenu.item.<value>.detail"); empty for none

    static PopupMenuItem divider()
    {
        PopupMenuItem rule;
        rule.separator = true;
        return rule;
    }
};

// Opens a pop-up menu under anchor (above it when there is no room) on the anchor's navigator:
// surface container high, corners of 16, a soft shadow. Completes with the chosen item's value,
// or nothing when it was closed by a click outside or Escape. Throws std::logic_error when anchor
// has no navigator.
QCoro::Task<std::optional<QString>> showPopupMenu(QWidget* anchor, QList<PopupMenuItem> items);
