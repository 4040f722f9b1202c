#include "features/lyrics/dictation_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(DictationText, WordsAndVoiceCommands)
{
    struct Case {
        const char* spoken;
        bool atLineStart;
        const char* expected;
    };
    const Case cases[] = {
        {"hello world new line how are you", true, "Hello world\nHow are you"},
        {"and then new chorus", false, "and then\n\n[Chorus]\n"},
        {"new verse the night is young", true, "[Verse]\nThe night is young"},
        {"hello New line. world", false, "hello\nWorld"},
        {"la new line, la", true, "La\nLa"},
        {"la NEW LINE?! la", true, "La\nLa"},
        {"la next line la", true, "La\nLa"},
        {"new line new line", true, "\n\n"},
        {"la new paragraph la empty line la", true, "La\n\nLa\n\nLa"},
        {"la new bridge", true, "La\n\n[Bridge]\n"},
        // Punctuation stays on plain words; a trailing "new" is a plain word.
        {"hello, world! new", true, "Hello, world! new"},
        {"line new", true, "Line new"},
        // Mid-line with nothing written yet: no space in front.
        {"world", false, "world"},
        // Blank line above a header: after "\n" one more, after "\n\n" none, mid-line at the
        // start a whole blank line, at a line start nothing.
        {"la new line new chorus", true, "La\n\n[Chorus]\n"},
        {"la new paragraph new chorus", true, "La\n\n[Chorus]\n"},
        {"new verse la", false, "\n\n[Verse]\nLa"},
        {"new verse new chorus", true, "[Verse]\n\n[Chorus]\n"},
        // Line breaks of the recogniser stay line breaks and start the next word in upper case.
        {"hello\nworld", false, "hello\nWorld"},
        {"hello\r\nworld\ragain", true, "Hello\nWorld\nAgain"},
        {"\n", true, "\n"},
        {"new\nline", true, "New\nLine"},
        {"  a \t  b\t", true, "A b"},
        {"", true, ""},
        {"  ", true, ""},
        {" \t ", false, ""},
        // Greek, including a capital final sigma and the Greek question mark.
        {"νέα στροφή καλημέρα", true, "[Verse]\nΚαλημέρα"},
        {"λα νέα γραμμή λα", true, "Λα\nΛα"},
        {"λα ΝΈΑ ΠΑΡΆΓΡΑΦΟΣ λα", true, "Λα\n\nΛα"},
        {"λα νέο ρεφρέν\u037e", true, "Λα\n\n[Chorus]\n"},
        {"νέα γραμμή\u0387 λα", false, "\nΛα"},
        // Only the first character changes, a surrogate pair as a whole.
        {"\U00010428x élan ßa", true, "\U00010400x élan ßa"},
        {"éLAN", true, "ÉLAN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lyricsFromSpeech(QString::fromUtf8(c.spoken), c.atLineStart).toStdString(), c.expected)
            << c.spoken << " atLineStart=" << c.atLineStart;
    }
}

TEST(DictationText, HostileTextsGiveTheRulesResult)
{
    QString odd = QStringLiteral("la ");
    odd += QChar(0xD800);
    odd += QStringLiteral(" new ");
    odd += QChar(u'\0');
    odd += QStringLiteral(" line ");
    odd += QChar(0xDC00);
    QString expected = QStringLiteral("La ");
    expected += QChar(0xD800);
    expected += QStringLiteral(" new ");
    expected += QChar(u'\0');
    expected += QStringLiteral(" line ");
    expected += QChar(0xDC00);
    EXPECT_EQ(lyricsFromSpeech(odd, true), expected);

    QString many;
    for (int i = 0; i < 100'000; ++i)
        many += QStringLiteral("la new line ");
    const QString out = lyricsFromSpeech(many, true);
    EXPECT_EQ(out.count(u'\n'), 100'000);
    EXPECT_TRUE(out.startsWith(QStringLiteral("La\nLa\n")));
}
