/*
 * Builds a page where a user chains drum bars, chords, bass and pad into a loop, hears it and
 * sends it on as separate project layers. One state object holds everything the user can edit:
 * control handlers write to it, and a rebuild then copies it back into the widgets, so widgets are
 * a view and not a source. Changes that affect sound also go to the preview, and some are saved to
 * preferences first. Menus, sheets and the send run as coroutines that may outlive the page, so
 * they check a guarded pointer after each wait before touching it. The widgets must be built
 * before the first rebuild.
 */
#include "features/tools/screens/loop_lab_screen.h"

#include "core/async.h"
#include "core/preferences.h"
#include "features/tools/screens/loop_lab_drum_editors.h"
#include "features/tools/screens/loop_lab_sheets.h"
#include "features/tools/screens/loop_lab_song_editors.h"
#include "features/tools/screens/loop_preview.h"
#include "features/tools/screens/loop_send.h"
#include "features/tools/screens/loop_vibes.h"
#include "kit/furniture/bottom_dock.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_header_pill.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/route.h"
#include "kit/ui/slider.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One selectable sound. The program number is what gets stored in the state, compared to highlight
// the current chip and appended to the chip's object name, so it has to be unique within its
// table. The label is UTF-8 text shown to the user.
struct SoundChoice {
    int program;
    const char* label;
};
const SoundChoice kKits[] = {{0, "Standard"}, {8, "Room"}, {16, "Power"}, {24, "Electro"}, {25, "808"}, {32, "Jazz"},
    {40, "Brush"}};
// Numbers may repeat across tables: 32 is a kit above and a bass sound here. Each picker has its
// own name prefix and its own state field, so "loopLab.kit.32" and "loopLab.bassSound.32" stay
// distinct.
const SoundChoice kBassSounds[] = {{33, "Finger"}, {34, "Pick"}, {32, "Upright"}, {35, "Fretless"}, {38, "Synth"}};
const SoundChoice kPadSounds[] = {{89, "Warm pad"}, {48, "Strings"}, {4, "E. piano"}, {0, "Piano"}, {19, "Organ"},
    {52, "Choir"}};

// Empties a layout so that it can be filled again. takeAt hands over ownership of the item, hence
// the delete, while the widget is deleted separately. That deletion is deferred because a rebuild
// is often started by a click on one of these very widgets, whose signal is still being delivered;
// hiding it first keeps it off screen until the event loop removes it.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

TextLabel* sectionCaption(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant);
    label->setWeight(800);
    label->setLetterSpacing(1.2);
    return label;
}

// Returns a scroll area of fixed height and passes back, through the reference, the row layout
// inside it. Callers keep that layout as a member and refill it on each rebuild, while the scroll
// area itself stays in place.
QWidget* horizontalStrip(QHBoxLayout*& layout, int height)
{
    auto* inner = new QWidget;
    layout = new QHBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(height);
    scroll->setWidget(inner);
    // These calls have to follow setWidget, which turns on background filling for the inner
    // widget. Turning it off afterwards lets the page's own background show through the strip.
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    return scroll;
}

// Puts a hidden 16 by 16 ring inside the button as its child, so the button owns it. The vertical
// position is worked out once from the size hint: a hint 40 high gives (40 - 16) / 2 = 12. rebuild
// later only shows or hides the ring.
void placeProgress(Button* button, QWidget*& progress)
{
    auto* ring = new CircularProgress(button);
    ring->setFixedSize(16, 16);
    ring->move(16, (button->sizeHint().height() - 16) / 2);
    ring->hide();
    progress = ring;
}

// A free coroutine rather than a coroutine lambda: its parameters are copied into the coroutine
// frame, whereas a lambda's captures would vanish with the lambda object while the push was still
// pending.
QCoro::Task<> openDemo(Navigator* nav, QWidget* page)
{
    const QString name = QStringLiteral("demoProject");
    QCoro::Task<QVariant> pushing = nav->pushPage(page, name);
    co_await std::move(pushing);
}

} // namespace

