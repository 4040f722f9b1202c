/*
 * Tests the dialogs, bottom sheets, popup menus and prompts of the UI kit by driving them with
 * simulated mouse and key events in the fixture's window. A test opens an overlay over firstPage
 * and keeps the returned task. It then finds the overlay's parts by object name, acts on them, and
 * only afterwards awaits the task for the answer. The navigator's depth tells whether an overlay
 * is up: 1 with the first page alone, 2 with one overlay above it. An overlay that no action
 * closes has to be popped before its task is awaited, since nothing else would finish it.
 */
#include "ui_fixture.h"

#include "kit/ui/bottom_sheet.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_field_box.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_prompt.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <functional>

namespace {

// Markup that a rich text widget would draw as a bold x and an image, so a widget that shows it
// literally can be told from one that interprets it.
const QString markup = QStringLiteral("<b>x</b><img src=x>");

// Adds lookup by object name to the fixture. Its members are public because the case tables hold
// plain lambdas that get the fixture as a parameter.
class DialogsTest : public UiTest
{
public:
    // Searches all descendants of the window and gives nullptr when no widget has both the name
    // and the type T. Tests rely on that null to show that a part is absent, so check the result
    // before using it where the part may be missing.
    template<class T = QWidget>
    T* part(const QString& name) const
    {
        return window.findChild<T*>(name);
    }
    QLineEdit* promptField() const { return part<QLineEdit>(QStringLiteral("promptDialog.field")); }
};

TEST_F(DialogsTest, ThePromptShowsItsTexts)
{
    QCoro::Task<std::optional<QString>> answer = promptForText(firstPage, QStringLiteral("120"));
    // Object names paired with the texts they must show. The loop turns each name into a trace
    // message, so a failure says which label was wrong.
    const std::vector<std::pair<const char*, const char*>> texts{
        {"promptDialog.title", "Demo tempo"},
        {"promptDialog.label", "BPM"},
        {"promptDialog.note", "Drives the count-in, guide click and bar grid."},
    };
    for (const auto& [name, text] : texts) {
        auto* label = part<QLabel>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(text)) << name;
        EXPECT_TRUE(label->isVisible()) << name;
    }
    EXPECT_EQ(promptField()->placeholderText(), QStringLiteral("90"));
    EXPECT_EQ(promptField()->text(), QStringLiteral("120"));
    EXPECT_EQ(window.focusWidget(), promptField()) << "the field is focused at once";
    EXPECT_EQ(part<QAbstractButton>(QStringLiteral("promptDialog.cancel"))->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(part<QAbstractButton>(QStringLiteral("promptDialog.confirm"))->text(), QStringLiteral("Set"));
    // part() returns a plain QWidget here, and the cast yields nullptr if the box is of another
    // class, which the next assertion catches before glyph() is called.
    const auto* box = dynamic_cast<const TextFieldBox*>(part(QStringLiteral("promptDialog.box")));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->glyph().isEmpty()) << "the gauge before the text";
    // Cancelling finishes the task, so the test does not end with a prompt still waiting, and it
    // also shows that Cancel answers nullopt although the field holds 120.
    QTest::mouseClick(part<QAbstractButton>(QStringLiteral("promptDialog.cancel")), Qt::LeftButton);
    EXPECT_EQ(await(std::move(answer)), std::nullopt);
}

// One way of ending the prompt. An expected value of nullopt means the prompt was dismissed, while
// an engaged but empty string means that empty text was confirmed.
struct PromptCase {
    const char* name;
    QString typed; // replaces the field's text
    std::function<void(DialogsTest&)> finish;
    std::optional<QString> expected;
};

