// "Hear this chord" on the audio rig: the picker's own tone player sounds through the shared
// engine, and the null sink's monitor hears it.
#include "audio_io/context.h"
#include "core/async.h"
#include "features/lyrics/ui/chord_picker.h"
#include "support/audio_rig.h"
#include "support/monitor_tape.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QTest>

#include <cmath>

namespace {

using namespace std::chrono_literals;
constexpr int kRate = 44'100;

class ChordPickerRig : public UiTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(rigtest::recordTheRig(context, tape, stream), "");
    }
    // The RMS of the next `seconds` of the monitor.
    double rmsOfNext(double seconds)
    {
        const std::size_t from = tape.recorded();
        const std::size_t until = from + std::size_t(seconds * kRate);
        EXPECT_TRUE(rigtest::waitFor([&] { return tape.recorded() >= until; }, 30s));
        return rigtest::rms(tape.left(until), from, until);
    }

    std::unique_ptr<audio_io::Context> context;
    rigtest::Tape tape{20.0, kRate};
    std::unique_ptr<audio_io::Stream> stream;
};

// How soon it sounds is the tone player's speed, a matter for a benchmark: a loaded machine takes
// over a second to load the bank and render the first chord. Here: that it is heard at all.
TEST_F(ChordPickerRig, HearThisChordSounds)
{
    const double floor = rmsOfNext(0.5);
    ChordPickerOptions options;
    options.initial = QStringLiteral("A");
    fireAndForget([](QWidget* page, ChordPickerOptions options) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> picking = pickChord(page, {}, options);
        co_await std::move(picking);
    }(firstPage, options));
    ASSERT_TRUE(rigtest::waitFor([this] { return window.findChild<QAbstractButton*>(QStringLiteral("chordPicker.hear")); }, 10s));
    const double loud = std::max(0.003, 10 * floor);
    const std::size_t from = tape.recorded();
    QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("chordPicker.hear")), Qt::LeftButton);
    // The loudest 100 ms window heard since the click.
    double heard = 0;
    rigtest::waitFor([&] {
        const std::size_t now = tape.recorded();
        const std::vector<float> left = tape.left(now);
        for (std::size_t at = from; at + kRate / 10 <= now; at += kRate / 20)
            heard = std::max(heard, rigtest::rms(left, at, at + kRate / 10));
        return heard > loud;
    }, 15s);
    EXPECT_GT(heard, loud) << "floor " << floor;
}

} // namespace