// The engine and renderer in the parts are dereferenced here without a check, so both must be set.
// The performances and storage pointers may be null, in which case sendToStudio returns at once,
// and startSoundFont may be left empty.
LoopLabScreen::LoopLabScreen(PageScope& scope, LoopLabParts parts, LoopLabInputs inputs, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_parts(std::move(parts)), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("loopLab"));
    m_preview = std::make_unique<LoopPreview>(*m_parts.engine, *m_parts.renderer);
    connect(m_preview.get(), &LoopPreview::changed, this, &LoopLabScreen::rebuild);
    m_state.addFirstPresetBar();
    if (m_parts.startSoundFont)
        m_parts.startSoundFont();
    // Has to come before the first rebuild, which uses the widget pointers without null checks.
    buildPage();
    // The preferences are in memory already: restore before the first frame.
    if (m_state.restore(m_scope.preferences(), m_inputs)) {
        // When restore reports true, the resulting state is also saved and passed to the preview.
        // Otherwise the page is only drawn and the constructor saves nothing.
        rebuild();
        saveAndTweak();
    } else {
        rebuild();
    }
}

// Closes the preview while the child widgets and members still exist, because a change signal
// raised during the close would run rebuild, which uses them.
LoopLabScreen::~LoopLabScreen()
{
    m_preview->close();
}

// Bundles what the editor sheets need to change this page. The callbacks hold a guarded pointer
// and do nothing once the page is deleted. The state pointer has no such guard: it points into
// this page, so an editor that has waited for something must make sure the page still exists
// before using it.
LoopLabEditing LoopLabScreen::editing()
{
    QPointer<LoopLabScreen> self(this);
    LoopLabEditing edit;
    edit.page = this;
    edit.state = &m_state;
    edit.rebuild = [self] {
        if (self)
            self->rebuild();
    };
    edit.tweaked = [self] {
        if (self)
            self->tweaked();
    };
    edit.saveAndTweak = [self] {
        if (self)
            self->saveAndTweak();
    };
    // An ordinary lambda that returns a task, not a coroutine, so its capture isn't needed after
    // it returns. With the page gone it hands back a finished task, which the caller can still
    // await.
    edit.restartLoop = [self]() -> QCoro::Task<> {
        if (!self)
            return completedTask();
        return self->restartLoop();
    };
    return edit;
}