TEST_F(DialogsTest, ThePromptAnswersWhatWasTypedOrNothing)
{
    // Builds a finish step that clicks the named button. The button is looked up when the step
    // runs, not when the table is built, because no prompt exists yet at that point. Capturing the
    // bare pointer is fine as the names are string literals.
    auto click = [](const char* name) {
        return [name](DialogsTest& t) {
            QTest::mouseClick(t.window.findChild<QAbstractButton*>(QString::fromLatin1(name)), Qt::LeftButton);
        };
    };
    // The first four cases confirm and must return the text exactly, with neither trimming nor a
    // fallback to the initial 100. The last three dismiss the prompt, so the typed 96 must be
    // dropped.
    const std::vector<PromptCase> cases{
        {"Set", QStringLiteral("96"), click("promptDialog.confirm"), QStringLiteral("96")},
        {"Enter", QStringLiteral("96"), [](DialogsTest& t) { QTest::keyClick(t.promptField(), Qt::Key_Return); },
            QStringLiteral("96")},
        {"emptied field", QString(), click("promptDialog.confirm"), QString()},
        {"spaces kept", QStringLiteral(" 120 "), click("promptDialog.confirm"), QStringLiteral(" 120 ")},
        {"Cancel", QStringLiteral("96"), click("promptDialog.cancel"), std::nullopt},
        {"Escape", QStringLiteral("96"), [](DialogsTest& t) { QTest::keyClick(t.promptField(), Qt::Key_Escape); }, std::nullopt},
        {"click outside",
            QStringLiteral("96"),
            [](DialogsTest& t) { QTest::mouseClick(t.frameOf(QStringLiteral("promptDialog")), Qt::LeftButton, {}, QPoint(4, 4)); },
            std::nullopt},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<std::optional<QString>> answer = promptForText(firstPage, QStringLiteral("100"));
        ASSERT_NE(promptField(), nullptr);
        // The prompt opens holding 100, so the field is emptied first to make the typed text the
        // whole content. In the emptied field case nothing is typed after this.
        promptField()->clear();
        QTest::keyClicks(promptField(), c.typed);
        c.finish(*this);
        const std::optional<QString> got = await(std::move(answer));
        // Whether there is an answer is compared first, and the texts only when both sides have
        // one, so an empty optional is never dereferenced.
        EXPECT_EQ(got.has_value(), c.expected.has_value());
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected);
        }
        // The depth must be back at 1 before the next case opens its prompt, or the lookups by
        // name could find the parts of the previous one.
        settle();
        EXPECT_EQ(navigator->depth(), 1);
    }
}

