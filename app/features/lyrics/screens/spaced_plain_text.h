#pragma once

#include "kit/ui/ui_theme.h"

#include <QTextEdit>

// Text to read and select, never to edit, drawn literally (plain text from a server or a user)
// with a line height in proportion to the font, as tall as its wrapped text so the page scrolls
// it. Follows theme changes.
class SpacedPlainText final : public QTextEdit
{
    Q_OBJECT
public:
    SpacedPlainText(const QString& text, double lineHeight, TextRole style = &TypeScale::bodyLarge,
        QWidget* parent = nullptr);

    // The line height in proportion to the font's (1.6 is 160 %).
    double lineHeight() const { return m_lineHeight; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyStyle();
    void fitHeight();

    double m_lineHeight;
    TextRole m_style;
};
