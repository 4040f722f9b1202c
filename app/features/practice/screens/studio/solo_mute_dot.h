#pragma once

#include <QAbstractButton>
#include <QColor>

// The round solo or mute button of a layer card: its letter, outlined when off, filled when on.
class SoloMuteDot final : public QAbstractButton
{
    Q_OBJECT
public:
    SoloMuteDot(const QString& letter, const QString& toolTip, bool on, const QColor& fill, const QColor& letterOn,
        QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on;
    QColor m_fill;
    QColor m_letterOn;
};
