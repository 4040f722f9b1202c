/*
 * Builds the picker sheet in one pass from a snapshot of the space's current style, and reports
 * the user's choice by closing the route that shows it. Swatches, the automatic button and the
 * photo buttons each close with a number, so the sheet stores nothing itself. An icon tile instead
 * hands its key to a callback and then closes without a value. The swatches and tiles paint
 * themselves, marking the current choice from a flag fixed when they are made.
 */
#include "kit/furniture/accent_picker_sheet.h"

#include "kit/furniture/wrap_layout.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_keys.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int swatchSize = 44;
constexpr int swatchGap = 10;
constexpr double swatchRing = 2.5;
constexpr int tileSize = 42;
constexpr int tileGap = 8;
constexpr double tileRadius = 12;

// A round swatch filled with the gradient of its colour; ringed and checked when current.
class Swatch final : public QAbstractButton
{
public:
    // The flag is set once: a tap closes the sheet, so a swatch never has to change from plain to
    // ringed.
    Swatch(Argb colour, bool current) : m_colour(colour), m_current(current)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(swatchSize, swatchSize);
        setAttribute(Qt::WA_TranslucentBackground);
        // The mask drops the alpha byte and the padding keeps six digits, so 0xFF38528A is
        // announced as "#38528a".
        setAccessibleName(QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    }
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(toQLinearGradient(heroGradientFromSeed(m_colour), box)));
        p.drawEllipse(box);
        if (!m_current)
            return;
        // The ring lies inside the circle's edge.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(uiColours().onSurface, swatchRing));
        // A pen is centred on its path, so the circle shrinks by half the pen's width, 1.25 on
        // each side, to keep the 2.5 stroke from being cut off at the widget's edge.
        p.drawEllipse(box.adjusted(swatchRing / 2, swatchRing / 2, -swatchRing / 2, -swatchRing / 2));
        paintIcon(p, box, QStringLiteral("check"), 20, Qt::white);
    }

private:
    Argb m_colour;
    bool m_current;
};

// A rounded square holding one space-card icon.
class IconTile final : public QAbstractButton
{
public:
    // A key for which the lookup finds no glyph is kept as it is and handed to paintIcon
    // unchanged.
    IconTile(const QString& key, bool current) : m_glyph(spaceCardIconGlyph(key).value_or(key)), m_current(current)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(tileSize, tileSize);
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(key);
        // The colours are read at paint time and not stored, so a repaint is all a theme change
        // needs.
        connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = uiColours();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (m_current) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primaryContainer);
            p.drawRoundedRect(box, tileRadius, tileRadius);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(c.primary, 2));
            // The outline is 2 wide and its path lies 1 inside the tile, so the stroke ends at the
            // edge; the radius drops from 12 to 11 to keep the corners concentric with the fill.
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), tileRadius - 1, tileRadius - 1);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(c.surfaceContainerHigh);
            p.drawRoundedRect(box, tileRadius, tileRadius);
        }
        paintIcon(p, box, m_glyph, 22, m_current ? c.onPrimaryContainer : c.onSurfaceVariant);
    }

private:
    QString m_glyph;
    bool m_current;
};

// The label has no parent yet; the layout it is added to gives it one, and with that an owner.
TextLabel* caption(const QString& text, const QString& name)
{
    auto* label = new TextLabel(text, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    label->setObjectName(name);
    label->setWeight(800);
    label->setLetterSpacing(1.2);
    return label;
}

} // namespace

const std::array<Argb, 14>& accentSwatches()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<Argb, 14> swatches{
        0xFF38528A, 0xFF38708A, 0xFF383A8A, 0xFF51388A, 0xFF8A385C, 0xFF803453, 0xFF8A3838,
        0xFF8A5A38, 0xFF8A6B38, 0xFF5E7D33, 0xFF2F745F, 0xFF2F746E, 0xFF475569, 0xFF74482F,
    };
    return swatches;
}

QStringList iconKeysFor(const QString& spaceId)
{
    QStringList first;
    if (spaceId == QLatin1String("songs"))
        first = {QStringLiteral("lyrics"), QStringLiteral("edit_note"), QStringLiteral("music_note"),
            QStringLiteral("album"), QStringLiteral("piano"), QStringLiteral("auto_stories")};
    else if (spaceId == QLatin1String("studio"))
        first = {QStringLiteral("console"), QStringLiteral("multitrack"), QStringLiteral("patchbay"),
            QStringLiteral("graphic_eq"), QStringLiteral("studio_mic"), QStringLiteral("headphones"),
            QStringLiteral("speaker")};
    else if (spaceId == QLatin1String("live"))
        first = {QStringLiteral("queue_music"), QStringLiteral("stadium"), QStringLiteral("celebration"),
            QStringLiteral("campaign"), QStringLiteral("speakers"), QStringLiteral("fire")};
    // A space id that matches none of the three leaves the first list empty and gets the catalogue
    // in its plain order.
    QStringList keys = first;
    for (const QString& key : spaceCardIconKeys())
        if (!first.contains(key))
            keys.append(key);
    return keys;
}