// Covers the prompt with options: text is required, the length is limited to 10 and a widget of
// the caller's is added. With the three blanks typed first, the limit leaves room for seven more
// characters.
TEST_F(DialogsTest, AGeneralPromptWantsTextAndCountsItsLimit)
{
    // Created without a parent. Finding it through the window further down shows that the prompt
    // has placed it in its own widget tree.
    auto* extra = new QLabel(QStringLiteral("under the field"));
    extra->setObjectName(QStringLiteral("extra"));
    QCoro::Task<std::optional<QString>> answer = promptForText(firstPage,
        TextPromptOptions{.title = QStringLiteral("Stage cue"), .initial = QStringLiteral("Capo 2"),
            .requireText = true, .maxLength = 10, .extra = extra});
    auto* confirm = part<QAbstractButton>(QStringLiteral("promptDialog.confirm"));
    auto* counter = part<QLabel>(QStringLiteral("promptDialog.counter"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Save"));
    EXPECT_TRUE(part(QStringLiteral("extra"))->isVisible());
    // The initial text "Capo 2" has six characters, so the counter starts at 6 of 10 before
    // anything is typed.
    EXPECT_EQ(counter->text(), QStringLiteral("6/10"));

    promptField()->clear();
    // Three spaces are not empty but still count as no text. Enter is tried as well as the button,
    // because it is a second way to confirm and must obey the same rule; depth 2 shows the prompt
    // is still open.
    QTest::keyClicks(promptField(), QStringLiteral("   "));
    EXPECT_FALSE(confirm->isEnabled()) << "blank text cannot be saved";
    QTest::keyClick(promptField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(navigator->depth(), 2) << "nor does Enter answer it";

    // The three spaces are still in the field, so 3 + 7 characters reach the limit: "Big fin" gets
    // in and "ish now" is refused. The leading spaces are part of the answer, so requiring text
    // does not trim it.
    QTest::keyClicks(promptField(), QStringLiteral("Big finish now"));
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(promptField()->text(), QStringLiteral("   Big fin")) << "the limit stops the typing";
    EXPECT_EQ(counter->text(), QStringLiteral("10/10"));
    QTest::keyClick(promptField(), Qt::Key_Return);
    EXPECT_EQ(await(std::move(answer)), std::optional<QString>(QStringLiteral("   Big fin")));
}

// The third argument of addAction() is the value the dialog answers with when that button is
// clicked: false for Keep and true for the filled button, which is the one clicked here.
TEST_F(DialogsTest, AnAlertDialogAnswersItsActionsResult)
{
    auto* dialog = new AlertDialog(QStringLiteral("packDialog"));
    dialog->setIconName(QStringLiteral("palette"));
    dialog->setTitle(QStringLiteral("Colours come with your theme"));
    dialog->setMessage(QStringLiteral("Switch back?"));
    dialog->addAction(QStringLiteral("Keep"), ButtonKind::text, false, QStringLiteral("packDialog.keep"));
    dialog->addAction(QStringLiteral("Use classic"), ButtonKind::filled, true, QStringLiteral("packDialog.useClassic"));
    QCoro::Task<QVariant> answer = showDialog(firstPage, dialog, true, QStringLiteral("packDialog"));
    EXPECT_EQ(part<QLabel>(QStringLiteral("packDialog.title"))->text(), QStringLiteral("Colours come with your theme"));
    QTest::mouseClick(part<QAbstractButton>(QStringLiteral("packDialog.useClassic")), Qt::LeftButton);
    EXPECT_EQ(await(std::move(answer)), QVariant(true));
}

// Both functions find their navigator from the widget they are given, and a lone widget has none.
// The call and the await are both inside EXPECT_THROW, so the error is caught whether it is thrown
// at once or kept in the task until its result is taken.
TEST_F(DialogsTest, DialogsAndSheetsNeedANavigator)
{
    QWidget lonely;
    EXPECT_THROW(await(showDialog(&lonely, new QWidget)), std::logic_error);
    EXPECT_THROW(await(showBottomSheet(&lonely, new QWidget)), std::logic_error);
}

// Sheet content with a choice button and a given height.
QWidget* sheetContent(int height, QAbstractButton** choice = nullptr)
{
    auto* content = new QWidget;
    // The minimum height steers the size of the sheet: 200 fits easily, while 3000 is more than
    // any window used here and forces the sheet to its height limit.
    content->setMinimumHeight(height);
    auto* layout = new QVBoxLayout(content);
    auto* button = new Button(QStringLiteral("Pick"), ButtonKind::filled);
    button->setObjectName(QStringLiteral("sheet.pick"));
    // A click closes the route that holds the button and makes 7 the sheet's answer. The button is
    // also the context object, so the connection ends with it.
    QObject::connect(button, &QAbstractButton::clicked, button, [button]() { closeRouteOf(button, 7); });
    layout->addWidget(button);
    if (choice)
        *choice = button;
    return content;
}

TEST_F(DialogsTest, ASheetAnswersAChoiceOrNothing)
{
    // The sheet sits at the bottom of its frame, so a point 4 pixels from the top left corner hits
    // the scrim beside or above it.
    auto scrimClick = [](DialogsTest& t) {
        QTest::mouseClick(t.frameOf(QStringLiteral("sheet")), Qt::LeftButton, {}, QPoint(4, 4));
    };
    // The closes flag tells whether the action alone should end the sheet. Where it is false, the
    // loop pops the sheet itself and expected is what that pop yields, an invalid QVariant.
    struct Case {
        const char* name;
        BottomSheetOptions options;
        std::function<void(DialogsTest&)> act;
        bool closes;
        QVariant expected;
    };
    // The two drags differ only in distance: 290 pixels down, which is more than the 200 pixel
    // content, closes the sheet, whereas 10 pixels must leave it open. A fixed sheet has to
    // withstand both the scrim click and Escape.
    const std::vector<Case> cases{
        {"a choice", {}, [](DialogsTest& t) { QTest::mouseClick(t.part(QStringLiteral("sheet.pick")), Qt::LeftButton); },
            true, 7},
        {"scrim click", {}, scrimClick, true, QVariant()},
        {"scrim click on a fixed sheet", {.dismissible = false}, scrimClick, false, QVariant()},
        {"Escape on a fixed sheet", {.dismissible = false},
            [](DialogsTest& t) { QTest::keyClick(t.part(QStringLiteral("sheet.pick")), Qt::Key_Escape); }, false, QVariant()},
        {"dragged down by its handle", {.showDragHandle = true},
            [](DialogsTest& t) {
                // Press, move and release are sent one by one because a plain click has no
                // distance. The positions are relative to the handle, and y = 300 lies far below
                // it.
                QWidget* handle = t.part(QStringLiteral("sheet.handle"));
                QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(100, 10));
                QTest::mouseMove(handle, QPoint(100, 300));
                QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(100, 300));
            },
            true, QVariant()},
        {"nudged by its handle", {.showDragHandle = true},
            [](DialogsTest& t) {
                QWidget* handle = t.part(QStringLiteral("sheet.handle"));
                QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(100, 10));
                QTest::mouseMove(handle, QPoint(100, 20));
                QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(100, 20));
            },
            false, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets newly built content, since the sheet of the previous case has been closed
        // along with the widget it showed.
        QCoro::Task<QVariant> answer = showBottomSheet(firstPage, sheetContent(200), c.options);
        c.act(*this);
        settle();
        // Depth 2 means the sheet has survived the action. It is then popped by hand, or the await
        // below would have nothing to finish it.
        EXPECT_EQ(navigator->depth(), c.closes ? 1 : 2);
        if (!c.closes)
            navigator->pop();
        const QVariant got = await(std::move(answer));
        EXPECT_EQ(got, c.expected);
        settle();
    }
}

