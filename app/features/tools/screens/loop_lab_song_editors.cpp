/*
 * Builds the cards of the section strip and runs the sheets that change the section list in the
 * shared LoopLabState. A sheet function shows its content, waits for it to close, and then checks
 * that the page is still shown before it touches the state, as the page can go away during the
 * wait. The chord sheet writes each change through at once, while the section sheet works on a
 * copy and writes it back on closing. Changes end in edit.saveAndTweak(), and selection goes
 * through selectSection so that chordsText follows the selected section. Deleting takes effect
 * immediately, and undo puts the removed section back.
 */
#include "features/tools/screens/loop_lab_song_editors.h"

#include "core/async.h"
#include "features/lyrics/ui/chord_picker.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Paints itself entirely, from copies of the section and layer switches taken when it was built. A
// later change to the state does not reach an existing card; a new one has to be made.
class SectionCard final : public QAbstractButton
{
public:
    SectionCard(const LoopSection& section, int bars, bool selected, std::array<bool, 3> on,
        std::function<void()> onLongPress)
        : m_section(section), m_bars(bars), m_selected(selected), m_on(on), m_onLongPress(std::move(onLongPress))
    {
        setFixedSize(128, 64);
        setCursor(Qt::PointingHandCursor);
        // Uses the member because the constructor argument has already been moved from. The helper
        // has the card as its parent and goes with it.
        new PressAndHold(this, m_onLongPress);
        // Colours are read at paint time, so a repaint is enough to follow a theme change.
        connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    // Calls the callback without testing it, so a card must be given one that is set; an empty
    // std::function would throw.
    void contextMenuEvent(QContextMenuEvent*) override { m_onLongPress(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = uiColours();
        // Inset by half of the 1.5 pixel pen, so that the outline is not cut off at the card's
        // edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        // An unselected card keeps the same pen width and only makes it transparent, which leaves
        // the box the same size in both states.
        p.setPen(QPen(m_selected ? c.primary : QColor(Qt::transparent), 1.5));
        p.setBrush(m_selected ? withOpacity(c.primaryContainer, 0.55) : c.surfaceContainerHighest);
        p.drawRoundedRect(box, 12, 12);
        QFont name = font();
        name.setPixelSize(13);
        name.setWeight(QFont::Bold);
        p.setFont(name);
        p.setPen(c.onSurface);
        // Leaves 12 pixels on each side, so the name has 128 - 24 = 104 pixels before it is cut
        // with an ellipsis.
        const QRect text = rect().adjusted(12, 10, -12, 0);
        p.drawText(QRect(text.left(), text.top(), text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(name).elidedText(m_section.name, Qt::ElideRight, text.width()));
        QFont small = font();
        small.setPixelSize(10);
        p.setFont(small);
        p.setPen(c.onSurfaceVariant);
        const QString bars = m_bars > 0 ? QStringLiteral("%1 bars").arg(m_bars) : QStringLiteral("no chords");
        const QRect second(text.left(), text.top() + 24, text.width(), 18);
        p.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, bars);
        QFont letters = font();
        letters.setPixelSize(10);
        letters.setWeight(QFont::ExtraBold);
        p.setFont(letters);
        // The letters follow the bars text directly, so their start is measured with the font that
        // text was drawn in, plus a gap of 8.
        int x = second.left() + QFontMetrics(small).horizontalAdvance(bars) + 8;
        // A letter is lit only if the section has the layer and the layer is also on for the whole
        // loop. With drums set in the section but off globally, D is drawn faint.
        const bool flags[3] = {m_section.drums && m_on[0], m_section.bass && m_on[1], m_section.pad && m_on[2]};
        const char* names[3] = {"D", "B", "K"};
        for (int i = 0; i < 3; ++i) {
            p.setPen(flags[i] ? (m_selected ? c.primary : c.onSurfaceVariant) : withOpacity(c.onSurfaceVariant, 0.3));
            p.drawText(QRect(x, second.top(), 12, second.height()), Qt::AlignCenter, QString::fromLatin1(names[i]));
            x += 12;
        }
    }

private:
    LoopSection m_section;
    int m_bars;
    bool m_selected;
    // The loop-wide switches in the order drums, bass, pad; paintEvent pairs them with the letters
    // by position.
    std::array<bool, 3> m_on;
    std::function<void()> m_onLongPress;
};

// Draws only an empty outlined box. The plus sign is a child widget that makeAddSectionCard puts
// in.
class AddCard final : public QAbstractButton
{
public:
    AddCard()
    {
        setFixedSize(56, 64);
        setCursor(Qt::PointingHandCursor);
        connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(uiColours().outlineVariant, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The caller gets the layout through the reference and fills it; the returned widget owns it.
QWidget* sheetColumn(QVBoxLayout*& layout)
{
    auto* content = new QWidget;
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 8, 20, 20);
    layout->setSpacing(12);
    return content;
}

TextLabel* sheetTitle(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::titleLarge);
    label->setWeight(700);
    label->setObjectName(QStringLiteral("loopLab.sheet.title"));
    label->setWordWrap(true);
    return label;
}

// takeAt hands over the item, so it is deleted here. The widget is deleted later instead, because
// this runs from the click handlers of chips it removes, and the handler that called the refill
// still reads its captures afterwards to commit. It handles widgets placed directly in the layout,
// not nested layouts.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace

// The order matters beyond display: editLoopSection uses a chip's position as an index into this
// list.
const QStringList& loopSectionNames()
{
    static const QStringList names{QStringLiteral("Intro"), QStringLiteral("Verse"), QStringLiteral("Pre-chorus"),
        QStringLiteral("Chorus"), QStringLiteral("Bridge"), QStringLiteral("Solo"), QStringLiteral("Outro"),
        QStringLiteral("Loop")};
    return names;
}

// Unlike parseChords, it neither checks the pieces nor splits at commas: "Am, F G" gives "Am,",
// "F" and "G". Text that is not a playable chord therefore stays visible as a chip and survives
// being joined again.
QStringList chordPieces(const QString& chords)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return chords.split(blanks, Qt::SkipEmptyParts);
}

QWidget* makeSectionCard(int index, const LoopSection& section, int bars, bool selected, bool drumsOn, bool bassOn,
    bool padOn, std::function<void()> onTap, std::function<void()> onLongPress)
{
    // The three flags must be passed as drums, bass, pad, the order the card's letters use.
    auto* card = new SectionCard(section, bars, selected, {drumsOn, bassOn, padOn}, std::move(onLongPress));
    card->setObjectName(QStringLiteral("loopLab.section.%1").arg(index));
    // The tooltip carries the full name, which the card itself may cut short.
    card->setToolTip(section.name);
    QObject::connect(card, &QAbstractButton::clicked, card, [onTap] { onTap(); });
    return card;
}

QWidget* makeAddSectionCard(std::function<void()> onTap)
{
    auto* card = new AddCard;
    card->setObjectName(QStringLiteral("loopLab.addSection"));
    auto* layout = new QVBoxLayout(card);
    auto* plus = new IconLabel(QStringLiteral("add"), 22, &ColorScheme::primary);
    // Lets clicks on the plus sign reach the card below it.
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(plus, 0, Qt::AlignCenter);
    QObject::connect(card, &QAbstractButton::clicked, card, [onTap] { onTap(); });
    return card;
}

QCoro::Task<> editChordsByPicker(LoopLabEditing edit)
{
    QPointer<QWidget> page = edit.page;
    LoopLabState& s = *edit.state;
    // The section is fixed when the sheet opens; later writes go to this position even if the
    // selection has moved on.
    const int sectionIndex = s.sectionIndex();
    // The working list shared by the handlers below. Positions of chips on the sheet are positions
    // in this list.
    auto list = std::make_shared<QStringList>(chordPieces(s.section().chords));
    const QString songKey = keyName(s.key);

    QVBoxLayout* column = nullptr;
    QWidget* content = sheetColumn(column);
    column->addWidget(sheetTitle(QStringLiteral("Chords · ") + s.section().name));
    auto* hintText = new TextLabel(QStringLiteral("Tap a chord to change it (you can hear it in the picker), then play "
                                                  "the loop to judge it in place."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    hintText->setWordWrap(true);
    column->addWidget(hintText);
    auto* chips = new QWidget;
    auto* wrap = new WrapLayout(8, chips);
    column->addWidget(chips);
    auto* restart = new Button(QStringLiteral("Play the loop from the start"), ButtonKind::tonal);
    restart->setIconName(QStringLiteral("replay"));
    restart->setObjectName(QStringLiteral("chordSheet.restart"));
    restart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(restart);
    QObject::connect(restart, &QAbstractButton::clicked, restart, [edit] { fireAndForget(edit.restartLoop()); });

    // Writes the whole list back as text joined by single blanks, so the original spacing is not
    // kept.
    const auto commit = [edit, list, sectionIndex, page] {
        if (!isStillShown(page))
            return;
        LoopLabState& st = *edit.state;
        const QString text = list->join(QLatin1Char(' '));
        // The section list may have become shorter since the sheet opened, so the remembered
        // position is tested each time.
        if (sectionIndex < st.sections.size())
            st.sections[sectionIndex].chords = text;
        // chordsText mirrors the selected section only; it must be left alone if another section
        // is selected by now.
        if (st.sectionIndex() == sectionIndex)
            st.chordsText = text;
        edit.saveAndTweak();
    };
    // Pick and fill call each other, so pick captures this pointer while the function behind it is
    // still empty. It is assigned below, before the first chip can be clicked.
    auto fill = std::make_shared<std::function<void()>>();
    // Replaces the chord at the given position, or appends one when there is no position. It waits
    // for the picker, then updates the list, rebuilds the chips and commits, in that order.
    const auto pick = [chips, list, songKey, commit, fill](std::optional<int> at) -> QCoro::Task<> {
        // Watches the chip area during the wait. If the sheet is gone when the picker answers, the
        // coroutine ends before it uses its captures again.
        QPointer<QWidget> sheet = chips;
        ChordPickerOptions options;
        options.initial = at ? std::optional(list->value(*at)) : std::nullopt;
        options.songKey = songKey;
        QCoro::Task<std::optional<QString>> picking = pickChord(chips, *list, options);
        const std::optional<QString> chord = co_await std::move(picking);
        if (!chord || !sheet)
            co_return;
        // The position is tested again because the list can change during the wait. If it held 4
        // chords and now holds 3, position 3 no longer exists and the chord is appended.
        if (at && *at < list->size())
            (*list)[*at] = *chord;
        else
            list->append(*chord);
        (*fill)();
        commit();
    };
    *fill = [wrap, list, commit, pick, fill] {
        // Everything is rebuilt after each change, so the positions captured by the new chips
        // match the list again.
        clearLayout(wrap);
        for (int i = 0; i < list->size(); ++i) {
            auto* chipRow = new QWidget;
            auto* row = new QHBoxLayout(chipRow);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto* chip = new Chip(list->at(i));
            chip->setObjectName(QStringLiteral("chordSheet.chord.%1").arg(i));
            QObject::connect(chip, &QAbstractButton::clicked, chip, [pick, i] { fireAndForget(pick(i)); });
            row->addWidget(chip);
            // The last chord gets no delete chip, so deleting cannot empty the section. A section
            // that starts without chords shows only the Add chip.
            if (list->size() > 1) {
                auto* remove = new Chip(QString());
                remove->setIconName(QStringLiteral("close"));
                remove->setObjectName(QStringLiteral("chordSheet.chord.%1.delete").arg(i));
                QObject::connect(remove, &QAbstractButton::clicked, remove, [list, i, fill, commit] {
                    // A replaced chip lives on until its deferred deletion, so its position is
                    // checked against the current list before it is used.
                    if (i < list->size() && list->size() > 1)
                        list->removeAt(i);
                    (*fill)();
                    commit();
                });
                row->addWidget(remove);
            }
            wrap->addWidget(chipRow);
        }
        auto* add = new Chip(QStringLiteral("Add"));
        add->setIconName(QStringLiteral("add"));
        add->setObjectName(QStringLiteral("chordSheet.add"));
        QObject::connect(add, &QAbstractButton::clicked, add, [pick] { fireAndForget(pick(std::nullopt)); });
        wrap->addWidget(add);
    };
    (*fill)();

    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    options.name = QStringLiteral("loopLab.chordSheet");
    QCoro::Task<QVariant> showing = showBottomSheet(edit.page, content, options);
    co_await std::move(showing);
    *fill = nullptr; // the fill refers to itself; let it go with the sheet
    // Commits only call saveAndTweak; the rebuild comes once, after the sheet has closed, and is
    // skipped if the page has gone by then.
    if (isStillShown(page))
        edit.rebuild();
}

// The new section starts with the chords of the selected one, goes to the end of the list and
// becomes the selected section.
QCoro::Task<> addLoopSection(LoopLabEditing edit)
{
    QPointer<QWidget> page = edit.page;
    QVBoxLayout* column = nullptr;
    QWidget* content = sheetColumn(column);
    column->addWidget(sheetTitle(QStringLiteral("Add a section")));
    auto* chips = new QWidget;
    auto* wrap = new WrapLayout(8, chips);
    for (const QString& name : loopSectionNames()) {
        auto* chip = new Chip(name);
        chip->setObjectName(QStringLiteral("addSection.") + name);
        QObject::connect(chip, &QAbstractButton::clicked, chip, [chip, name] { closeRouteOf(chip, name); });
        wrap->addWidget(chip);
    }
    column->addWidget(chips);
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.name = QStringLiteral("loopLab.addSectionSheet");
    QCoro::Task<QVariant> showing = showBottomSheet(edit.page, content, options);
    const QString name = (co_await std::move(showing)).toString();
    // A dismissed sheet answers with an invalid QVariant, whose text is empty, so nothing is
    // added.
    if (name.isEmpty() || !isStillShown(page))
        co_return;
    LoopLabState& s = *edit.state;
    s.sections.append(LoopSection{name, s.section().chords});
    // Appending to 3 sections gives the new one position 3, the new size minus 1. Selecting it
    // also loads its chords into chordsText.
    s.selectSection(int(s.sections.size()) - 1);
    edit.saveAndTweak();
}

QCoro::Task<> editLoopSection(LoopLabEditing edit, int index)
{
    QPointer<QWidget> page = edit.page;
    LoopLabState& s = *edit.state;
    if (index < 0 || index >= s.sections.size())
        co_return;
    // The sheet edits its own copy, written back at the section's place when it closes.
    auto section = std::make_shared<LoopSection>(s.sections[index]);
    // Used for the title and for enabling the buttons while the sheet is open. After the wait the
    // live size is tested instead.
    const int count = int(s.sections.size());
    QVBoxLayout* column = nullptr;
    QWidget* content = sheetColumn(column);
    column->addWidget(sheetTitle(QStringLiteral("Section %1 of %2").arg(index + 1).arg(count)));
    auto* names = new QWidget;
    auto* wrap = new WrapLayout(8, names);
    QList<Chip*> nameChips;
    for (const QString& name : loopSectionNames()) {
        auto* chip = new Chip(name);
        chip->setObjectName(QStringLiteral("sectionSheet.name.") + name);
        // A section whose name is not in the offered list shows no chip as selected, and keeps its
        // name unless one is tapped.
        chip->setSelected(section->name == name);
        nameChips.append(chip);
        wrap->addWidget(chip);
    }
    // Connected in a second loop because each handler copies the chip list. Connecting while the
    // list was being filled would give earlier chips an incomplete copy, and they could not
    // deselect the later ones.
    for (int i = 0; i < nameChips.size(); ++i)
        QObject::connect(nameChips[i], &QAbstractButton::clicked, nameChips[i], [i, nameChips, section] {
            section->name = loopSectionNames()[i];
            for (Chip* other : nameChips)
                other->setSelected(other == nameChips[i]);
        });
    column->addWidget(names);
    auto* plays = new QHBoxLayout;
    plays->addWidget(new TextLabel(QStringLiteral("Plays"), &TypeScale::labelLarge));
    QList<Segment> segments;
    for (int r = 1; r <= 4; ++r)
        segments.append(Segment{QStringLiteral("×%1").arg(r)});
    // Segment positions 0 to 3 stand for 1 to 4 repeats. A stored 7 is shown as ×4, but the copy
    // keeps 7 until a segment is picked.
    auto* repeats = new SegmentedControl(QStringLiteral("sectionSheet.repeats"), segments,
        std::clamp(section->repeats, 1, 4) - 1);
    QObject::connect(repeats, &SegmentedControl::picked, repeats, [section](int i) { section->repeats = i + 1; });
    plays->addWidget(repeats, 1);
    column->addLayout(plays);
    auto* layers = new QWidget;
    auto* layerWrap = new WrapLayout(8, layers);
    // The flag is a pointer to a member, so one lambda serves all three layers. The click handler
    // captures by value because it runs after this lambda's own variables are gone.
    const auto layerChip = [&](const QString& label, bool LoopSection::*flag) {
        auto* chip = new Chip(label);
        chip->setObjectName(QStringLiteral("sectionSheet.") + label);
        chip->setSelected((*section).*flag);
        QObject::connect(chip, &QAbstractButton::clicked, chip, [chip, section, flag] {
            (*section).*flag = !((*section).*flag);
            chip->setSelected((*section).*flag);
        });
        layerWrap->addWidget(chip);
    };
    layerChip(QStringLiteral("Drums"), &LoopSection::drums);
    layerChip(QStringLiteral("Bass"), &LoopSection::bass);
    layerChip(QStringLiteral("Keys"), &LoopSection::pad);
    column->addWidget(layers);
    auto* actions = new QHBoxLayout;
    // Makes a button that only closes the sheet with a word as its answer. The change itself
    // happens after the wait, where the same words are compared.
    const auto action = [&](const QString& name, const QString& icon, const QString& label, const QString& tip,
                            bool enabled, const QString& result) {
        auto* button = new Button(label, ButtonKind::outlined);
        button->setIconName(icon);
        button->setObjectName(QStringLiteral("sectionSheet.") + name);
        if (!tip.isEmpty())
            button->setToolTip(tip);
        button->setEnabled(enabled);
        QObject::connect(button, &QAbstractButton::clicked, button, [button, result] { closeRouteOf(button, result); });
        actions->addWidget(button);
        return button;
    };
    action(QStringLiteral("earlier"), QStringLiteral("chevron_left"), QString(), QStringLiteral("Move earlier"),
        index > 0, QStringLiteral("earlier"));
    action(QStringLiteral("later"), QStringLiteral("chevron_right"), QString(), QStringLiteral("Move later"),
        index < count - 1, QStringLiteral("later"));
    // Duplicating stops at 8 sections; the same limit is tested again when the answer is handled.
    action(QStringLiteral("duplicate"), QStringLiteral("content_copy"), QStringLiteral("Duplicate"), QString(),
        count < 8, QStringLiteral("duplicate"));
    actions->addStretch(1);
    // Disabled for a lone section, matching deleteLoopSection, which refuses to remove the last
    // one.
    Button* remove = action(QStringLiteral("delete"), QStringLiteral("delete"), QStringLiteral("Delete"), QString(),
        count > 1, QStringLiteral("delete"));
    remove->setColours(QColor(), uiColours().error);
    column->addLayout(actions);

    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    options.name = QStringLiteral("loopLab.sectionSheet");
    QCoro::Task<QVariant> showing = showBottomSheet(edit.page, content, options);
    const QString answer = (co_await std::move(showing)).toString();
    if (!isStillShown(page) || index >= s.sections.size())
        co_return;
    // Written back before the answer is looked at, so edits are kept on dismissal too, and a move,
    // duplicate or delete acts on the edited section.
    s.sections[index] = *section;
    if (s.sectionIndex() == index)
        s.chordsText = section->chords;
    if (answer == QLatin1String("earlier") && index > 0) {
        // Moving position 2 earlier puts it at 1, and the selection follows it there.
        s.sections.move(index, index - 1);
        s.selectSection(index - 1);
    } else if (answer == QLatin1String("later") && index < s.sections.size() - 1) {
        s.sections.move(index, index + 1);
        s.selectSection(index + 1);
    } else if (answer == QLatin1String("duplicate") && s.sections.size() < 8) {
        // The copy goes directly after its original and becomes selected.
        s.sections.insert(index + 1, *section);
        s.selectSection(index + 1);
    } else if (answer == QLatin1String("delete")) {
        // Returns at once because deleteLoopSection saves for itself; going on would save a second
        // time.
        deleteLoopSection(edit, index);
        co_return;
    }
    edit.saveAndTweak();
}

void deleteLoopSection(LoopLabEditing edit, int index)
{
    LoopLabState& s = *edit.state;
    if (s.sections.size() <= 1 || index < 0 || index >= s.sections.size())
        return;
    const LoopSection removed = s.sections.takeAt(index);
    // Must follow the removal, since selectSection limits the index to the current list. Removing
    // position 2 selects 1, and removing position 0 selects the section that moved into its place.
    s.selectSection(index == 0 ? 0 : index - 1);
    edit.saveAndTweak();
    QPointer<QWidget> page = edit.page;
    // The callback runs after this function has returned, so it captures copies of everything it
    // needs, including the removed section.
    showUndoSnackBar(edit.page, QStringLiteral("“") + removed.name + QStringLiteral("” removed"),
        [edit, page, removed, index] {
            if (!isStillShown(page))
                return;
            LoopLabState& st = *edit.state;
            // The list may have shrunk since. A section removed from position 5 goes back at 3 if
            // only 3 sections are left; a position equal to the size appends.
            const int at = std::clamp(index, 0, int(st.sections.size()));
            st.sections.insert(at, removed);
            st.selectSection(at);
            edit.saveAndTweak();
        });
}
