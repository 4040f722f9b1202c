#pragma once

// The text model of every lyrics field: one value, the text and a selection, with a change
// notification. The lyrics text operations edit it; the field's highlighter paints its bracket
// tokens (chord_highlighter.h). QtCore only.

#include <QObject>
#include <QString>

#include <algorithm>

// A selection in UTF-16 offsets; -1 is "no caret". start/end are the smaller/larger offset.
struct TextSelection {
    qsizetype base = -1;
    qsizetype extent = -1;

    static TextSelection collapsed(qsizetype offset) { return {offset, offset}; }

    qsizetype start() const { return std::min(base, extent); }
    qsizetype end() const { return std::max(base, extent); }
    bool isValid() const { return start() >= 0; }

    bool operator==(const TextSelection&) const = default;
};

struct TextValue {
    QString text;
    TextSelection selection;

    bool operator==(const TextValue&) const = default;
};

class ChordHighlightController : public QObject {
    Q_OBJECT
public:
    explicit ChordHighlightController(const QString& text = {}, QObject* parent = nullptr);

    TextValue value() const { return {m_text, m_selection}; }
    const QString& text() const { return m_text; }
    TextSelection selection() const { return m_selection; }

    // Offsets beyond the text become its length and negative ones -1 (no caret). Emits
    // changed() once when the text or the selection differs, caret-only moves included.
    void setValue(const QString& text, TextSelection selection);
    // The whole text; the caret becomes -1.
    void setText(const QString& text);

signals:
    void changed();

private:
    QString m_text;
    TextSelection m_selection;
};