// Checks size, position and corners in a 1000 by 800 window, from which the expected numbers
// follow. Three sheets are opened one after another, each popped and awaited before the next, so
// the name "sheet" always finds the current one.
TEST_F(DialogsTest, ASheetKeepsItsShape)
{
    window.resize(1000, 800);
    settle();
    QCoro::Task<QVariant> low = showBottomSheet(firstPage, sheetContent(200), {.showDragHandle = true});
    QWidget* sheet = part(QStringLiteral("sheet"));
    ASSERT_NE(sheet, nullptr);
    // The window is 1000 wide, so 640 shows that the sheet has a maximum width and does not
    // stretch across it.
    EXPECT_EQ(sheet->width(), 640);
    // QRect::bottom() is top + height - 1, so a sheet flush with the lower edge ends at the
    // navigator's height less one.
    EXPECT_EQ(sheet->geometry().bottom(), navigator->height() - 1);
    EXPECT_GE(sheet->height(), 200 + 36) << "content and handle";
    // The grab holds the sheet alone, so a pixel it leaves unpainted has alpha 0. That is expected
    // at the rounded top left corner, while the bottom corner must carry the surface colour. The
    // second sample is taken slightly inside the edge.
    const QImage picture = sheet->grab().toImage();
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "rounded top corner";
    EXPECT_EQ(QColor(picture.pixel(2, picture.height() - 2)), uiColours().surfaceContainerLow) << "square bottom corner";
    navigator->pop();
    await(std::move(low));

    QCoro::Task<QVariant> tall = showBottomSheet(firstPage, sheetContent(3000));
    // Content of 3000 is cut to nine sixteenths of the window: 800 * 9 / 16 = 450. The
    // multiplication comes first, as 9 / 16 alone would be 0 in integers. With fullHeight the same
    // content gets all 800.
    EXPECT_EQ(part(QStringLiteral("sheet"))->height(), 800 * 9 / 16);
    navigator->pop();
    await(std::move(tall));
    QCoro::Task<QVariant> full = showBottomSheet(firstPage, sheetContent(3000), {.fullHeight = true});
    EXPECT_EQ(part(QStringLiteral("sheet"))->height(), 800);
    navigator->pop();
    await(std::move(full));
}

