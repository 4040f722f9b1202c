/*
 * Checks each step from an icon key to a painted glyph: key to glyph name, name to code point,
 * code point to a glyph in the loaded font, and glyph to pixels in a label. The two key tables are
 * compared whole, order included, and the glyph names they give must resolve to code points too.
 * Names that are not in a table must give nothing instead of a substitute.
 */
#include "ui_fixture.h"

#include "kit/ui/icon_font.h"
#include "kit/ui/icon_keys.h"
#include "kit/ui/icon_label.h"

#include <QFontMetrics>
#include <QSet>

namespace {

TEST(IconsTest, GlyphNamesResolveToTheFontsCodePoints)
{
    struct Case {
        const char* name;
        char32_t code;
    };
    for (const Case& c : {Case{"10k", 0xe951}, Case{"music_note", 0xe405}, Case{"favorite", 0xe87d},
             Case{"home_repair_service", 0xf100}, Case{"speed", 0xe9e4}, Case{"tune", 0xe429},
             Case{"zoom_out_map", 0xe56b}}) {
        // Compared as optionals, so a name that is missing fails as a mismatch and an empty
        // optional is never dereferenced.
        EXPECT_EQ(iconCodePoint(QString::fromLatin1(c.name)), std::optional<char32_t>(c.code)) << c.name;
    }
    EXPECT_EQ(iconCodePoint(QStringLiteral("no_such_icon")), std::nullopt);
    EXPECT_EQ(iconCodePoint(QString()), std::nullopt);
    EXPECT_TRUE(iconText(QStringLiteral("no_such_icon")).isEmpty());
}

TEST(IconsTest, TheFontIsInTheAssetsAndHoldsTheGlyphs)
{
    // Stops the test on failure: without the font the metrics below would describe whatever font
    // Qt falls back to.
    ASSERT_TRUE(loadIconFont());
    const QFontMetrics metrics(iconFont(24));
    for (const char* name : {"music_note", "graphic_eq", "speed", "home_repair_service", "mic_external_on"}) {
        const std::optional<char32_t> code = iconCodePoint(QString::fromLatin1(name));
        ASSERT_TRUE(code) << name;
        EXPECT_TRUE(metrics.inFontUcs4(*code)) << name;
    }
}

// One row of a key table. The key and its glyph name may differ, as "heart" gives "favorite".
struct KeyCase {
    const char* key;
    const char* glyph;
};

TEST(IconsTest, AppearanceKeysMapToGlyphs)
{
    const std::vector<KeyCase> cases{{"folder", "folder"}, {"lyrics", "lyrics"}, {"mic", "mic"}, {"music", "music_note"},
        {"piano", "piano"}, {"headphones", "headphones"}, {"album", "album"}, {"star", "star"}, {"heart", "favorite"},
        {"bolt", "bolt"}, {"fire", "local_fire_department"}, {"nightlife", "nightlife"}, {"mood", "mood"},
        {"tag", "sell"}};
    QStringList keys;
    for (const KeyCase& c : cases) {
        keys << QString::fromLatin1(c.key);
        EXPECT_EQ(appearanceIconGlyph(QString::fromLatin1(c.key)), QString::fromLatin1(c.glyph)) << c.key;
        EXPECT_TRUE(iconCodePoint(QString::fromLatin1(c.glyph))) << c.glyph;
    }
    // The list was gathered in row order and list equality covers order and length, so a key that
    // is added, dropped or moved fails here even when each single lookup succeeds.
    EXPECT_EQ(appearanceIconKeys(), keys) << "table order";
    EXPECT_EQ(appearanceIconGlyph(QStringLiteral("console")), std::nullopt) << "a space-card key is not an appearance key";
}

TEST(IconsTest, SpaceCardKeysMapToGlyphsInCatalogueOrder)
{
    const std::vector<KeyCase> cases{{"lyrics", "lyrics"}, {"edit_note", "edit_note"}, {"music_note", "music_note"},
        {"album", "album"}, {"piano", "piano"}, {"auto_stories", "auto_stories"}, {"multitrack", "graphic_eq"},
        {"console", "tune"}, {"patchbay", "settings_input_component"}, {"graphic_eq", "graphic_eq"},
        {"equalizer", "equalizer"}, {"mic", "mic"}, {"studio_mic", "mic_external_on"}, {"headphones", "headphones"},
        {"speaker", "speaker"}, {"radio", "radio"}, {"queue_music", "queue_music"}, {"stadium", "stadium"},
        {"celebration", "celebration"}, {"campaign", "campaign"}, {"speakers", "speaker_group"}, {"star", "star"},
        {"bolt", "bolt"}, {"fire", "local_fire_department"}};
    QStringList keys;
    for (const KeyCase& c : cases) {
        keys << QString::fromLatin1(c.key);
        EXPECT_EQ(spaceCardIconGlyph(QString::fromLatin1(c.key)), QString::fromLatin1(c.glyph)) << c.key;
        EXPECT_TRUE(iconCodePoint(QString::fromLatin1(c.glyph))) << c.glyph;
    }
    EXPECT_EQ(spaceCardIconKeys(), keys);
    // A set drops duplicates, so 24 means that no key occurs twice. Glyphs may repeat:
    // "multitrack" and "graphic_eq" both give "graphic_eq".
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 24);
    EXPECT_EQ(spaceCardIconGlyph(QStringLiteral("heart")), std::nullopt);
}

class IconLabelTest : public UiTest
{
};

TEST_F(IconLabelTest, AnIconLabelPaintsItsGlyphInItsColour)
{
    IconLabel icon(QStringLiteral("favorite"), 32, QColor(200, 10, 10));
    EXPECT_EQ(icon.sizeHint(), QSize(32, 32));
    icon.resize(icon.sizeHint());
    const QImage picture = icon.grab().toImage();
    // Counts only fully opaque pixels of the exact colour, so the blended pixels at the glyph's
    // edges do not count. The limit is 32 * 32 / 5 = 204 of 1024 pixels.
    int painted = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) == 255 && QColor(picture.pixel(x, y)) == QColor(200, 10, 10))
                ++painted;
    EXPECT_GT(painted, 32 * 32 / 5) << "a heart fills a good part of its box";

    IconLabel unknown(QStringLiteral("no_such_icon"), 32, QColor(200, 10, 10));
    unknown.resize(32, 32);
    const QImage empty = unknown.grab().toImage();
    // An assertion, so that the first wrong pixel ends the test instead of up to 1024 of them
    // being reported.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_NE(QColor(empty.pixel(x, y)), QColor(200, 10, 10));
}

} // namespace