// Everything is created here and current is not read again afterwards. Each tile's handler keeps
// its own copy of onIcon, so the callback and whatever it captures live as long as the tiles do.
AccentPickerSheet::AccentPickerSheet(const QString& title, const QString& spaceId, Current current,
    std::function<void(std::optional<QString>)> onIcon, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accentPicker.content"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    // With no automatic spacing, the gaps between sections are just the explicit addSpacing calls.
    column->setSpacing(0);

    auto* heading = new TextLabel(title + QStringLiteral(" colour"), &TypeScale::titleMedium, &ColorScheme::onSurface);
    heading->setObjectName(QStringLiteral("accentPicker.title"));
    heading->setWeight(700);
    column->addWidget(heading);
    column->addSpacing(14);

    auto* swatches = new WrapLayout(swatchGap);
    int number = 0;
    for (const Argb colour : accentSwatches()) {
        // The match is exact, alpha included. With no stored colour, or one that is not among the
        // swatches, no swatch is ringed.
        auto* swatch = new Swatch(colour, current.colour && *current.colour == colour);
        swatch->setObjectName(QStringLiteral("accentPicker.swatch.%1").arg(++number));
        connect(swatch, &QAbstractButton::clicked, this,
            [this, colour]() { closeRouteOf(this, QVariant::fromValue<qint64>(qint64(colour))); });
        swatches->addWidget(swatch);
    }
    column->addLayout(swatches);
    column->addSpacing(10);

    auto* automatic = new Button(QStringLiteral("Automatic (follow the theme)"), ButtonKind::text);
    automatic->setObjectName(QStringLiteral("accentPicker.automatic"));
    automatic->setIconName(QStringLiteral("auto_awesome"));
    connect(automatic, &QAbstractButton::clicked, this,
        [this]() { closeRouteOf(this, QVariant::fromValue<qint64>(accentanswer::automatic)); });
    column->addWidget(automatic, 0, Qt::AlignLeft);
    column->addSpacing(14);

    column->addWidget(caption(QStringLiteral("ICON"), QStringLiteral("accentPicker.iconCaption")));
    column->addSpacing(8);
    auto* icons = new WrapLayout(tileGap);
    for (const QString& key : iconKeysFor(spaceId)) {
        // The tap handler captures this flag too: tapping the current icon sends nullopt to clear
        // it, and tapping another sends that icon's key.
        const bool isCurrent = current.iconKey && *current.iconKey == key;
        auto* tile = new IconTile(key, isCurrent);
        tile->setObjectName(QStringLiteral("accentPicker.icon.") + key);
        connect(tile, &QAbstractButton::clicked, this, [this, key, isCurrent, onIcon]() {
            if (onIcon)
                onIcon(isCurrent ? std::nullopt : std::optional<QString>(key));
            closeRouteOf(this);
        });
        icons->addWidget(tile);
    }
    column->addLayout(icons);
    column->addSpacing(16);

    column->addWidget(caption(QStringLiteral("PHOTO"), QStringLiteral("accentPicker.photoCaption")));
    column->addSpacing(4);
    auto* photoRow = new QHBoxLayout;
    photoRow->setSpacing(8);
    auto* choose = new Button(QStringLiteral("Choose a photo…"), ButtonKind::text);
    choose->setObjectName(QStringLiteral("accentPicker.choosePhoto"));
    choose->setIconName(QStringLiteral("add_photo_alternate"));
    connect(choose, &QAbstractButton::clicked, this,
        [this]() { closeRouteOf(this, QVariant::fromValue<qint64>(accentanswer::choosePhoto)); });
    photoRow->addWidget(choose);
    // Removal is offered just when there is a photo to remove; otherwise the row holds the choose
    // button alone.
    if (current.hasPhoto) {
        auto* remove = new Button(QStringLiteral("Remove photo"), ButtonKind::text);
        remove->setObjectName(QStringLiteral("accentPicker.removePhoto"));
        remove->setIconName(QStringLiteral("hide_image"));
        connect(remove, &QAbstractButton::clicked, this,
            [this]() { closeRouteOf(this, QVariant::fromValue<qint64>(accentanswer::removePhoto)); });
        photoRow->addWidget(remove);
    }
    // The stretch takes up the spare width and keeps the buttons at the left.
    photoRow->addStretch(1);
    column->addLayout(photoRow);
}
