/*
 * Tests a drop-down field that opens its options as a list on the navigator, by mouse and by
 * keyboard. The fixture builds a field with 49 options and index 30 current, and a QSignalSpy
 * counts the picked signal in each test. That separates a choice by the user, which emits the
 * signal once, from dismissal and changes made in code, which must stay silent.
 */
#include "ui_fixture.h"

#include "kit/ui/drop_down_field.h"
#include "kit/ui/navigator.h"

#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

namespace {

// Gives N0 up to N(count - 1), so an option's text tells its index: 49 names end with N48.
QStringList noteNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("N%1").arg(i);
    return names;
}

class DropDownFieldTest : public UiTest
{
protected:
    DropDownFieldTest()
    {
        // The first argument becomes the prefix of the object names, such as lowest.item.30. The
        // options are set before the index, because an index outside the current options is
        // cleared to -1.
        field = new DropDownField(QStringLiteral("lowest"), QStringLiteral("Lowest note"), firstPage);
        field->setOptions(noteNames(49));
        field->setCurrentIndex(30);
        field->setGeometry(40, 60, 200, 56);
        field->show();
        settle();
    }
    QWidget* part(const QString& name) const { return window.findChild<QWidget*>(name); }
    // True only if the whole row lies inside the scroll area's viewport; a row cut off at an edge
    // does not count. The list must be open and the row must exist, as neither lookup is checked
    // here.
    bool rowInView(const QString& name) const
    {
        QWidget* row = part(name);
        auto* scroll = part(QStringLiteral("lowest.list"))->findChild<QScrollArea*>();
        const QRect inViewport(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        return scroll->viewport()->rect().contains(inViewport);
    }

    // Owned by firstPage, its parent, so the fixture does not delete it.
    DropDownField* field;
};

} // namespace

TEST_F(DropDownFieldTest, AClickOpensTheListWithTheCurrentOptionCheckedAndInView)
{
    QSignalSpy picked(field, &DropDownField::picked);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_TRUE(field->isListOpen());
    EXPECT_NE(part(QStringLiteral("lowest.item.30.check")), nullptr);
    EXPECT_EQ(part(QStringLiteral("lowest.item.29.check")), nullptr);
    EXPECT_TRUE(rowInView(QStringLiteral("lowest.item.30"))) << "a long list opens scrolled to the current option";
    EXPECT_FALSE(rowInView(QStringLiteral("lowest.item.0")));
    // At 48 pixels a row, 49 rows would need 2352 pixels. The list must be lower than that, and
    // start no higher than the field's lower edge at 60 + 56 = 116.
    EXPECT_LT(part(QStringLiteral("lowest.list"))->height(), 49 * 48) << "a long list scrolls inside a bounded box";
    EXPECT_GE(part(QStringLiteral("lowest.list"))->mapTo(&window, QPoint(0, 0)).y(), 60 + 56) << "under the field";

    QTest::mouseClick(part(QStringLiteral("lowest.item.33")), Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->depth(), 1);
    // Asserted rather than expected, because the next line reads the first recorded signal, which
    // must exist.
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 33);
    EXPECT_EQ(field->currentIndex(), 33);
    EXPECT_EQ(field->findChild<QLabel*>(QStringLiteral("lowest.value"))->text(), QStringLiteral("N33"));
    EXPECT_FALSE(field->isListOpen());
}

// Dismisses the list by a click outside it and then, opened again with Space, by Escape. Neither
// may emit picked.
TEST_F(DropDownFieldTest, DismissingTheListChangesNothing)
{
    QSignalSpy picked(field, &DropDownField::picked);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::mouseClick(frameOf(QStringLiteral("lowest.list")), Qt::LeftButton, {}, QPoint(700, 500));
    settle();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(field->currentIndex(), 30);

    QTest::keyClick(field, Qt::Key_Space);
    ASSERT_EQ(navigator->depth(), 2);
    // The key is sent to whatever holds the focus, as the open list has taken it from the field.
    QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(picked.count(), 0);
}

// Down on the closed field opens the list with the current row 46 focused. Five more steps reach
// 48 and stay there, where a wrapping walk would end at 2. Twenty steps up then give 48 - 20 = 28,
// far enough to make the list scroll.
TEST_F(DropDownFieldTest, KeysWalkTheListAndItFollowsTheFocus)
{
    QSignalSpy picked(field, &DropDownField::picked);
    field->setCurrentIndex(46);
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_EQ(window.focusWidget(), part(QStringLiteral("lowest.item.46")));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(window.focusWidget(), Qt::Key_Down);
    EXPECT_EQ(window.focusWidget(), part(QStringLiteral("lowest.item.48"))) << "the walk stops at the last option";
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(window.focusWidget(), Qt::Key_Up);
    EXPECT_EQ(window.focusWidget(), part(QStringLiteral("lowest.item.28")));
    EXPECT_TRUE(rowInView(QStringLiteral("lowest.item.28"))) << "the list scrolls to the focused option";
    QTest::keyClick(window.focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 28);
}

TEST_F(DropDownFieldTest, CodeChangesAreSilentAndOutOfRangeShowsNoValue)
{
    QSignalSpy picked(field, &DropDownField::picked);
    field->setCurrentIndex(12);
    EXPECT_EQ(field->currentText(), QStringLiteral("N12"));
    // The 49 options have indexes 0 to 48, so 49 is the first one out of range and must read back
    // as -1 with an empty text.
    field->setCurrentIndex(49);
    EXPECT_EQ(field->currentIndex(), -1);
    EXPECT_TRUE(field->currentText().isEmpty());
    // Index 40 is valid for 49 options but not for the 10 that replace them.
    field->setCurrentIndex(40);
    field->setOptions(noteNames(10));
    EXPECT_EQ(field->currentIndex(), -1) << "an index the shorter list lacks is cleared";
    EXPECT_EQ(picked.count(), 0);

    field->setEnabled(false);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 1) << "a disabled field does not open";
    // Enabled again before the options are removed, so that the empty list is the only thing left
    // to keep the field closed.
    field->setEnabled(true);
    field->setOptions({});
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 1) << "nor one without options";
}
