/*
 * Builds the body of a bottom sheet in which a gig's preparation tasks are ticked off, removed and
 * added. The constructor lays out two parts: a list that refresh() tears down and rebuilds
 * whenever the controller reports a change, and an input row made once, so half-typed text
 * outlives a rebuild. Clicks hand a write to the controller through runWrite, and its changed
 * signal brings the new state back to the screen. showChecklistSheet() puts the widget in a sheet
 * and waits for that sheet to end.
 */
#include "features/setlist/screens/checklist_sheet.h"

#include "features/setlist/screens/gig_actions.h"
#include "features/setlist/screens/gig_look.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/chip.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

const QStringList& ChecklistSheet::packingSuggestions()
{
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // reference. The order here is the order of the chips.
    static const QStringList suggestions{QStringLiteral("Guitar"), QStringLiteral("Capo"), QStringLiteral("Tuner"),
        QStringLiteral("Cables"), QStringLiteral("Spare strings"), QStringLiteral("Pedalboard"), QStringLiteral("Set printed"),
        QStringLiteral("Water"), QStringLiteral("Chargers")};
    return suggestions;
}

// The gig must not be null, since current() reads its id. The controller is held by reference and
// has to outlive the sheet.
ChecklistSheet::ChecklistSheet(SetlistController& controller, std::shared_ptr<Setlist> gig, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_gig(std::move(gig))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(8);
    m_list = new QVBoxLayout;
    m_list->setSpacing(4);
    column->addLayout(m_list);
    auto* inputRow = new QHBoxLayout;
    m_input = new TextField(QStringLiteral("checklist.input"));
    m_input->setHint(QStringLiteral("Add your own…"));
    m_input->setIconName(QStringLiteral("playlist_add"));
    connect(m_input->edit(), &QLineEdit::returnPressed, this, [this]() { add(m_input->text()); });
    inputRow->addWidget(m_input, 1);
    auto* addButton = new IconButton(QStringLiteral("check"), QStringLiteral("Add"));
    addButton->setObjectName(QStringLiteral("checklist.add"));
    connect(addButton, &QAbstractButton::clicked, this, [this]() { add(m_input->text()); });
    inputRow->addWidget(addButton);
    column->addLayout(inputRow);
    connect(&m_controller, &SetlistController::changed, this, &ChecklistSheet::refresh);
    // m_list has to exist by now. Without this first call the list would stay blank until the
    // controller's next change.
    refresh();
}

std::shared_ptr<Setlist> ChecklistSheet::current() const
{
    // Looked up by id at each use, because the controller may by then hold another object for this
    // gig than the one the sheet was opened with. If it holds none, the opening one serves.
    if (auto held = m_controller.setlistById(m_gig->id))
        return held;
    return m_gig;
}

void ChecklistSheet::add(const QString& label)
{
    // The write is not waited for, so the field is emptied as soon as the write has been started.
    runWrite(this, m_controller.addChecklistTask(current(), label));
    m_input->setText(QString());
}

void ChecklistSheet::refresh()
{
    while (QLayoutItem* item = m_list->takeAt(0)) {
        // The title row is a nested layout, not a widget. Its labels belong to the sheet, so
        // deleting the layout alone would leave them on screen; they are deleted one by one first.
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        delete item->widget();
        delete item;
    }
    const std::shared_ptr<Setlist> gig = current();
    auto* titleRow = new QHBoxLayout;
    auto* title = new TextLabel(QStringLiteral("Prep checklist"), &TypeScale::titleLarge);
    title->setWeight(800);
    titleRow->addWidget(title, 1);
    int done = 0;
    for (const ChecklistTask& t : gig->checklist)
        done += t.done ? 1 : 0;
    // With 3 of 9 tasks done this reads "3 / 9 packed". An empty list gets no counter, as 0 of 0
    // would otherwise count as complete and turn green.
    if (!gig->checklist.isEmpty()) {
        auto* progress = new TextLabel(QStringLiteral("%1 / %2 packed").arg(done).arg(gig->checklist.size()), &TypeScale::labelLarge);
        progress->setObjectName(QStringLiteral("checklist.progress"));
        progress->setColour(done == gig->checklist.size() ? completedGreen() : uiColours().onSurfaceVariant);
        titleRow->addWidget(progress);
    }
    m_list->addLayout(titleRow);

    QSet<QString> present;
    for (int i = 0; i < gig->checklist.size(); ++i) {
        const ChecklistTask& task = gig->checklist[i];
        // Lower case on both sides, so a typed "capo" also hides the "Capo" suggestion.
        present.insert(task.label.toLower());
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("checklist.task.%1").arg(i));
        box->setChecked(task.done);
        // Uses clicked, which setChecked() does not emit, so only the user's own click writes. The
        // captured index is a position in the list as drawn now; the rebuild on each change gives
        // the rows fresh ones.
        connect(box, &QCheckBox::clicked, this, [this, i]() { runWrite(this, m_controller.toggleChecklistTask(current(), i)); });
        line->addWidget(box);
        auto* label = new TextLabel(task.label, &TypeScale::bodyLarge, task.done ? &ColorScheme::onSurfaceVariant : &ColorScheme::onSurface);
        label->setObjectName(QStringLiteral("checklist.task.%1.label").arg(i));
        QFont font = label->font();
        font.setStrikeOut(task.done);
        label->setFont(font);
        line->addWidget(label, 1);
        auto* remove = new IconButton(QStringLiteral("close"), QStringLiteral("Remove"));
        remove->setObjectName(QStringLiteral("checklist.task.%1.remove").arg(i));
        remove->setColourRole(&ColorScheme::onSurfaceVariant);
        connect(remove, &QAbstractButton::clicked, this, [this, i]() { runWrite(this, m_controller.removeChecklistTask(current(), i)); });
        line->addWidget(remove);
        m_list->addWidget(row);
    }
    auto* chips = new QWidget;
    auto* chipRow = new WrapLayout(6, chips);
    int offered = 0;
    for (const QString& suggestion : packingSuggestions()) {
        if (present.contains(suggestion.toLower()))
            continue;
        auto* chip = new Chip(suggestion);
        chip->setIconName(QStringLiteral("add"));
        chip->setObjectName(QStringLiteral("checklist.suggestion.") + suggestion);
        connect(chip, &QAbstractButton::clicked, this, [this, suggestion]() {
            runWrite(this, m_controller.addChecklistTask(current(), suggestion));
        });
        chipRow->addWidget(chip);
        ++offered;
    }
    // The chip container has no parent until it enters the list, so when all suggestions are taken
    // it must be deleted here.
    if (offered > 0)
        m_list->addWidget(chips);
    else
        delete chips;
}

QCoro::Task<> showChecklistSheet(QWidget* context, SetlistController& controller, std::shared_ptr<Setlist> gig)
{
    auto* sheet = new ChecklistSheet(controller, std::move(gig));
    sheet->setObjectName(QStringLiteral("checklist"));
    QCoro::Task<QVariant> shown = showBottomSheet(context, sheet,
        BottomSheetOptions{.showDragHandle = true, .fullHeight = true, .name = QStringLiteral("checklist")});
    // The sheet's answer is dropped: each change was already handed to the controller when it was
    // made.
    co_await std::move(shown);
}