// Opens three menus on one anchor and ends them by mouse, by keys and by a click outside. The
// first two answer the value of the chosen item, not its label, and the third answers nullopt.
TEST_F(DialogsTest, APopupMenuAnswersTheChosenValue)
{
    auto* anchor = new QWidget(firstPage);
    anchor->setGeometry(100, 80, 40, 40);
    anchor->show();
    // An item is given as value, label and icon name, then whether it is enabled. Delete is
    // disabled here, and its value also names its row, popupMenu.item.delete.
    const QList<PopupMenuItem> items{{QStringLiteral("rename"), QStringLiteral("Rename"), QStringLiteral("edit")},
        {QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("delete"), false}};

    QCoro::Task<std::optional<QString>> chosen = showPopupMenu(anchor, items);
    QWidget* menu = part(QStringLiteral("popupMenu"));
    ASSERT_NE(menu, nullptr);
    // The anchor starts at y = 80 and is 40 high, so its lower edge is at 120 and the menu may not
    // begin above that.
    EXPECT_GE(menu->mapTo(&window, QPoint(0, 0)).y(), 120) << "under its anchor";
    // The disabled row is clicked first, while the menu must stay open for it. The same menu then
    // takes the click on Rename, which shows that it still works.
    QTest::mouseClick(part(QStringLiteral("popupMenu.item.delete")), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 2) << "a disabled item is not chosen";
    QTest::mouseClick(part(QStringLiteral("popupMenu.item.rename")), Qt::LeftButton);
    EXPECT_EQ(await(std::move(chosen)), QStringLiteral("rename"));

    // The disabled item sits between two enabled ones, so a single Down from a has to land on c.
    const QList<PopupMenuItem> three{{QStringLiteral("a"), QStringLiteral("A"), {}},
        {QStringLiteral("b"), QStringLiteral("B"), {}, false}, {QStringLiteral("c"), QStringLiteral("C"), {}}};
    QCoro::Task<std::optional<QString>> byKeys = showPopupMenu(anchor, three);
    EXPECT_EQ(window.focusWidget(), part(QStringLiteral("popupMenu.item.a")));
    QTest::keyClick(part(QStringLiteral("popupMenu.item.a")), Qt::Key_Down);
    EXPECT_EQ(window.focusWidget(), part(QStringLiteral("popupMenu.item.c"))) << "the disabled row is skipped";
    QTest::keyClick(part(QStringLiteral("popupMenu.item.c")), Qt::Key_Return);
    EXPECT_EQ(await(std::move(byKeys)), QStringLiteral("c"));

    QCoro::Task<std::optional<QString>> dismissed = showPopupMenu(anchor, items);
    // The point is far from the anchor at 100, 80 and the small menu under it, so the click meets
    // only the frame around the menu.
    QTest::mouseClick(frameOf(QStringLiteral("popupMenu")), Qt::LeftButton, {}, QPoint(700, 500));
    EXPECT_EQ(await(std::move(dismissed)), std::nullopt);
}