// Creates the widgets once and connects their signals. Labels and values that depend on the state
// are left blank here for rebuild to fill, and the strips and pickers stay empty until then.
void LoopLabScreen::buildPage()
{
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(12);

    auto* intro = new TextLabel(QStringLiteral("Chain bars into a groove — premade blocks or your own taps — loop it, then "
                                               "send it to the Studio as separate layers."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    intro->setWordWrap(true);
    column->addWidget(intro);

    column->addWidget(sectionCaption(QStringLiteral("START FROM A VIBE")));
    auto* vibes = new QHBoxLayout;
    auto* surprise = new Chip(QStringLiteral("🎲 Surprise me"));
    surprise->setObjectName(QStringLiteral("loopLab.surprise"));
    connect(surprise, &QAbstractButton::clicked, this, &LoopLabScreen::surpriseMe);
    vibes->addWidget(surprise);
    m_vibe = new Button(QString(), ButtonKind::outlined);
    m_vibe->setIconName(QStringLiteral("auto_awesome"));
    m_vibe->setObjectName(QStringLiteral("loopLab.vibe"));
    m_vibe->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_vibe, &QAbstractButton::clicked, this, [this] { fireAndForget(pickVibe()); });
    vibes->addWidget(m_vibe, 1);
    column->addLayout(vibes);

    m_songLabel = sectionCaption(QStringLiteral("SONG"));
    m_songLabel->setObjectName(QStringLiteral("loopLab.song"));
    column->addWidget(m_songLabel);
    column->addWidget(horizontalStrip(m_sectionStrip, 68));

    m_chordLine = new TextField(QStringLiteral("loopLab.chordLine"));
    m_chordLine->setObjectName(QStringLiteral("loopLab.chordLine"));
    m_chordLine->setHint(QStringLiteral("Am F C G"));
    m_chordLine->setIconName(QStringLiteral("queue_music"));
    // textEdited fires for user typing only, not when text is set from code, so the setText in
    // rebuild doesn't come back through this handler.
    connect(m_chordLine->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.setChordsText(text);
        tweaked();
    });
    auto* chordRow = new QHBoxLayout;
    chordRow->addWidget(m_chordLine, 1);
    auto* pick = new Button(QString(), ButtonKind::text);
    pick->setIconName(QStringLiteral("piano"));
    pick->setToolTip(QStringLiteral("Pick chords"));
    pick->setObjectName(QStringLiteral("loopLab.pickChords"));
    connect(pick, &QAbstractButton::clicked, this, [this] { fireAndForget(editChordsByPicker(editing())); });
    chordRow->addWidget(pick);
    column->addLayout(chordRow);

    auto* menus = new QHBoxLayout;
    m_key = new Button(QString(), ButtonKind::outlined);
    m_key->setObjectName(QStringLiteral("loopLab.key"));
    m_key->setIconName(QStringLiteral("arrow_drop_down"));
    connect(m_key, &QAbstractButton::clicked, this, [this] { fireAndForget(showKeyMenu()); });
    auto* progression = new Button(QStringLiteral("Progression"), ButtonKind::outlined);
    progression->setObjectName(QStringLiteral("loopLab.progression"));
    progression->setIconName(QStringLiteral("arrow_drop_down"));
    connect(progression, &QAbstractButton::clicked, this, [this] { fireAndForget(showProgressionMenu()); });
    for (Button* b : {m_key, progression}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        menus->addWidget(b, 1);
    }
    column->addLayout(menus);

    auto* tempo = new QHBoxLayout;
    m_bpm = new TextLabel(QString(), &TypeScale::displaySmall);
    m_bpm->setObjectName(QStringLiteral("loopLab.bpm"));
    m_bpm->setWeight(800);
    m_bpm->setMinimumWidth(80);
    tempo->addWidget(m_bpm);
    tempo->addWidget(new TextLabel(QStringLiteral("BPM"), &TypeScale::labelLarge, &ColorScheme::onSurfaceVariant));
    m_tempo = new Slider(50, 180);
    m_tempo->setObjectName(QStringLiteral("loopLab.tempo"));
    // While the slider moves, only the state and the labels follow. The loop is rendered again
    // when the drag ends, which avoids a new render for each step. The value is rounded to a whole
    // tempo: 119.6 becomes 120.
    connect(m_tempo, &Slider::changed, this, [this](double v) {
        m_state.bpm = int(std::lround(v));
        rebuild();
    });
    connect(m_tempo, &Slider::changeEnded, this, [this](double v) {
        m_state.bpm = int(std::lround(v));
        tweaked();
    });
    tempo->addWidget(m_tempo, 1);
    column->addLayout(tempo);

    // Drums.
    auto* drumBody = new QWidget;
    auto* drumColumn = new QVBoxLayout(drumBody);
    drumColumn->setContentsMargins(0, 0, 0, 0);
    auto* kits = new QWidget;
    m_kitPicker = new WrapLayout(6, kits);
    drumColumn->addWidget(kits);
    drumColumn->addWidget(horizontalStrip(m_barStrip, 92));
    auto* swing = new QHBoxLayout;
    swing->addWidget(new TextLabel(QStringLiteral("Swing"), &TypeScale::labelLarge));
    m_swing = new Slider(0.0, 1.0);
    m_swing->setObjectName(QStringLiteral("loopLab.swing"));
    connect(m_swing, &Slider::changed, this, [this](double v) {
        m_state.swing = v;
        rebuild();
    });
    // Unlike the tempo slider, the end of a swing drag also saves the state.
    connect(m_swing, &Slider::changeEnded, this, [this](double v) {
        m_state.swing = v;
        saveAndTweak();
    });
    swing->addWidget(m_swing, 1);
    m_swingValue = new TextLabel(QString(), &TypeScale::labelLarge);
    m_swingValue->setObjectName(QStringLiteral("loopLab.swingValue"));
    m_swingValue->setMinimumWidth(40);
    swing->addWidget(m_swingValue);
    drumColumn->addLayout(swing);
    m_drums = new Ingredient(QStringLiteral("loopLab.drums"), QStringLiteral("album"), QStringLiteral("Drums"), drumBody);

    // Bass.
    auto* bassBody = new QWidget;
    auto* bassColumn = new QVBoxLayout(bassBody);
    bassColumn->setContentsMargins(0, 0, 0, 0);
    auto* styles = new QWidget;
    m_styles = new WrapLayout(6, styles);
    bassColumn->addWidget(styles);
    auto* bassSounds = new QWidget;
    m_bassPicker = new WrapLayout(6, bassSounds);
    bassColumn->addWidget(bassSounds);
    m_bass = new Ingredient(QStringLiteral("loopLab.bass"), QStringLiteral("equalizer"), QStringLiteral("Bass"), bassBody);

    // Pad.
    auto* padSounds = new QWidget;
    m_padPicker = new WrapLayout(6, padSounds);
    m_pad = new Ingredient(QStringLiteral("loopLab.pad"), QStringLiteral("piano"), QStringLiteral("Chord pad"), padSounds);

    // Connects one layer to its switch and volume in the state through member pointers, so the
    // three layers share the same handlers. A toggle reaches the preview at once; a volume drag
    // only redraws until it ends, then updates the preview.
    const auto wire = [this](Ingredient* layer, bool LoopLabState::*on, double LoopLabState::*volume) {
        connect(layer, &Ingredient::toggled, this, [this, on](bool value) {
            m_state.*on = value;
            tweaked();
        });
        connect(layer, &Ingredient::volumeChanged, this, [this, volume](double v) {
            m_state.*volume = v;
            rebuild();
        });
        connect(layer, &Ingredient::volumeEnded, this, [this, volume](double v) {
            m_state.*volume = v;
            tweaked();
        });
    };
    wire(m_drums, &LoopLabState::drumsOn, &LoopLabState::drumVol);
    wire(m_bass, &LoopLabState::bassOn, &LoopLabState::bassVol);
    wire(m_pad, &LoopLabState::padOn, &LoopLabState::padVol);
    column->addWidget(m_drums);
    column->addWidget(m_bass);
    column->addWidget(m_pad);
    column->addStretch(1);

    m_play = new Button(QString(), ButtonKind::filled);
    m_play->setObjectName(QStringLiteral("loopLab.play"));
    m_play->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    placeProgress(m_play, m_playProgress);
    // The same button starts and stops the loop, deciding by the preview's state at the moment of
    // the click and not by the label it shows.
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        if (m_preview->playing())
            m_preview->stop();
        else
            fireAndForget(playOrRefresh());
    });
    m_send = new Button(QStringLiteral("To Studio"), ButtonKind::tonal);
    m_send->setObjectName(QStringLiteral("loopLab.toStudio"));
    placeProgress(m_send, m_sendProgress);
    connect(m_send, &QAbstractButton::clicked, this, [this] { fireAndForget(sendToStudio()); });
    auto* dock = new ToolDock({m_play, m_send});

    m_pill = new ToolHeaderPill(QString());
    m_pill->setObjectName(QStringLiteral("loopLab.pill"));
    ToolHeaderParts header;
    header.pill = m_pill;
    auto* scaffold = new ToolScaffold(m_scope.toolLookup(), QStringLiteral("loopLab"), nullptr, header, dock, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    scaffold->setScrollingBody(list, 720);
}

