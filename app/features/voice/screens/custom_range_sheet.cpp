/*
 * Lets the user pick a low and a high note in a bottom sheet and returns the pair to an awaiting
 * caller. Every pick goes through a rule function to show, which stores the pair, announces it and
 * sets both lists to match. pickCustomRangeSheet keeps a copy of each announced pair and hands
 * back the last one only if the sheet closed with true.
 */
#include "features/voice/screens/custom_range_sheet.h"

#include "core/tone/tone_synthesis.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/drop_down_field.h"
#include "kit/ui/route.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

QStringList noteNames(int from, int to)
{
    QStringList names;
    for (int m = from; m <= to; ++m)
        names << QString::fromStdString(midiName(m));
    return names;
}

} // namespace

CustomRangeSheet::CustomRangeSheet(RootSpan start, QWidget* parent) : QWidget(parent), m_range(start)
{
    setObjectName(QStringLiteral("customRange"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(12);
    auto* title = new TextLabel(QStringLiteral("Custom range"), &TypeScale::titleLarge);
    title->setObjectName(QStringLiteral("customRange.title"));
    title->setWeight(800);
    column->addWidget(title);
    auto* text = new TextLabel(
        QStringLiteral("Pick exactly what you want to work today."), &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    text->setWordWrap(true);
    column->addWidget(text);

    // Each list stops one note short of the other's end, so every choice keeps a partner.
    m_lowest = new DropDownField(QStringLiteral("customRange.lowest"), QStringLiteral("Lowest note"));
    m_lowest->setOptions(noteNames(kCustomLowestNote, kCustomHighestNote - 1));
    m_highest = new DropDownField(QStringLiteral("customRange.highest"), QStringLiteral("Highest note"));
    // The rows start one note higher here, so row 3 means kCustomLowestNote + 3 in the first list
    // and kCustomLowestNote + 4 in this one; the pick handlers and show must use the same offsets.
    m_highest->setOptions(noteNames(kCustomLowestNote + 1, kCustomHighestNote));
    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    fields->addWidget(m_lowest, 1);
    fields->addWidget(m_highest, 1);
    column->addSpacing(4);
    column->addLayout(fields);
    // The rule gets the edited note with the other one unchanged, and its whole result is shown,
    // so any change it makes to the other note reaches that list too.
    connect(m_lowest, &DropDownField::picked, this,
        [this](int index) { show(customLowestChanged(kCustomLowestNote + index, m_range.high)); });
    connect(m_highest, &DropDownField::picked, this,
        [this](int index) { show(customHighestChanged(m_range.low, kCustomLowestNote + 1 + index)); });

    auto* use = new Button(QStringLiteral("Use this range"));
    use->setObjectName(QStringLiteral("customRange.use"));
    use->setIconName(QStringLiteral("check"));
    use->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(use, &QAbstractButton::clicked, this, [this] { closeRouteOf(this, true); });
    column->addSpacing(8);
    column->addWidget(use);
    // Runs before anyone can connect to rangeChanged, so the first announcement reaches no
    // listener and pickCustomRangeSheet has to seed its copy with start.
    show(start);
}

void CustomRangeSheet::show(RootSpan range)
{
    // Stored before the signal, so a slot that calls range() already sees the new pair.
    m_range = range;
    emit rangeChanged(range);
    m_lowest->setCurrentIndex(range.low - kCustomLowestNote);
    m_highest->setCurrentIndex(range.high - kCustomLowestNote - 1);
}

QCoro::Task<std::optional<RootSpan>> pickCustomRangeSheet(QWidget* context, RootSpan start)
{
    auto* sheet = new CustomRangeSheet(start);
    // The content may be gone by the time the result arrives, so its pair is kept aside.
    auto chosen = std::make_shared<RootSpan>(start);
    QObject::connect(sheet, &CustomRangeSheet::rangeChanged, sheet, [chosen](RootSpan range) { *chosen = range; });
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.name = QStringLiteral("customRangeSheet");
    QCoro::Task<QVariant> shown = showBottomSheet(context, sheet, options);
    const QVariant result = co_await std::move(shown);
    // A dismissed sheet gives no true result, so edits made before it are discarded.
    if (result.isValid() && result.toBool())
        co_return *chosen;
    co_return std::nullopt;
}