TEST_F(DialogsTest, ACheckedMenuItemCarriesACheckMark)
{
    auto* anchor = new QWidget(firstPage);
    anchor->setGeometry(100, 80, 40, 40);
    anchor->show();
    // The fifth value marks an item as checked. Item a leaves it out, and must then have no check
    // widget at all rather than a hidden one.
    const QList<PopupMenuItem> items{{QStringLiteral("a"), QStringLiteral("A"), {}},
        {QStringLiteral("b"), QStringLiteral("B"), {}, true, true}};
    QCoro::Task<std::optional<QString>> chosen = showPopupMenu(anchor, items);
    QWidget* check = part(QStringLiteral("popupMenu.item.b.check"));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isVisible());
    // Both positions are mapped to the row, because the x of a nested widget is relative to its
    // own parent and the two could not be compared directly.
    EXPECT_GT(check->mapTo(part(QStringLiteral("popupMenu.item.b")), QPoint(0, 0)).x(),
              part(QStringLiteral("popupMenu.item.b.label"))->mapTo(part(QStringLiteral("popupMenu.item.b")), QPoint(0, 0)).x())
        << "after the label";
    EXPECT_EQ(part(QStringLiteral("popupMenu.item.a.check")), nullptr);
    // 48 is the height of a row with a single line; the checkmark must not make it taller.
    EXPECT_EQ(part(QStringLiteral("popupMenu.item.b"))->height(), 48);
    EXPECT_EQ(part(QStringLiteral("popupMenu.item.b.detail")), nullptr);
    QTest::mouseClick(part(QStringLiteral("popupMenu.item.b")), Qt::LeftButton);
    EXPECT_EQ(await(std::move(chosen)), QStringLiteral("b"));
}