// Copies the whole state into the widgets and can be called after any change. It runs on edits,
// during slider drags and whenever the preview reports a change, so it doesn't save or start a
// render.
void LoopLabScreen::rebuild()
{
    const LoopLabState& s = m_state;
    m_pill->setText(QStringLiteral("%1 BPM · key of %2").arg(s.bpm).arg(keyName(s.key)));
    m_vibe->setLabel(s.vibeName.value_or(QStringLiteral("Start from a vibe")));
    const int songBars = s.songBars();
    // The bar count is shown only from one bar up; a song with no bars gets the plain caption.
    m_songLabel->setText(songBars >= 1 ? QStringLiteral("SONG  %1 bars").arg(songBars) : QStringLiteral("SONG"));
    // Writes the text only if it differs. While the user types, the state already matches the
    // field, and setting it again would move the cursor to the end.
    if (m_chordLine->text() != s.chordsText)
        m_chordLine->setText(s.chordsText);
    m_chordLine->setLabel(s.sections.size() == 1
            ? QStringLiteral("Chords (one bar each, loops)")
            : QStringLiteral("Chords — ") + s.section().name + QStringLiteral(" (one bar each)"));
    m_key->setLabel(QStringLiteral("Key of ") + keyName(s.key));
    m_bpm->setText(QString::number(s.bpm));
    // A slider being dragged is left alone so that the rebuild doesn't pull it away from the
    // pointer. The clamp affects only the slider: a state tempo of 200 is still shown as 200 in
    // the labels, with the slider at its upper end of 180.
    if (!m_tempo->isDragging())
        m_tempo->setValue(std::clamp(s.bpm, 50, 180));
    if (!m_swing->isDragging())
        m_swing->setValue(s.swing);
    // Swing is kept as a fraction and shown as a whole percentage, so 0.256 reads 26%.
    m_swingValue->setText(QString::number(std::lround(s.swing * 100)) + QLatin1Char('%'));
    m_drums->setOn(s.drumsOn);
    m_drums->setVolume(s.drumVol);
    m_bass->setOn(s.bassOn);
    m_bass->setVolume(s.bassVol);
    m_pad->setOn(s.padOn);
    m_pad->setVolume(s.padVol);
    rebuildStrips();
    rebuildPickers();

    const bool on = s.anythingOn();
    // Busy takes precedence over playing: if the loop is being mixed while it plays, the button
    // reads "Mixing…", loses its icon to the ring and can't be pressed.
    const bool busy = m_preview->busy(), playing = m_preview->playing();
    m_play->setLabel(busy ? QStringLiteral("Mixing…") : playing ? QStringLiteral("Stop") : QStringLiteral("Loop it"));
    m_play->setIconName(busy ? QString() : playing ? QStringLiteral("stop") : QStringLiteral("play_arrow"));
    m_playProgress->setVisible(busy);
    m_play->setEnabled(on && !busy);
    m_send->setIconName(m_sending ? QString() : QStringLiteral("equalizer"));
    m_sendProgress->setVisible(m_sending);
    m_send->setEnabled(on && !m_sending);
}

