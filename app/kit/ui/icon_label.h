#pragma once

#include "kit/ui/ui_theme.h"

#include <QWidget>

// One glyph of the icon font in a size × size box, in a fixed colour or a theme role.
class IconLabel : public QWidget
{
    Q_OBJECT
public:
    IconLabel(const QString& name, double size, const QColor& colour, QWidget* parent = nullptr);
    IconLabel(const QString& name, double size, ColourRole role, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    double iconSize() const { return m_size; }
    void setIconSize(double size);
    // A fixed colour; an invalid colour goes back to the role.
    void setColour(const QColor& colour);
    void setColourRole(ColourRole role);
    QColor colour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    double m_size;
    QColor m_fixed;
    ColourRole m_role = &ColorScheme::onSurface;
};
