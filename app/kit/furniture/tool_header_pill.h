#pragma once

#include <QString>
#include <QWidget>

// A short reading in a tool's header (a tempo): a round white-tinted pill with a gauge glyph and
// the text in white; digits sit in equal-width cells so a changing number does not jitter.
class ToolHeaderPill final : public QWidget
{
    Q_OBJECT
public:
    explicit ToolHeaderPill(const QString& text, const QString& glyph = QStringLiteral("speed"),
        QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QString glyph() const { return m_glyph; }

    // How wide text is drawn: digits take the width of the widest digit.
    double textWidth(const QString& text) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString m_text;
    QString m_glyph;
};