// Throws away the cards and creates them again from the state. Each card's handlers hold its index
// by value, which stays right only because adding, removing or moving an entry is followed by
// another rebuild.
void LoopLabScreen::rebuildStrips()
{
    clearLayout(m_sectionStrip);
    for (int i = 0; i < m_state.sections.size(); ++i)
        m_sectionStrip->addWidget(makeSectionCard(i, m_state.sections[i], LoopLabState::sectionBars(m_state.sections[i]),
            i == m_state.sectionIndex(), m_state.drumsOn, m_state.bassOn, m_state.padOn,
            [this, i] { selectSection(i); }, [this, i] { fireAndForget(editLoopSection(editing(), i)); }));
    // The add card is offered only below eight sections, so this is where the page enforces the
    // limit; the bar strip below follows the same rule.
    if (m_state.sections.size() < 8)
        m_sectionStrip->addWidget(makeAddSectionCard([this] { fireAndForget(addLoopSection(editing())); }));
    m_sectionStrip->addStretch(1);

    clearLayout(m_barStrip);
    // The names sit in a list parallel to the bars. value() returns a default instead of failing
    // when that list is shorter than the sequence.
    for (int i = 0; i < int(m_state.seq.size()); ++i)
        m_barStrip->addWidget(makeBarCard(i, m_state.seqNames.value(i), m_state.seq[std::size_t(i)],
            [this, i] { fireAndForget(editDrumSlot(editing(), i, false)); }));
    // The slot index is read at the time of the click and is one past the last bar: with three
    // bars it is 3, and the true flag marks it as a new bar, where existing cards pass false.
    if (m_state.seq.size() < 8)
        m_barStrip->addWidget(makeAddBarCard(
            [this] { fireAndForget(editDrumSlot(editing(), int(m_state.seq.size()), true)); }));
    m_barStrip->addStretch(1);
}

