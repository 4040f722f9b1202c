#pragma once

#include "features/notes/screens/search_match.h"
#include "kit/ui/ui_theme.h"

#include <QColor>
#include <QFont>
#include <QWidget>

// Text drawn from plain pieces, the matching ones bold on the primary container colour, over at
// most maxLines lines (the last cut with "…"); an optional lead in its own colour and weight.
// Never markup.
class HighlightLabel final : public QWidget
{
    Q_OBJECT
public:
    HighlightLabel(QList<HighlightPiece> pieces, QFont font, int maxLines, QWidget* parent = nullptr);
    void setLead(const QString& lead, const QColor& colour, const QFont& font);
    // The colour of the plain pieces; the secondary text colour by default.
    void setColourRole(ColourRole role) { m_role = role; update(); }
    QString text() const;
    int matchCount() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Laid;
    QList<HighlightPiece> m_pieces;
    QFont m_font;
    int m_maxLines;
    QString m_lead;
    QColor m_leadColour;
    QFont m_leadFont;
    ColourRole m_role = &ColorScheme::onSurfaceVariant;
};