// A row with a detail must grow to hold two lines, both starting at the same x. Row a has no
// detail and serves as the measure for a plain row.
TEST_F(DialogsTest, AMenuItemsDetailIsASecondLineUnderItsLabel)
{
    auto* anchor = new QWidget(firstPage);
    anchor->setGeometry(100, 80, 40, 40);
    anchor->show();
    PopupMenuItem two{QStringLiteral("b"), QStringLiteral("Edit"), QStringLiteral("grid_view")};
    // The tags are there on purpose: the detail has to keep them as characters, which the plain
    // text format and the unchanged text show.
    two.detail = QStringLiteral("<b>Re-renders</b> this loop’s layers");
    QCoro::Task<std::optional<QString>> chosen = showPopupMenu(anchor, {{QStringLiteral("a"), QStringLiteral("A"), {}}, two});
    auto* detail = part<QLabel>(QStringLiteral("popupMenu.item.b.detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->textFormat(), Qt::PlainText);
    EXPECT_EQ(detail->text(), two.detail);
    QWidget* row = part(QStringLiteral("popupMenu.item.b"));
    QWidget* label = part(QStringLiteral("popupMenu.item.b.label"));
    EXPECT_GE(detail->mapTo(row, QPoint()).y(), label->mapTo(row, QPoint()).y() + label->height()) << "under the label";
    EXPECT_EQ(detail->mapTo(row, QPoint()).x(), label->mapTo(row, QPoint()).x());
    EXPECT_LE(detail->mapTo(row, QPoint()).y() + detail->height(), row->height()) << "both lines fit the row";
    EXPECT_GT(row->height(), part(QStringLiteral("popupMenu.item.a"))->height());
    // The click is sent to the detail label itself, so this passes only if a click on a child of
    // the row chooses the row.
    QTest::mouseClick(detail, Qt::LeftButton);
    EXPECT_EQ(await(std::move(chosen)), QStringLiteral("b"));
}

// Puts the same markup into a snack bar, a dialog and a prompt that are open together, so that one
// search of the window covers them all. The label, button and tool tip are then checked on their
// own.
TEST_F(DialogsTest, OutsideTextIsShownLiterally)
{
    snackBars->show(markup);
    auto* snack = part<QLabel>(QStringLiteral("snackBar.text"));
    ASSERT_NE(snack, nullptr);

    auto* dialog = new AlertDialog;
    dialog->setTitle(markup);
    dialog->setMessage(markup);
    QCoro::Task<QVariant> shown = showDialog(firstPage, dialog);
    QCoro::Task<std::optional<QString>> prompt = promptForText(firstPage, markup);

    for (QLabel* label : std::initializer_list<QLabel*>{snack, dialog->titleLabel(), dialog->messageLabel()}) {
        EXPECT_EQ(label->text(), markup);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    EXPECT_EQ(promptField()->text(), markup);
    // Goes beyond the labels named above: the fixture's search for rich labels must come back
    // empty for the whole window.
    EXPECT_EQ(richLabels(&window), QStringList());
    EXPECT_EQ(TextLabel(markup).textFormat(), Qt::PlainText);
    // Qt takes an & in a button's text as the mark of a shortcut key. The text must read back
    // unchanged and no shortcut may have been made from it.
    Button button(QStringLiteral("Keep Salt & Cedar"), ButtonKind::text);
    EXPECT_EQ(button.text(), QStringLiteral("Keep Salt & Cedar"));
    EXPECT_TRUE(button.shortcut().isEmpty()) << "an & in a label is no mnemonic";

    // A tool tip always goes through rich text, with the outside text escaped in it.
    const QString tip = plainToolTip(markup);
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    // Parsing the tip as HTML and reading it back as plain text must give the original string.
    // Without escaping, the tags would be consumed and only the x and an image would remain.
    QTextDocument doc;
    doc.setHtml(tip);
    EXPECT_EQ(doc.toPlainText(), markup);

    // Prompt and dialog are stacked, so both are popped at once, and only then can their tasks
    // finish. The dialog and the labels must not be used after this.
    navigator->popUntilFirst();
    await(std::move(shown));
    await(std::move(prompt));
}

} // namespace

// Opens a menu with a divider between two items and checks that it lies between their rows, that
// the keys pass over it and that a click on it leaves the menu open.
TEST_F(DialogsTest, ADividerSeparatesGroupsAndIsNeverChosen)
{
    auto* anchor = new QWidget(firstPage);
    anchor->setGeometry(100, 80, 40, 40);
    anchor->show();
    const QList<PopupMenuItem> items{
        {QStringLiteral("a"), QStringLiteral("A"), {}}, PopupMenuItem::divider(), {QStringLiteral("c"), QStringLiteral("C"), {}}};
    QCoro::Task<std::optional<QString>> chosen = showPopupMenu(anchor, items);
    QWidget* rule = part(QStringLiteral("popupMenu.separator"));
    ASSERT_NE(rule, nullptr);
    QWidget* menu = part(QStringLiteral("popupMenu"));
    const int ruleY = rule->mapTo(menu, QPoint(0, 0)).y();
    EXPECT_GT(ruleY, part(QStringLiteral("popupMenu.item.a"))->mapTo(menu, QPoint(0, 0)).y());
    EXPECT_LT(ruleY, part(QStringLiteral("popupMenu.item.c"))->mapTo(menu, QPoint(0, 0)).y());
    // A row is named by the prefix plus its value, so this is the name a row with an empty value
    // would have.
    EXPECT_EQ(part(QStringLiteral("popupMenu.item.")), nullptr) << "the rule is no row";

    EXPECT_EQ(window.focusWidget(), part(QStringLiteral("popupMenu.item.a")));
    QTest::keyClick(part(QStringLiteral("popupMenu.item.a")), Qt::Key_Down);
    EXPECT_EQ(window.focusWidget(), part(QStringLiteral("popupMenu.item.c"))) << "the rule takes no focus";
    // The menu has to outlive this click, since the Return key below still needs row c to finish
    // the task.
    QTest::mouseClick(rule, Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 2) << "a click on the rule chooses nothing";
    QTest::keyClick(part(QStringLiteral("popupMenu.item.c")), Qt::Key_Return);
    EXPECT_EQ(await(std::move(chosen)), QStringLiteral("c"));
}