void LoopLabScreen::rebuildPickers()
{
    // Fills one row of chips for an int field of the state, given as a member pointer so that
    // kits, bass and pad share the code. If the current program isn't in the table, no chip is
    // selected. A click stores the program and then rebuilds, which replaces the chip that was
    // clicked.
    const auto picker = [this](QLayout* layout, const QString& name, const auto& choices, int current,
                            int LoopLabState::*field) {
        clearLayout(layout);
        for (const SoundChoice& c : choices) {
            auto* chip = new Chip(QString::fromUtf8(c.label));
            chip->setObjectName(name + QString::number(c.program));
            chip->setSelected(current == c.program);
            const int program = c.program;
            connect(chip, &QAbstractButton::clicked, this, [this, field, program] {
                m_state.*field = program;
                saveAndTweak();
            });
            layout->addWidget(chip);
        }
    };
    picker(m_kitPicker, QStringLiteral("loopLab.kit."), kKits, m_state.kit, &LoopLabState::kit);
    picker(m_bassPicker, QStringLiteral("loopLab.bassSound."), kBassSounds, m_state.bassProg, &LoopLabState::bassProg);
    picker(m_padPicker, QStringLiteral("loopLab.padSound."), kPadSounds, m_state.padProg, &LoopLabState::padProg);

    clearLayout(m_styles);
    for (int i = 0; i < int(kBassStyles.size()); ++i) {
        const std::string_view label = bassStyleLabel(kBassStyles[std::size_t(i)]);
        auto* chip = new Chip(QString::fromUtf8(label.data(), qsizetype(label.size())));
        chip->setObjectName(QStringLiteral("loopLab.style.%1").arg(i));
        // Custom lanes take precedence over a preset style: while they exist no style chip is lit,
        // even though bassStyle keeps its value, and the "My line…" chip is lit instead.
        chip->setSelected(!m_state.lanes && m_state.bassStyle == kBassStyles[std::size_t(i)]);
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            m_state.bassStyle = kBassStyles[std::size_t(i)];
            // Picking a style discards the custom lanes; if they stayed, the chosen style would
            // not show as selected.
            m_state.lanes.reset();
            saveAndTweak();
        });
        m_styles->addWidget(chip);
    }
    auto* myLine = new Chip(QStringLiteral("My line…"));
    myLine->setIconName(QStringLiteral("grid_on"));
    myLine->setObjectName(QStringLiteral("loopLab.myLine"));
    myLine->setSelected(m_state.lanes.has_value());
    // Only opens the editor. The chip becomes selected after a rebuild finds lanes in the state,
    // so leaving the editor without creating any changes nothing here.
    connect(myLine, &QAbstractButton::clicked, this, [this] { fireAndForget(editBassLanes(editing())); });
    m_styles->addWidget(myLine);
}

void LoopLabScreen::tweaked()
{
    rebuild();
    m_preview->tweaked(m_state);
}

QCoro::Task<> LoopLabScreen::persist() { return m_state.persist(m_scope.preferences()); }

// The save is started but not awaited, so the page and the preview are updated without waiting for
// the write to finish.
void LoopLabScreen::saveAndTweak()
{
    fireAndForget(persist());
    tweaked();
}

QCoro::Task<> LoopLabScreen::playOrRefresh() { return m_preview->playOrRefresh(m_state); }

// Stops first so that the loop starts over with the current state, where playOrRefresh alone would
// be called on a loop that may still be playing.
QCoro::Task<> LoopLabScreen::restartLoop()
{
    m_preview->stop();
    return m_preview->playOrRefresh(m_state);
}

void LoopLabScreen::selectSection(int index)
{
    m_state.selectSection(index);
    rebuild();
}

// Changes the key without rewriting the chord text. Chords already entered stay as they are; the
// new key is used for the labels and the next time a progression is chosen.
void LoopLabScreen::chooseKey(int key)
{
    m_state.key = key;
    rebuild();
    fireAndForget(persist());
}

