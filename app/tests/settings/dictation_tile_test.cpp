/*
 * Tests the tile that picks a dictation language, from the click that opens its list to the two
 * preference keys that hold the choice. A fake recogniser is told to fail or to offer given
 * languages before the click that uses it. Opening the list and storing a choice may finish after
 * the click returns, so the tests wait for a visible or stored result before checking the rest.
 */
#include "settings_fixture.h"

#include "features/settings/settings_tiles.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/fakes/fake_speech_to_text.h"
#include "support/await.h"

namespace {

class DictationTileTest : public SettingsTest
{
protected:
    void open() { push(new DictationLanguageTile(world->prefs, world->plugins), QStringLiteral("dictation")); }
    // Registers the recogniser only when a test asks, so a test can also run with none. The object
    // stays shared with speech, so languages or failures set afterwards still reach the tile.
    void install() { world->plugins.add<SpeechToText>(QStringLiteral("speech to text"), speech); }
    QString subtitle() const { return part<ListTile>(QStringLiteral("dictationTile"))->subtitle(); }
    std::optional<QString> stored(const char* key) const { return world->prefs.getString(QLatin1String(key)); }

    std::shared_ptr<FakeSpeechToText> speech = std::make_shared<FakeSpeechToText>();
};

const QString kUnavailable = QStringLiteral("Speech recognition isn't available on this device.");

} // namespace

TEST_F(DictationTileTest, WithoutAWorkingRecogniserItSaysSo)
{
    open();
    EXPECT_EQ(subtitle(), QStringLiteral("Device default — for the Dictate button in the lyrics editor"));
    click(QStringLiteral("dictationTile"));
    settleUntil([this] { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), kUnavailable) << "nothing registered";

    // Both failures give the same text, so the first message is hidden before the second try;
    // otherwise the wait below could end on the old one.
    snackBars->hideCurrent();
    install();
    speech->failInitialize(QStringLiteral("no engine"));
    click(QStringLiteral("dictationTile"));
    settleUntil([this] { return snackText() == kUnavailable; });
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("dictationSheet")), nullptr);
}

TEST_F(DictationTileTest, NoLanguagesStillOffersTheDeviceDefault)
{
    install();
    speech->failLanguages(QStringLiteral("broken"));
    open();
    click(QStringLiteral("dictationTile"));
    settleUntil([this] { return window.findChild<QWidget*>(QStringLiteral("dictationSheet.default")) != nullptr; });
    int rows = 0;
    // Adds 1 for each tile whose name has the list's prefix. The tile on the page is called
    // dictationTile, without the prefix, so it is not counted.
    for (QWidget* w : window.findChildren<ListTile*>())
        rows += w->objectName().startsWith(QStringLiteral("dictationSheet."));
    EXPECT_EQ(rows, 1);
}

TEST_F(DictationTileTest, AChoiceWritesBothKeysAndTheDefaultRemovesThem)
{
    install();
    speech->setLanguages({{QStringLiteral("pt_BR"), QStringLiteral("Português (Brasil)")},
        {QStringLiteral("en_US"), QStringLiteral("English (United States)")}});
    open();
    click(QStringLiteral("dictationTile"));
    settleUntil([this] { return window.findChild<QWidget*>(QStringLiteral("dictationSheet.pt_BR")) != nullptr; });
    auto* english = part(QStringLiteral("dictationSheet.en_US"));
    auto* portuguese = part(QStringLiteral("dictationSheet.pt_BR"));
    // Portuguese is handed over first but English must stand higher, so the order comes from the
    // names and not from the recogniser. Global positions are compared because the rows need not
    // share a parent.
    EXPECT_LT(english->mapToGlobal(QPoint()).y(), portuguese->mapToGlobal(QPoint()).y()) << "sorted by name";
    click(QStringLiteral("dictationSheet.pt_BR"));
    // Only the locale is waited for, so the name has to be in place by the time the locale is
    // seen.
    settleUntil([this] { return stored("dictation.locale").has_value(); });
    EXPECT_EQ(stored("dictation.locale"), QStringLiteral("pt_BR"));
    EXPECT_EQ(stored("dictation.localeName"), QStringLiteral("Português (Brasil)"));
    settleUntil([this] { return subtitle().startsWith(QStringLiteral("Português (Brasil) — ")); });

    click(QStringLiteral("dictationTile"));
    settleUntil([this] { return window.findChild<QWidget*>(QStringLiteral("dictationSheet.default")) != nullptr; });
    click(QStringLiteral("dictationSheet.default"));
    // The device default is stored as the absence of both keys, not as an empty value.
    settleUntil([this] { return !stored("dictation.locale").has_value(); });
    EXPECT_FALSE(stored("dictation.localeName").has_value());
    settleUntil([this] { return subtitle().startsWith(QStringLiteral("Device default — ")); });
}
