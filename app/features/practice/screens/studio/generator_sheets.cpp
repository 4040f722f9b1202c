/*
 * Asks for the settings of a generated drum loop or bass line in a bottom sheet and returns them,
 * or nothing if the sheet closes without its add button. Both functions are coroutines following
 * one path: they build the sheet, let its controls write into a shared choice as the user works,
 * wait for the route to close, and then read that choice. Nothing is generated here. The choice,
 * not the widgets, carries the result, so it can still be read after the sheet is closed.
 */
#include "features/practice/screens/studio/generator_sheets.h"

#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <memory>

namespace {

// Bars for each segment of lengthChoice(), in the same order; 0 stands for Auto.
constexpr int kLengths[] = {0, 8, 16, 32};

// Gives the sheet its layout and title and returns the column for the caller to append to. The
// name also serves as prefix for the parts' object names, such as drumSheet.title.
QVBoxLayout* frame(QWidget* sheet, const QString& name, const QString& title)
{
    sheet->setObjectName(name);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(10);
    auto* heading = new TextLabel(title, &TypeScale::titleLarge, &ColorScheme::onSurface, sheet);
    heading->setObjectName(name + QStringLiteral(".title"));
    column->addWidget(heading);
    return column;
}

// Writes through bars on each pick, so the target must live as long as the sheet can be clicked;
// both callers point into the choice their coroutine holds. Auto is shown at first without writing
// anything, so the choice's own default applies until a pick.
SegmentedControl* lengthChoice(QWidget* sheet, const QString& name, QVBoxLayout* column, int* bars)
{
    column->addWidget(new TextLabel(QStringLiteral("Length"), &TypeScale::titleSmall, &ColorScheme::onSurface, sheet));
    auto* length = new SegmentedControl(name + QStringLiteral(".length"),
        {Segment{QStringLiteral("Auto")}, Segment{QStringLiteral("8")}, Segment{QStringLiteral("16")}, Segment{QStringLiteral("32")}},
        0, sheet);
    QObject::connect(length, &SegmentedControl::picked, sheet, [bars](int i) { *bars = kLengths[i]; });
    column->addWidget(length, 0, Qt::AlignLeft);
    return length;
}

// One style row: a radio mark, the label and the description; the whole row picks it.
class StyleRow final : public QWidget
{
public:
    StyleRow(const QString& label, const QString& description, QWidget* parent)
        : QWidget(parent)
    {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(10);
        m_mark = new IconLabel(QStringLiteral("radio_button_unchecked"), 22, &ColorScheme::onSurfaceVariant, this);
        row->addWidget(m_mark, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(0);
        lines->addWidget(new TextLabel(label, &TypeScale::bodyLarge, &ColorScheme::onSurface, this));
        auto* text = new TextLabel(description, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, this);
        text->setWordWrap(true);
        lines->addWidget(text);
        row->addLayout(lines, 1);
    }
    // Changes the looks only. The picked style lives in the shared choice, and the onPick handler
    // must update the other rows.
    void setChosen(bool chosen)
    {
        m_mark->setName(chosen ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"));
        m_mark->setColourRole(chosen ? &ColorScheme::primary : &ColorScheme::onSurfaceVariant);
    }
    std::function<void()> onPick;

protected:
    // Handling the release on the row itself makes the description and margins pick the style too,
    // not just the mark.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onPick)
            onPick();
    }

private:
    IconLabel* m_mark;
};

} // namespace

// Completes when the sheet's route closes. The click handlers and the coroutine share ownership of
// the choice, so it stays valid whichever ends first.
QCoro::Task<std::optional<DrumChoice>> showDrumSheet(QWidget* context, int bpm)
{
    auto choice = std::make_shared<DrumChoice>();
    auto* sheet = new QWidget;
    QVBoxLayout* column = frame(sheet, QStringLiteral("drumSheet"), QStringLiteral("Drum loop · %1 BPM").arg(bpm));
    auto* intro = new TextLabel(QStringLiteral("Played by Melvarra at your song’s tempo — change the BPM in the demo details "
                                               "to change the feel."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, sheet);
    intro->setWordWrap(true);
    column->addWidget(intro);
    // Shared because each handler needs the whole list, which is still being filled when the
    // handler is made; by the time of a click it is complete.
    auto rows = std::make_shared<QList<StyleRow*>>();
    for (DrumStyle style : kDrumStyles) {
        auto* row = new StyleRow(QString::fromUtf8(drumStyleLabel(style).data(), qsizetype(drumStyleLabel(style).size())),
            QString::fromUtf8(drumStyleDescription(style).data(), qsizetype(drumStyleDescription(style).size())), sheet);
        row->setObjectName(QStringLiteral("drumSheet.style.%1").arg(int(style)));
        row->onPick = [choice, rows, style] {
            choice->style = style;
            // Compares list position with the enum value, so kDrumStyles must list the styles in
            // enum order starting at 0. Otherwise the mark lands on a different row from the style
            // stored.
            for (int i = 0; i < rows->size(); ++i)
                (*rows)[i]->setChosen(i == int(style));
        };
        *rows << row;
        column->addWidget(row);
    }
    (*rows)[0]->setChosen(true);
    lengthChoice(sheet, QStringLiteral("drumSheet"), column, &choice->bars);
    auto* add = new Button(QStringLiteral("Add drums"), ButtonKind::filled, sheet);
    add->setObjectName(QStringLiteral("drumSheet.add"));
    add->setIconName(QStringLiteral("album"));
    add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The true passed here is what the coroutine tests after its wait. An empty answer converts to
    // false, so a dismissed sheet yields no choice.
    QObject::connect(add, &Button::clicked, sheet, [sheet] { closeRouteOf(sheet, true); });
    column->addWidget(add);
    QCoro::Task<QVariant> shown = showBottomSheet(context, sheet, BottomSheetOptions{.showDragHandle = true, .fullHeight = true});
    const QVariant answer = co_await std::move(shown);
    if (!answer.toBool())
        co_return std::nullopt;
    co_return *choice;
}

// Follows the same course as showDrumSheet(), with a chord field added. The chords come by value
// so the coroutine owns its copy across the wait, when a reference to the caller's string could
// dangle.
QCoro::Task<std::optional<BassChoice>> showBassSheet(QWidget* context, int bpm, QString chords)
{
    auto choice = std::make_shared<BassChoice>();
    // Seeded by hand because the field's text is set before its change handler is connected;
    // without this, chords accepted unedited would be lost.
    choice->chords = chords;
    auto* sheet = new QWidget;
    QVBoxLayout* column = frame(sheet, QStringLiteral("bassSheet"), QStringLiteral("Bass line · %1 BPM").arg(bpm));
    auto* intro = new TextLabel(!chords.isEmpty()
            ? QStringLiteral("Following your song’s chords — edit the list if you want a different progression.")
            : QStringLiteral("Type the chords to follow (e.g. Am F C G) — one per bar, looping. Root on 1, fifth on 3."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, sheet);
    intro->setObjectName(QStringLiteral("bassSheet.note"));
    intro->setWordWrap(true);
    column->addWidget(intro);
    auto* field = new TextField(QStringLiteral("bassSheet.chords"), sheet);
    field->setLabel(QStringLiteral("Chords (one per bar)"));
    field->setHint(QStringLiteral("Am F C G"));
    field->setIconName(QStringLiteral("queue_music"));
    field->setText(chords);
    // Stores the raw text at each edit, unchecked, so the result may hold an empty or malformed
    // chord list.
    QObject::connect(field->edit(), &QLineEdit::textChanged, sheet, [choice](const QString& text) { choice->chords = text; });
    column->addWidget(field);
    // The keyboard goes to the field only when there is nothing to follow yet.
    if (chords.isEmpty())
        field->edit()->setFocus();
    column->addWidget(new TextLabel(QStringLiteral("Feel"), &TypeScale::titleSmall, &ColorScheme::onSurface, sheet));
    auto* feels = new QHBoxLayout;
    auto chips = std::make_shared<QList<Chip*>>();
    for (BassStyle style : kBassStyles) {
        auto* chip = new Chip(QString::fromUtf8(bassStyleLabel(style).data(), qsizetype(bassStyleLabel(style).size())), sheet);
        chip->setObjectName(QStringLiteral("bassSheet.feel.%1").arg(int(style)));
        chip->setToolTip(plainToolTip(
            QString::fromUtf8(bassStyleDescription(style).data(), qsizetype(bassStyleDescription(style).size()))));
        // Marks the chip only; the choice keeps its own default style until a chip is clicked.
        chip->setSelected(style == BassStyle::rootFifth);
        // Sets each chip's state explicitly, so exactly one stays selected even when the current
        // one is clicked again. As with the drum rows, kBassStyles must be in enum order from 0.
        QObject::connect(chip, &Chip::clicked, sheet, [choice, chips, style] {
            choice->style = style;
            for (int i = 0; i < chips->size(); ++i)
                (*chips)[i]->setSelected(i == int(style));
        });
        *chips << chip;
        feels->addWidget(chip);
    }
    feels->addStretch(1);
    column->addLayout(feels);
    lengthChoice(sheet, QStringLiteral("bassSheet"), column, &choice->bars);
    auto* add = new Button(QStringLiteral("Add bass"), ButtonKind::filled, sheet);
    add->setObjectName(QStringLiteral("bassSheet.add"));
    add->setIconName(QStringLiteral("equalizer"));
    add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(add, &Button::clicked, sheet, [sheet] { closeRouteOf(sheet, true); });
    column->addWidget(add);
    QCoro::Task<QVariant> shown = showBottomSheet(context, sheet, BottomSheetOptions{.showDragHandle = true, .fullHeight = true});
    const QVariant answer = co_await std::move(shown);
    if (!answer.toBool())
        co_return std::nullopt;
    co_return *choice;
}
