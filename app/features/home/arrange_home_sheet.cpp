/*
 * Lets the user reorder and hide the sections of Home. The sheet works on its own copy of the
 * arrangement: a switch or a drag edits that copy, marks it changed and writes it to the
 * preferences. showArrangeHomeSheet loads the stored arrangement, shows the sheet, waits for it to
 * close and tells its caller whether anything changed. A tap on a card look closes the sheet with
 * that look's id, which is then passed to the caller's callback.
 */
#include "features/home/arrange_home_sheet.h"

#include "kit/furniture/section_label.h"
#include "core/preferences.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/switch.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, uiColours().outlineVariant);
    line->setPalette(pal);
    return line;
}

// Looks in the catalogue first, then among the pinned sections, and returns null for an id in
// neither. The pointer leads into the table itself, so nothing is copied and the caller doesn't
// own it.
const HomeSection* sectionNamed(const QString& id)
{
    for (const QList<HomeSection>* table : {&homeSectionCatalogue(), &pinnedHomeSections()}) {
        for (const HomeSection& s : *table) {
            if (s.id == id)
                return &s;
        }
    }
    return nullptr;
}

} // namespace

ArrangeHomeSheet::ArrangeHomeSheet(Preferences& preferences, HomeSections sections, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_working(std::move(sections))
{
    setObjectName(QStringLiteral("arrangeSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(0);
    auto* title = new TextLabel(QStringLiteral("Arrange Home"), &TypeScale::titleLarge, &ColorScheme::onSurface);
    title->setObjectName(QStringLiteral("arrangeSheet.title"));
    title->setWeight(800);
    column->addWidget(title);
    auto* hint = new TextLabel(QStringLiteral("Drag to reorder, switch off what you don't use."), &TypeScale::bodyMedium,
        &ColorScheme::onSurfaceVariant);
    column->addWidget(hint);
    column->addSpacing(12);

    for (const HomeSection& pinned : pinnedHomeSections()) {
        auto* row = new SwitchRow(pinned.title, QStringLiteral("Pinned to the top of Home"));
        row->setObjectName(QStringLiteral("arrangeSheet.row.") + pinned.id);
        row->switchButton()->setObjectName(QStringLiteral("arrangeSheet.switch.") + pinned.id);
        row->setIconName(pinned.icon);
        // The arrangement stores only what is off, so a section missing from the hidden list is
        // on. The state is set before toggled is connected, so filling in the row can't reach
        // switched() and count as a change by the user.
        row->setChecked(!m_working.hidden.contains(pinned.id));
        const QString id = pinned.id;
        connect(row, &SwitchRow::toggled, this, [this, id](bool on) { switched(id, on); });
        column->addWidget(row);
    }
    column->addSpacing(6);
    column->addWidget(divider());
    column->addSpacing(6);

    m_list = new ReorderableList;
    m_list->setObjectName(QStringLiteral("arrangeSheet.list"));
    for (const QString& id : std::as_const(m_working.order)) {
        if (const HomeSection* section = sectionNamed(id)) {
            QWidget* row = sectionRow(*section);
            // The handle is found by the object name that sectionRow gives it. The two names must
            // stay the same, or the list would be handed a null handle.
            m_list->addRow(row, row->findChild<QWidget*>(QStringLiteral("arrangeSheet.handle.") + id));
        }
    }
    connect(m_list, &ReorderableList::reordered, this, &ArrangeHomeSheet::moved);
    column->addWidget(m_list);

    column->addSpacing(6);
    column->addWidget(divider());
    column->addSpacing(10);
    auto* heading = new TextLabel(QStringLiteral("SPACE CARD LOOKS"), &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant);
    heading->setWeight(800);
    heading->setLetterSpacing(1.2);
    column->addWidget(heading);
    for (const SpaceCardLook& look : spaceCardLooks()) {
        auto* tile = new ListTile(QStringLiteral("palette"), look.label + QStringLiteral(" card — colour, icon or photo"));
        tile->setObjectName(QStringLiteral("arrangeSheet.look.") + look.spaceId);
        tile->setClickable(true);
        const QString id = look.spaceId;
        // The id becomes the sheet's result, which showArrangeHomeSheet reads once the sheet has
        // closed.
        connect(tile, &ListTile::clicked, this, [this, id]() { closeRouteOf(this, id); });
        column->addWidget(tile);
    }
}

// Puts a drag handle beside a switch row, for the reorderable sections only; pinned sections get a
// bare switch row in the constructor. The row is made without a parent and goes to the list
// through addRow.
QWidget* ArrangeHomeSheet::sectionRow(const HomeSection& section)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("arrangeSheet.section.") + section.id);
    row->setAutoFillBackground(false);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto* handle = new IconLabel(QStringLiteral("drag_indicator"), 22, &ColorScheme::onSurfaceVariant);
    handle->setObjectName(QStringLiteral("arrangeSheet.handle.") + section.id);
    handle->setCursor(Qt::SizeVerCursor);
    handle->setFixedSize(32, 48);
    line->addWidget(handle, 0, Qt::AlignVCenter);
    auto* switchRow = new SwitchRow(section.title);
    switchRow->setObjectName(QStringLiteral("arrangeSheet.row.") + section.id);
    switchRow->switchButton()->setObjectName(QStringLiteral("arrangeSheet.switch.") + section.id);
    switchRow->setIconName(section.icon);
    switchRow->setChecked(!m_working.hidden.contains(section.id));
    const QString id = section.id;
    connect(switchRow, &SwitchRow::toggled, this, [this, id](bool on) { switched(id, on); });
    line->addWidget(switchRow, 1);
    return row;
}

// The target index counts positions after the row has been taken out. With A, B, C, D, a move from
// 0 to 2 first leaves B, C, D and then gives B, C, A, D. The clamp uses the shortened list's size,
// so a larger target appends at the end. An invalid source index must be turned away first,
// because takeAt requires one in range.
void ArrangeHomeSheet::moved(int from, int to)
{
    if (from == to || from < 0 || from >= m_working.order.size())
        return;
    const QString id = m_working.order.takeAt(from);
    m_working.order.insert(std::clamp<qsizetype>(to, 0, m_working.order.size()), id);
    m_changed = true;
    save();
}

// Keeps an id in the hidden list at most once, however often it is switched off.
void ArrangeHomeSheet::switched(const QString& id, bool on)
{
    if (on)
        m_working.hidden.removeAll(id);
    else if (!m_working.hidden.contains(id))
        m_working.hidden << id;
    m_changed = true;
    save();
}

// Writes both lists whichever of them changed, so moved() and switched() can share it.
void ArrangeHomeSheet::save()
{
    emit arrangementChanged();
    m_preferences.setStringList(kHomeOrderKey, m_working.order);
    m_preferences.setStringList(kHomeHiddenKey, m_working.hidden);
}

QCoro::Task<bool> showArrangeHomeSheet(QWidget* context, Preferences& preferences, PickCardLook onPickCardLook)
{
    // The caller may be destroyed while the sections load, so it is held weakly and checked before
    // the sheet is built on it.
    QPointer<QWidget> caller(context);
    const HomeSections sections = co_await loadHomeSections(preferences);
    if (!isStillShown(caller))
        co_return false;
    auto* content = new ArrangeHomeSheet(preferences, sections);
    // The flag is shared with the signal's lambda because the sheet's content may already be gone
    // when its route returns, so changed() can't be asked then.
    auto changed = std::make_shared<bool>(false);
    QObject::connect(content, &ArrangeHomeSheet::arrangementChanged, content, [changed]() { *changed = true; });
    // Made outside the co_await (see HomeScreen::arrange).
    QCoro::Task<QVariant> shown = showBottomSheet(caller, content,
        {.showDragHandle = true, .fullHeight = true, .name = QStringLiteral("arrangeHome")});
    const QVariant result = co_await std::move(shown);
    // Only a string result can name a look. Any other result skips the callback, and the return
    // value still reports moves and switches made before the sheet closed.
    if (result.typeId() == QMetaType::QString) {
        for (const SpaceCardLook& look : spaceCardLooks()) {
            if (look.spaceId == result.toString() && onPickCardLook)
                onPickCardLook(look.spaceId, look.label);
        }
    }
    co_return *changed;
}
