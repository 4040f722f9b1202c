#include "ui_fixture.h"

#include "kit/ui/font_warmup.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace {

QList<QTimer*> warmups(QObject& owner) { return owner.findChildren<QTimer*>(); }

// The warm-up works in idle turns for as long as it has fonts, and its owner going ends it at once.
TEST(FontWarmup, RunsInIdleTurnsUntilDoneAndEndsWithItsOwner)
{
    QList<QFont> fonts;
    for (int size : {11, 14, 22})
        for (int weight : {400, 700}) {
            QFont font(QStringLiteral("Noto Sans"));
            font.setPixelSize(size);
            font.setWeight(QFont::Weight(weight));
            fonts << font << font; // the same font twice is used once
        }
    const QString letters = QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 …");

    QObject finishing;
    warmFonts(&finishing, fonts, letters);
    ASSERT_EQ(warmups(finishing).size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(warmups(finishing).size(), 1) << "one turn does not use six fonts";
    EXPECT_TRUE(QTest::qWaitFor([&] { return warmups(finishing).isEmpty(); }, 5000));

    auto leaving = std::make_unique<QObject>();
    warmFonts(leaving.get(), fonts, letters);
    QCoreApplication::processEvents();
    leaving.reset();
    QTest::qWait(20);

    QObject nothing;
    warmFonts(&nothing, {}, letters);
    EXPECT_TRUE(QTest::qWaitFor([&] { return warmups(nothing).isEmpty(); }, 5000));
}

} // namespace
