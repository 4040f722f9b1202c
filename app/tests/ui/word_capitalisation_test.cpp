/*
 * Types into a line edit key by key and checks that the first letter of each word turns into a
 * capital. Text set by the program must stay as it is.
 */
#include "ui_fixture.h"

#include "kit/ui/word_capitalisation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace {

class WordCapitalisationTest : public UiTest
{
protected:
    WordCapitalisationTest()
    {
        edit = new QLineEdit(firstPage);
        capitaliseWordsAsTyped(edit);
        edit->show();
        edit->setFocus();
    }
    // Types text key by key; letters beyond ASCII come as the key events of a keyboard layout that has them.
    void type(const QString& text)
    {
        for (const QChar ch : text) {
            if (ch.unicode() < 128) {
                QTest::keyClicks(edit, QString(ch));
                continue;
            }
            // The character travels as the event's text, which is what QLineEdit inserts; no key
            // code is needed for it.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
    }
    QLineEdit* edit;
};

} // namespace

TEST_F(WordCapitalisationTest, LettersTypedAtTheStartOfAWordBecomeUpperCase)
{
    const struct {
        const char* typed;
        QString shown;
    } cases[] = {
        {"lead vox", QStringLiteral("Lead Vox")},
        {"  two  spaces", QStringLiteral("  Two  Spaces")},
        {"x-ray mcCartney", QStringLiteral("X-ray McCartney")},
        {"élan vital", QStringLiteral("Élan Vital")},
        {"3 am", QStringLiteral("3 Am")},
    };
    for (const auto& c : cases) {
        edit->clear();
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), c.shown) << c.typed;
    }
}

TEST_F(WordCapitalisationTest, TheProgramsTextAndLettersInsideAWordStayAsTheyAre)
{
    // The "a" came from the program and stays small, while the "b" typed after it is raised.
    edit->setText(QStringLiteral("take a"));
    EXPECT_EQ(edit->text(), QStringLiteral("take a"));
    QTest::keyClicks(edit, QStringLiteral(" b"));
    EXPECT_EQ(edit->text(), QStringLiteral("take a B"));
    // Between "ta" and "ke", so the x is inside a word.
    edit->setCursorPosition(2);
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("taxke a B"));

    // Undo takes the capital back, then the letter.
    edit->setText(QString());
    QTest::keyClicks(edit, QStringLiteral("a"));
    EXPECT_EQ(edit->text(), QStringLiteral("A"));
    // The letter and its capital are separate undo steps.
    edit->undo();
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    edit->undo();
    EXPECT_EQ(edit->text(), QString());
}
