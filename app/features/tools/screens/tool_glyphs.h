#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// Whether a drawn glyph exists for the tool id (case-sensitive).
bool hasToolGlyph(const QString& id);
// Draws the tool's single-colour glyph into the square box; false (nothing drawn) without one.
bool paintToolGlyph(QPainter& painter, const QString& id, const QRectF& box, const QColor& colour);

// A square box of side size holding the tool's glyph.
class ToolGlyph final : public QWidget
{
    Q_OBJECT
public:
    ToolGlyph(const QString& id, int size, const QColor& colour, QWidget* parent = nullptr);
    QString toolId() const { return m_id; }
    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_id;
    QColor m_colour;
};

// A new glyph widget, or nullptr for an id without a glyph.
ToolGlyph* toolGlyph(const QString& id, int size, const QColor& colour = Qt::white);
