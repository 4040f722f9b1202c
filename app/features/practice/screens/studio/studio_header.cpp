/*
 * Builds the studio's top row from the project and the state as they are at construction, and
 * passes clicks on through the Actions callbacks without changing the demo itself. The tempo chip,
 * export, enhance and menu controls keep that first look until a new header is made. Play and
 * rewind are the exception: refreshTransport reads the mixer again and swaps the play control in
 * its fixed place in the row. The width given to the constructor decides between compact and wide
 * forms and is not followed afterwards.
 */
#include "features/practice/screens/studio/studio_header.h"

#include "core/async.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/popup_menu.h"

#include <QFontMetrics>
#include <QHBoxLayout>

#include <algorithm>

namespace {

const QString kEnhanceTip = QStringLiteral(
    "Enhance every layer to suit its sound — voices brighter, guitars warmer, drums punchier. Clean-up, EQ, "
    "compression & a touch of reverb, automatically.");

// A 48-px box holding a small spinner where an icon button would be.
QWidget* spinnerBox(const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setFixedSize(48, 48);
    auto* spinner = new CircularProgress(box);
    spinner->setObjectName(name + QStringLiteral(".spinner"));
    spinner->setDiameter(20);
    spinner->setStrokeWidth(2.5);
    // Placed by hand, as the box has no layout: (48 - 20) / 2 = 14 on each side centres the
    // spinner.
    spinner->setGeometry(14, 14, 20, 20);
    return box;
}

} // namespace

