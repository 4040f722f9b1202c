#pragma once

#include "kit/ui/ui_theme.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class ElidedLabel;
class QAbstractButton;

// Plain text over at most maxLines lines, ending with "…" when cut; its colour follows the theme
// role. Never wider than it is given.
ElidedLabel* elidedText(const QString& text, TextStyle style, ColourRole colour, int maxLines,
    const QString& objectName = {});

// The square badge of a song or album card: a photo, else a diagonal gradient of the colour with a
// white glyph (gradient form) or the colour at 15 % with the glyph in the colour (tint form);
// selected, the primary colour with a white check mark whatever else it holds.
class NoteBadge final : public QWidget
{
    Q_OBJECT
public:
    enum class Form { gradient, tint };
    NoteBadge(int size, double radius, Form form, QWidget* parent = nullptr);
    void set(QColor colour, QString glyph, QPixmap photo, bool selected = false);
    bool showsPhoto() const { return !m_photo.isNull() && !m_selected; }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    Form m_form;
    QColor m_colour;
    QString m_glyph;
    QPixmap m_photo;
    bool m_selected = false;
};

// One step of a song card: a filled check in the primary colour and the label in bold when done,
// a faint circle otherwise.
class StepDotWidget final : public QWidget
{
    Q_OBJECT
public:
    StepDotWidget(const QString& label, bool done, QWidget* parent = nullptr);
    bool isDone() const { return m_done; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;
    QString m_label;
    bool m_done;
};

// A centred panel: a round badge holding a glyph (or a bare large glyph), a title, a message and
// an optional filled button. Parts: "<name>.title", "<name>.message", "<name>.action".
struct PanelParts
{
    QString name;
    QString glyph;
    QString title;
    QString message;
    bool roundBadge = true;
    QString actionLabel{};
    QString actionGlyph{};
    std::function<void()> onAction{};
};
QWidget* makePanel(const PanelParts& parts);

// Fills widget with the theme's surface colour, now and after every theme change.
void fillWithSurface(QWidget* widget);

// The colour of a song: its appearance colour, else the given role's colour.
QColor noteColour(const std::optional<quint32>& appearanceColour, const QColor& fallback, bool vivid);