// Turns the progression's steps into chord text using the key set at this moment, replacing the
// text that was there. An index outside the list is ignored.
void LoopLabScreen::chooseProgression(int index)
{
    if (index < 0 || index >= loopProgressions().size())
        return;
    m_state.setChordsText(resolveProgression(loopProgressions()[index].steps, m_state.key));
    saveAndTweak();
}

// Ignores an index outside the list. The leading :: selects the free function that changes the
// state; without it the name would resolve to this member.
void LoopLabScreen::applyVibe(int index)
{
    if (index < 0 || index >= loopVibes().size())
        return;
    ::applyVibe(m_state, loopVibes()[index]);
    saveAndTweak();
}

void LoopLabScreen::surpriseMe()
{
    ::applyVibe(m_state, surpriseVibe(m_parts.random));
    saveAndTweak();
}

// The page may be closed while the picker is open, so after the wait it is reached only through
// the guarded pointer. Closing the picker without a choice leaves the state unchanged.
QCoro::Task<> LoopLabScreen::pickVibe()
{
    QPointer<LoopLabScreen> self(this);
    QCoro::Task<std::optional<int>> picking = pickLoopVibe(this, m_state.vibeName);
    const std::optional<int> chosen = co_await std::move(picking);
    if (chosen && isStillShown(QPointer<QWidget>(self.data())))
        self->applyVibe(*chosen);
}

QCoro::Task<> LoopLabScreen::showKeyMenu()
{
    QPointer<LoopLabScreen> self(this);
    QList<PopupMenuItem> items;
    for (int k = 0; k < 12; ++k) {
        PopupMenuItem item;
        item.value = QString::number(k);
        item.label = QStringLiteral("Key of ") + keyName(k);
        // Brings the key into 0 to 11 before comparing, since % keeps the sign of a negative
        // number: -3 gives -3, then 9, and 14 gives 2. One item is therefore checked whatever the
        // stored key.
        item.checked = ((m_state.key % 12) + 12) % 12 == k;
        items.append(item);
    }
    QCoro::Task<std::optional<QString>> menu = showPopupMenu(m_key, items);
    const std::optional<QString> chosen = co_await std::move(menu);
    if (chosen && self)
        self->chooseKey(chosen->toInt());
}

QCoro::Task<> LoopLabScreen::showProgressionMenu()
{
    QPointer<LoopLabScreen> self(this);
    QList<PopupMenuItem> items;
    for (int i = 0; i < loopProgressions().size(); ++i) {
        PopupMenuItem item;
        // The item carries the list index as text; it is parsed back after the choice, and
        // chooseProgression checks its range again.
        item.value = QString::number(i);
        item.label = loopProgressions()[i].name;
        items.append(item);
    }
    QCoro::Task<std::optional<QString>> menu = showPopupMenu(m_chordLine, items);
    const std::optional<QString> chosen = co_await std::move(menu);
    if (chosen && self)
        self->chooseProgression(chosen->toInt());
}