StudioHeader::StudioHeader(DemoStudioState& state, Actions actions, int width, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_actions(std::move(actions))
    , m_compact(width < DemoStudio::kCompactWidth)
{
    setObjectName(QStringLiteral("studio.header"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(4);
    const PerformanceProject& project = *m_state.project();
    const bool hasLayers = m_state.hasLayers();

    // The tempo is optional. At 96 bpm the compact row shows "96" and the wide one "96 BPM";
    // without a tempo both invite to set one.
    const QString tempoText = !project.bpm ? QStringLiteral("Set BPM")
        : m_compact                          ? QString::number(*project.bpm)
                                             : QString::number(*project.bpm) + QStringLiteral(" BPM");
    auto* tempo = new Chip(tempoText, this);
    tempo->setObjectName(QStringLiteral("studio.tempo"));
    tempo->setIconName(QStringLiteral("speed"));
    tempo->setEnabled(!m_state.busy());
    // A third of the width, but at least 96 px: 360 gives 120, while 240 would give 80 and is
    // raised to 96.
    tempo->setMaximumWidth(std::max(96, width / 3));
    connect(tempo, &Chip::clicked, this, [this] { m_actions.editBpm(); });
    m_row->addWidget(tempo);
    // Takes up the free space, which keeps the chip at one end and the buttons at the other.
    m_row->addStretch(1);

    const QString exportTip = QStringLiteral("Export demo — pick compact, high quality or lossless WAV");
    // While exporting, a spinner stands in for the button and there is nothing to click. It
    // carries the same object name, so a lookup by that name finds either one.
    if (m_state.m_exporting) {
        QWidget* busy = spinnerBox(QStringLiteral("studio.export"), this);
        busy->setToolTip(exportTip);
        m_row->addWidget(busy);
    } else {
        auto* share = new IconButton(QStringLiteral("ios_share"), exportTip, this);
        share->setObjectName(QStringLiteral("studio.export"));
        share->setEnabled(hasLayers && !m_state.busy());
        connect(share, &IconButton::clicked, this, [this] { m_actions.exportDemo(); });
        m_row->addWidget(share);
    }

    m_rewind = new IconButton(QStringLiteral("skip_previous"), QStringLiteral("Back to start"), this);
    m_rewind->setObjectName(QStringLiteral("studio.rewind"));
    connect(m_rewind, &IconButton::clicked, this, [this] { m_actions.rewind(); });
    m_row->addWidget(m_rewind);
    // The slot right after rewind. With chip, stretch, export and rewind in the row it is 4, and
    // it stays right because the items before it are not added to or removed later.
    m_playIndex = m_row->count();
    // Must follow the creation of m_rewind and the index, both of which it uses, and come before
    // the widgets that belong to the right of play.
    refreshTransport();

    if (hasLayers) {
        // A single layer without enhancement is enough to show the control as off.
        const bool allOn = std::all_of(project.tracks.begin(), project.tracks.end(), [](const auto& t) { return t->enhance; });
        // Both forms share this base class, so name, tooltip, enabling and click are set once
        // below.
        QAbstractButton* enhance = nullptr;
        if (width >= DemoStudio::kWideEnhanceWidth) {
            auto* button = new Button(allOn ? QStringLiteral("Enhanced") : QStringLiteral("Enhance"), ButtonKind::outlined, this);
            button->setIconName(QStringLiteral("auto_awesome"));
            if (allOn)
                button->setColours(QColor(), uiColours().primary);
            enhance = button;
        } else {
            auto* icon = new IconButton(QStringLiteral("auto_awesome"), kEnhanceTip, this);
            icon->setCheckable(true);
            icon->setChecked(allOn);
            if (allOn)
                icon->setColourRole(&ColorScheme::primary);
            enhance = icon;
        }
        enhance->setObjectName(QStringLiteral("studio.enhanceAll"));
        enhance->setToolTip(kEnhanceTip);
        enhance->setEnabled(!m_state.busy());
        connect(enhance, &QAbstractButton::clicked, this, [this] { m_actions.enhanceAll(); });
        m_row->addWidget(enhance);
    }

    auto* more = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"), this);
    more->setObjectName(QStringLiteral("studio.more"));
    more->setEnabled(!m_state.locked());
    connect(more, &IconButton::clicked, this, [this, more] {
        // A coroutine without captures: a lambda's captures die with the lambda object, which is
        // gone once the handler returns, while parameters are copied into the coroutine's frame.
        // The QPointers notice if the header or button is deleted while the menu is open.
        auto choose = [](QPointer<StudioHeader> self, QPointer<IconButton> anchor) -> QCoro::Task<> {
            QList<PopupMenuItem> items{
                PopupMenuItem{.value = QStringLiteral("sync"), .label = QStringLiteral("Recording sync (advanced)"),
                    .iconName = QStringLiteral("tune")},
            };
            QCoro::Task<std::optional<QString>> menu = showPopupMenu(anchor, items);
            const std::optional<QString> picked = co_await std::move(menu);
            // Calling an empty std::function throws, so the callback is tested as well as the
            // header and the pick.
            if (self && picked == QStringLiteral("sync") && self->m_actions.calibrateSync)
                self->m_actions.calibrateSync();
        };
        fireAndForget(choose(this, more));
    });
    m_row->addWidget(more);
}

// Can be called as often as the mixer reports something: rewind is just enabled or disabled, and
// the play control is replaced only if its look would change.
void StudioHeader::refreshTransport()
{
    DemoMixer* mixer = m_state.m_mixer;
    // Without a mixer both flags are false, and the control shows a plain Play.
    const bool preparing = mixer && mixer->preparing();
    const bool playing = mixer && mixer->playing();
    const bool enabled = m_state.hasLayers() && !m_state.busy() && !preparing;
    m_rewind->setEnabled(enabled);
    // One bit per fact that shapes the button. Playing and enabled gives 2 + 4 = 6; preparing
    // while not playing gives 1, since preparing also rules out enabled. The initial -1 matches no
    // key. A new fact that alters the look needs its own bit here.
    const int key = (preparing ? 1 : 0) | (playing ? 2 : 0) | (enabled ? 4 : 0);
    // Keeping the same button avoids replacing it under the pointer on every notification. The
    // pointer test forces a build the first time.
    if (m_play && key == m_playKey)
        return;
    m_playKey = key;
    if (m_play) {
        // The old button may be the one whose click led here.
        m_row->removeWidget(m_play);
        // deleteLater acts only once control is back in the event loop; until then the old button
        // would still be visible beside the new one.
        m_play->hide();
        m_play->deleteLater();
    }
    QWidget* play = nullptr;
    const QString name = QStringLiteral("studio.play");
    // The compact row has no room for a label, so preparing is shown as a spinner; the wide row
    // uses one button with three texts.
    if (m_compact) {
        if (preparing) {
            play = spinnerBox(name, this);
        } else {
            auto* icon = new IconButton(playing ? QStringLiteral("stop") : QStringLiteral("play_arrow"),
                playing ? QStringLiteral("Stop") : QStringLiteral("Play the mix"), this);
            icon->setColourRole(&ColorScheme::onSecondaryContainer);
            connect(icon, &IconButton::clicked, this, [this] { m_actions.togglePlay(); });
            play = icon;
        }
    } else {
        auto* button = new Button(preparing ? QStringLiteral("Mixing…") : playing ? QStringLiteral("Stop") : QStringLiteral("Play"),
            ButtonKind::tonal, this);
        button->setIconName(preparing ? QStringLiteral("hourglass_top") : playing ? QStringLiteral("stop") : QStringLiteral("play_arrow"));
        connect(button, &Button::clicked, this, [this] { m_actions.togglePlay(); });
        play = button;
    }
    play->setObjectName(name);
    // Preparing makes enabled false, so the "Mixing…" button can't be clicked.
    play->setEnabled(enabled);
    m_row->insertWidget(m_playIndex, play);
    m_play = play;
}
