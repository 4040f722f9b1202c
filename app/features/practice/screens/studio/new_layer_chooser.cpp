/*
 * Shows a bottom sheet that asks what a new layer should be and returns the choice to the awaiting
 * caller. Each way to choose, be it a name chip, a generator chip, the typed name or a live take,
 * fills one field of a NewLayerChoice and passes it to the same close function. That function
 * stores the choice in a shared answer and closes the sheet, after which the coroutine resumes and
 * returns it. The returned optional is empty when the sheet goes away without a choice.
 */
#include "features/practice/screens/studio/new_layer_chooser.h"

#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/card.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_field.h"
#include "kit/ui/word_capitalisation.h"
#include "kit/ui/text_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

// Chips wrap over rows of three.
QWidget* chipRows(QWidget* parent, const QList<Chip*>& chips)
{
    // Chip 4, at i = 3, starts the second row: 3 / 3 = 1, 3 % 3 = 0. The empty fourth column takes
    // the spare width, which keeps the chips together on the left.
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (int i = 0; i < chips.size(); ++i)
        grid->addWidget(chips[i], i / 3, i % 3, Qt::AlignLeft);
    grid->setColumnStretch(3, 1);
    return box;
}

} // namespace

// Project and suggestion are taken by value because the coroutine outlives the call expression;
// references to temporaries could dangle once it suspends.
QCoro::Task<std::optional<NewLayerChoice>> showNewLayerChooser(QWidget* context, PerformanceProject project,
    QString suggested)
{
    // Shared between this coroutine and the click handlers, so it stays valid for whichever of
    // them lasts longer.
    auto answer = std::make_shared<std::optional<NewLayerChoice>>();
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("layerChooser"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);
    // The answer is written before the route closes, since closing is what lets the coroutine go
    // on to read it.
    auto close = [sheet, answer](NewLayerChoice choice) {
        *answer = std::move(choice);
        closeRouteOf(sheet, true);
    };
    column->addWidget(new TextLabel(QStringLiteral("Name this layer"), &TypeScale::titleLarge, &ColorScheme::onSurface, sheet));
    auto* intro = new TextLabel(QStringLiteral("Pick a name, get in position, then hit Record when you’re ready — the other "
                                               "layers play along underneath."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, sheet);
    intro->setWordWrap(true);
    column->addWidget(intro);

    QList<Chip*> names;
    for (const char* n : {"Guitar", "Vocals", "Guitar + voice", "Piano + voice", "Second voice", "Harmony", "Bass",
             "Percussion", "Keys"}) {
        const QString name = QString::fromUtf8(n);
        auto* chip = new Chip(name, sheet);
        chip->setObjectName(QStringLiteral("layerChooser.name.") + name);
        // Only the name is set; kind and take keep their defaults, which is how the receiver can
        // tell the ways of choosing apart.
        QObject::connect(chip, &Chip::clicked, sheet, [close, name] { close(NewLayerChoice{.name = name}); });
        names << chip;
    }
    column->addWidget(chipRows(sheet, names));

    column->addWidget(new TextLabel(QStringLiteral("Or let Melvarra play it"), &TypeScale::titleSmall, &ColorScheme::onSurface, sheet));
    QList<Chip*> kinds;
    // The label is what the user sees; kind is both the value returned and the end of the chip's
    // object name, so changing it affects whoever reads the choice.
    struct Kind {
        const char* label;
        const char* icon;
        const char* kind;
    };
    for (const Kind& k : {Kind{"Drum loop", "album", "drums"}, Kind{"Bass line", "equalizer", "bass"},
             Kind{"From Loop Lab", "all_inclusive", "looplab"}}) {
        auto* chip = new Chip(QString::fromUtf8(k.label), sheet);
        chip->setIconName(QString::fromLatin1(k.icon));
        chip->setObjectName(QStringLiteral("layerChooser.") + QLatin1String(k.kind));
        // Copied into a string the handler can own, because k refers to an entry that is gone
        // after the loop.
        const QString kind = QString::fromLatin1(k.kind);
        QObject::connect(chip, &Chip::clicked, sheet, [close, kind] { close(NewLayerChoice{.kind = kind}); });
        kinds << chip;
    }
    column->addWidget(chipRows(sheet, kinds));

    auto* typed = new QHBoxLayout;
    typed->setSpacing(8);
    auto* field = new TextField(QStringLiteral("layerChooser"), sheet);
    field->setLabel(QStringLiteral("Layer name"));
    field->setText(suggested);
    capitaliseWordsAsTyped(field->edit());
    typed->addWidget(field, 1);
    auto* next = new Button(QStringLiteral("Continue"), ButtonKind::filled, sheet);
    next->setObjectName(QStringLiteral("layerChooser.continue"));
    next->setIconName(QStringLiteral("check"));
    // Set by hand for the suggested text, as the connection that follows later edits is made only
    // further down.
    next->setEnabled(!suggested.trimmed().isEmpty());
    typed->addWidget(next, 0, Qt::AlignVCenter);
    column->addLayout(typed);
    // Checks the text again because Enter in the field gets here without passing the button, and
    // so without its disabled state. A name of blanks is ignored and the sheet stays open; an
    // accepted one is passed on as typed, outer blanks included.
    auto submit = [close, field] {
        if (!field->text().trimmed().isEmpty())
            close(NewLayerChoice{.name = field->text()});
    };
    QObject::connect(field->edit(), &QLineEdit::textChanged, next, [next](const QString& text) { next->setEnabled(!text.trimmed().isEmpty()); });
    QObject::connect(field->edit(), &QLineEdit::returnPressed, sheet, submit);
    QObject::connect(next, &Button::clicked, sheet, submit);

    // Offers only takes whose file name ends in .wav, in any letter case, so "Take.WAV" counts.
    // With none left, the heading is omitted too.
    QList<AudioAttachment> takes;
    for (const AudioAttachment& take : project.takes)
        if (take.fileName.toLower().endsWith(QStringLiteral(".wav")))
            takes << take;
    if (!takes.isEmpty()) {
        auto* heading = new TextLabel(QStringLiteral("OR USE A LIVE TAKE AS THE LAYER"), &TypeScale::labelSmall,
            &ColorScheme::onSurfaceVariant, sheet);
        heading->setWeight(700);
        column->addWidget(heading);
        for (int i = 0; i < takes.size(); ++i) {
            // The handler below captures this copy, as the list is local to the coroutine. The row
            // number counts the filtered list, not project.takes: if the first of three takes is
            // no .wav, row 0 is the project's second take.
            const AudioAttachment take = takes[i];
            auto* row = new Card(sheet);
            row->setClickable(true);
            row->setObjectName(QStringLiteral("layerChooser.take.%1").arg(i));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(14, 10, 10, 10);
            line->setSpacing(12);
            line->addWidget(new IconLabel(QStringLiteral("equalizer"), 22, &ColorScheme::primary, row));
            auto* lines = new QVBoxLayout;
            lines->setSpacing(2);
            // A label of nothing but blanks counts as missing and gets the general title.
            const QString label = take.label.trimmed().isEmpty() ? QStringLiteral("Live take") : take.label.trimmed();
            auto* title = new TextLabel(label, &TypeScale::bodyLarge, &ColorScheme::onSurface, row);
            title->setObjectName(QStringLiteral("layerChooser.take.%1.label").arg(i));
            title->setMaximumLines(1);
            lines->addWidget(title);
            lines->addWidget(new TextLabel(formatDuration(std::chrono::milliseconds(take.durationMs)), &TypeScale::bodySmall,
                &ColorScheme::onSurfaceVariant, row));
            line->addLayout(lines, 1);
            line->addWidget(new IconLabel(QStringLiteral("chevron_right"), 22, &ColorScheme::onSurfaceVariant, row));
            QObject::connect(row, &Card::clicked, sheet, [close, take] { close(NewLayerChoice{.take = take}); });
            column->addWidget(row);
        }
    }
    QCoro::Task<QVariant> shown =
        showBottomSheet(context, sheet, BottomSheetOptions{.showDragHandle = true, .fullHeight = true});
    // The sheet's own result is not used; what matters is whether a handler has filled the answer
    // by now.
    co_await std::move(shown);
    co_return *answer;
}
