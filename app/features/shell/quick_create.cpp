/*
 * Offers a few ways to start something new and hands the chosen one back as a short string. The
 * rows come from a fixed table; clicking one closes the sheet's route with that row's result,
 * which becomes the value of the awaited showBottomSheet call and is returned as an optional
 * string. Nothing is created here: the caller decides what a result leads to. Colours are asked
 * for while painting, so a row takes on the current theme at its next repaint.
 */
#include "features/shell/quick_create.h"

#include "kit/ui/bottom_sheet.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/navigator.h"
#include "kit/ui/pressable_button.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <functional>

namespace {

struct Option {
    const char* result;
    const char* title;
    const char* subtitle;
    const char* icon;
    // A function rather than a colour, because the table is set up during static initialisation,
    // while the colour has to come from the theme in force when the tile is painted.
    std::function<QColor()> tint;
};

QColor recordTint()
{
    return uiTheme().brightness == Brightness::dark ? QColor::fromRgba(0xFFDC2626) : QColor::fromRgba(0xFFB91C1C);
}

QColor demoTint()
{
    const ColorScheme& colours = uiColours();
    // A scheme may leave tertiary unset; an invalid QColor then gives way to secondary.
    return colours.tertiary.isValid() ? colours.tertiary : colours.secondary;
}

// Table order is row order on the sheet. RootShell::quickCreate compares the result strings
// literally, so a result renamed only here would match no branch there and its row would just
// close the sheet.
const Option kOptions[] = {
    {"song", "New song", "Start writing — lyrics, chords, concepts", "edit_note", []() { return uiColours().primary; }},
    {"record", "Record an idea", "New song with the recorder already open", "mic", recordTint},
    {"demo", "New demo", "Straight into the Studio track stack", "layers", demoTint},
};

// The icon on a tile tinted with the option's colour.
class OptionTile final : public QWidget
{
public:
    OptionTile(QString icon, std::function<QColor()> tint, QWidget* parent)
        : QWidget(parent), m_icon(std::move(icon)), m_tint(std::move(tint))
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint = m_tint();
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(tile, withOpacity(tint, 0.16));
        paintIcon(p, QRectF(rect()), m_icon, 24, tint);
    }

private:
    QString m_icon;
    std::function<QColor()> m_tint;
};

class OptionRow final : public PressableButton
{
public:
    OptionRow(const Option& option, QWidget* parent) : PressableButton(parent), m_result(QString::fromUtf8(option.result))
    {
        // Set before the labels are made, because their names are built from it: the "song" row
        // gives "quickCreate.song" and "quickCreate.song.title".
        setObjectName(QStringLiteral("quickCreate.") + m_result);
        setAccessibleName(QString::fromUtf8(option.title));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(72);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(24, 10, 24, 10);
        row->setSpacing(16);
        row->addWidget(new OptionTile(QString::fromUtf8(option.icon), option.tint, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new TextLabel(QString::fromUtf8(option.title), &TypeScale::titleMedium, &ColorScheme::onSurface);
        title->setWeight(700);
        title->setObjectName(objectName() + QStringLiteral(".title"));
        auto* subtitle =
            new TextLabel(QString::fromUtf8(option.subtitle), &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        subtitle->setObjectName(objectName() + QStringLiteral(".subtitle"));
        subtitle->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        connect(this, &QAbstractButton::clicked, this, [this]() { closeRouteOf(this, m_result); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Focus wins over hover: a row with both gets the stronger 0.10 wash, not 0.06.
        if (!hovered() && !focusShown())
            return;
        QPainter p(this);
        p.fillRect(rect(), withOpacity(uiColours().onSurface, focusShown() ? 0.10 : 0.06));
    }

private:
    QString m_result;
};

} // namespace

QuickCreateSheet::QuickCreateSheet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("quickCreate"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 24);
    column->setSpacing(0);
    for (const Option& option : kOptions)
        column->addWidget(new OptionRow(option, this));
}

QCoro::Task<std::optional<QString>> showQuickCreate(QWidget* context)
{
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.name = QStringLiteral("quickCreate.sheet");
    const QVariant chosen = co_await showBottomSheet(context, new QuickCreateSheet, options);
    // A valid value is a row's result; an invalid one means the sheet closed without a choice.
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toString();
}
