#pragma once

#include <QWidget>

// Whether a song or demo is done: a check and "Finished" in green, or a timelapse glyph and
// "In progress" in amber (darker shades on light themes, lighter on dark ones), on the same colour
// at 14 % with rounded corners. Part: "<objectName>" carries the text as accessibleName.
class StatusPill final : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPill(bool finished, QWidget* parent = nullptr);
    bool isFinished() const { return m_finished; }
    void setFinished(bool finished);
    QString text() const;
    // The colour of the glyph and label in the current theme.
    QColor colour() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    bool m_finished;
};