// Asks where the loop should go, sends it, removes the layers it replaces and reports the result.
// Each wait is followed by a check that the page is still shown. It returns at once if no layer is
// on, a send is already running, or the controller or storage is missing.
QCoro::Task<> LoopLabScreen::sendToStudio()
{
    if (!m_state.anythingOn() || m_sending || !m_parts.performances || !m_parts.storage)
        co_return;
    QPointer<LoopLabScreen> self(this);
    // Also handed to the send itself, so that the work there can ask whether the page is still
    // showing.
    const auto shown = [self] { return isStillShown(QPointer<QWidget>(self.data())); };
    m_preview->stop();
    PerformanceController& controller = *m_parts.performances;
    ProjectPtr origin = m_inputs.projectId ? controller.byId(*m_inputs.projectId) : nullptr;
    QList<ProjectPtr> projects;
    // When the projects failed to load, the sheet gets an empty list and no origin, so it isn't
    // offered projects from a failed load.
    if (controller.loadError().isEmpty())
        for (const auto& p : controller.projects())
            projects.append(p);
    if (!controller.loadError().isEmpty())
        origin = nullptr;
    QCoro::Task<std::optional<LoopSendChoice>> asking = showLoopSendSheet(this, m_state, origin, projects);
    const std::optional<LoopSendChoice> choice = co_await std::move(asking);
    if (!choice || !shown())
        co_return;
    // Set only after a choice has been made, so cancelling the sheet has no flag to reset. From
    // here on, each path that finds the page still shown must clear it, or the send button would
    // stay disabled.
    m_sending = true;
    rebuild();

    SnackBarHost* messenger = SnackBarHost::of(this);
    // The host is looked up while the page is still in place and then tracked by a guarded
    // pointer, because it can be destroyed during the waits below.
    QPointer<SnackBarHost> host(messenger);
    std::optional<LoopSendOutcome> outcome;
    try {
        QCoro::Task<std::optional<LoopSendOutcome>> sending = sendLoopToStudio(controller, *m_parts.storage,
            *m_parts.renderer,
            LoopSendRequest{m_state, m_inputs.loopSpec, m_inputs.loopTrackId, choice->options, choice->project},
            shown);
        outcome = co_await std::move(sending);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Reported before the page check, so that a failure is recorded even if the user has
        // already left.
        reportUncaughtError(error);
        if (!shown())
            co_return;
        self->m_sending = false;
        self->rebuild();
        // A load error held by the controller is preferred to the text of the exception.
        const QString reason = controller.loadError().isEmpty() ? describeException(error) : controller.loadError();
        if (host)
            host->show(QStringLiteral("The loop couldn't be sent — ") + reason);
        co_return;
    }
    if (!shown())
        co_return;
    self->m_sending = false;
    self->rebuild();
    if (!outcome)
        co_return;
    const ProjectPtr target = outcome->target;
    // Old layers are removed only after the send has produced an outcome. A send that throws or
    // returns nothing ends earlier and doesn't get this far.
    QCoro::Task<QList<RemovedLoopLayer>> removing = removeLoopLayers(controller, target, outcome->plan);
    const QList<RemovedLoopLayer> removed = co_await std::move(removing);
    if (!shown())
        co_return;
    if (!removed.isEmpty())
        showUndoSnackBar(self, loopRemovalMessage(removed),
            [&controller, target, removed] { fireAndForget(restoreLoopLayers(controller, target, removed)); },
            host);
    // The loop went back into the project this page was opened for, so the page closes instead of
    // offering to open that project.
    if (origin && target == origin) {
        // The update message appears only when the plan removes nothing; otherwise hideCurrent
        // would take away the undo offer shown just above. One added role reads "1 new layer", two
        // read "2 new layers", and none reads "Loop updated in place".
        if (outcome->plan.isEdit() && outcome->plan.removeTracks.isEmpty() && host) {
            host->hideCurrent();
            const int added = int(outcome->plan.addRoles.size());
            host->show(added > 0 ? QStringLiteral("Loop updated — %1 new layer%2").arg(added).arg(added == 1 ? QString() : QStringLiteral("s"))
                                 : QStringLiteral("Loop updated in place"),
                std::nullopt, 2000);
        }
        closeRouteOf(self);
        co_return;
    }
    if (!host)
        co_return;
    host->hideCurrent();
    const QString id = target->id;
    // The snack bar stays until dismissed, so its action must work once this page has closed: it
    // holds the navigator the page was on and the route, not the page.
    QPointer<Navigator> nav(Navigator::of(self));
    // Copied out of the routes so that the action doesn't have to go through the page or its scope
    // later. It may be empty, which the action checks along with the navigator.
    const std::function<QWidget*(const QString&)> demoProject = m_scope.routes().demoProject;
    host->show(QStringLiteral("Loop sent as %1 layers — go record on top.").arg(outcome->roles.size()),
        SnackBarAction{QStringLiteral("Open"),
            [nav, id, demoProject] {
                if (nav && demoProject)
                    fireAndForget(openDemo(nav, demoProject(id)));
            }},
        SnackBarHost::untilClosed);
}
