/*
 * Builds the jam pad page and turns its controls into changes of a chord loop. The settings live
 * in the JamPadPlayer, and the widgets just mirror them. An edit writes to the player first, then
 * rebuildSlots() makes the chord cards anew and ends in refresh(), and restart() comes last so
 * that it works from the new values. The player's changed signal leads to refresh() as well, which
 * is how the highlight moves from card to card. pickChord() and toLoopLab() are coroutines that
 * wait on a sheet, the player or another page, and check that the screen is still shown before
 * they use it again.
 */
#include "features/tools/screens/jam_pad_screen.h"

#include "core/async.h"
#include "features/lyrics/key_theory.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/bottom_dock.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/slider.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The small heading above each group of controls; the constructor also uses it for the summary
// text, which refresh() fills in.
TextLabel* label(const QString& text)
{
    auto* l = new TextLabel(text, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    l->setWeight(700);
    l->setLetterSpacing(0.6);
    return l;
}

// One slot of the row: numeral, chord name, bars and a dot per beat.
class JamSlotCard final : public QAbstractButton
{
public:
    // Everything but the highlight is fixed here, so a change of key, meter, bars or feel needs a
    // new card, which rebuildSlots() makes. onRemove is used only when removable is true.
    JamSlotCard(QString roman, QString chord, int beats, int bars, std::vector<JamHit> hits, bool removable,
        std::function<void()> onRemove)
        : m_roman(std::move(roman)), m_chord(std::move(chord)), m_beats(beats), m_bars(bars), m_hits(std::move(hits))
    {
        // Comes before the × is placed, because width() is read below: 108 - 28 puts the 24 px
        // button at x = 80, which leaves 4 px to the right edge.
        setFixedSize(108, 118);
        setCursor(Qt::PointingHandCursor);
        if (removable) {
            // A child button takes the press itself, so a click on the × doesn't also count as a
            // click on the card, which would open the chord sheet.
            auto* remove = new QAbstractButtonProxy(this, std::move(onRemove));
            remove->setGeometry(width() - 28, 4, 24, 24);
            m_remove = remove;
        }
        connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
    }

    // Null on a card that can't be removed, so the caller has to test it.
    QWidget* removeButton() const { return m_remove; }
    void setActive(bool active)
    {
        // refresh() calls this for each card whenever the player changes; without the test each
        // call would begin another fade to the state the card already has.
        if (active == m_active)
            return;
        m_active = active;
        // The fade sets out from the mix now on screen, not from a fixed 0 or 1, so a card that is
        // only partly lit doesn't jump.
        const double from = m_mix, to = active ? 1.0 : 0.0;
        animate(this, 200, QEasingCurve::InOutCubic, [this, from, to](double t) {
            m_mix = from + (to - from) * t;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = uiColours();
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        // Mixes two colours channel by channel, alpha included: with m_mix at 0.25 the result is
        // three quarters a and one quarter b.
        const auto blend = [this](const QColor& a, const QColor& b) {
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * m_mix),
                float(a.greenF() + (b.greenF() - a.greenF()) * m_mix), float(a.blueF() + (b.blueF() - a.blueF()) * m_mix),
                float(a.alphaF() + (b.alphaF() - a.alphaF()) * m_mix));
        };
        // The border grows from 1 px at rest to 2 px when lit. The box is inset by 1 px, so the
        // outer half of the thicker stroke still fits inside the widget.
        p.setPen(QPen(blend(c.outlineVariant, c.primary), 1 + m_mix));
        p.setBrush(blend(c.surfaceContainerHigh, c.primaryContainer));
        p.drawRoundedRect(box, 16, 16);
        // A soft glow inside the edge while the playhead is here.
        p.setBrush(Qt::NoBrush);
        // Four outlines, each 2 px further in and fainter: at full mix the opacities are 0.18,
        // 0.09, 0.06 and 0.045. A resting card skips the loop.
        for (int ring = 1; ring <= 4 && m_mix > 0; ++ring) {
            p.setPen(QPen(withOpacity(c.primary, 0.18 * m_mix / ring), 2.0));
            p.drawRoundedRect(box.adjusted(2 * ring, 2 * ring, -2 * ring, -2 * ring), 15 - ring, 15 - ring);
        }
        QFont small = font();
        small.setPixelSize(11);
        small.setWeight(QFont::DemiBold);
        p.setFont(small);
        p.setPen(c.onSurfaceVariant);
        p.drawText(QRect(10, 8, 60, 16), Qt::AlignLeft | Qt::AlignVCenter, m_roman);
        QFont name = font();
        name.setPixelSize(18);
        name.setWeight(QFont::Bold);
        p.setFont(name);
        p.setPen(c.onSurface);
        p.drawText(QRect(0, 32, width(), 28), Qt::AlignCenter, m_chord);
        if (m_bars > 1) {
            p.setFont(small);
            p.setPen(c.onSurfaceVariant);
            p.drawText(QRect(0, 60, width(), 16), Qt::AlignCenter, QStringLiteral("× %1 bars").arg(m_bars));
        }
        const double spacing = 13;
        // Centres the row of dots whatever the meter: with 4 beats it starts at 54 - 19.5 = 34.5
        // and ends at 73.5, with 7 beats it runs from 15 to 93, still inside the 108 px card.
        const double x0 = width() / 2.0 - (m_beats - 1) * spacing / 2;
        for (int b = 0; b < m_beats; ++b) {
            // A beat with no entry in m_hits gets the small hollow ring. A hit at full velocity is
            // solid, a softer one is drawn at 0.55 opacity.
            const auto hit = std::find_if(m_hits.begin(), m_hits.end(), [b](const JamHit& h) { return h.beat == b; });
            const QPointF centre(x0 + b * spacing, height() - 18);
            if (hit != m_hits.end()) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(c.primary, hit->velocity >= 1.0 ? 1.0 : 0.55));
                p.drawEllipse(centre, 4.5, 4.5);
            } else {
                p.setPen(QPen(c.outlineVariant, 1.2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(centre, 3, 3);
            }
        }
    }

private:
    // The small "×" in the corner.
    class QAbstractButtonProxy final : public QAbstractButton
    {
    public:
        QAbstractButtonProxy(QWidget* parent, std::function<void()> onClick) : QAbstractButton(parent)
        {
            setCursor(Qt::PointingHandCursor);
            auto* icon = new IconLabel(QStringLiteral("close"), 14, &ColorScheme::onSurfaceVariant, this);
            icon->setGeometry(5, 5, 14, 14);
            // Lets presses on the icon land on the button beneath it.
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            connect(this, &QAbstractButton::clicked, this, [onClick] { onClick(); });
        }

    protected:
        // QAbstractButton leaves paintEvent pure virtual, so a body is required even though the
        // child icon is all there is to see.
        void paintEvent(QPaintEvent*) override {}
    };

    QString m_roman, m_chord;
    int m_beats, m_bars;
    std::vector<JamHit> m_hits;
    bool m_active = false;
    double m_mix = 0.0; // 0 resting … 1 under the playhead
    QWidget* m_remove = nullptr;
};

class AddTile final : public QAbstractButton
{
public:
    AddTile()
    {
        setFixedSize(52, 118);
        setCursor(Qt::PointingHandCursor);
        auto* icon = new IconLabel(QStringLiteral("add"), 22, &ColorScheme::primary, this);
        // Centred by hand: (52 - 22) / 2 = 15 and (118 - 22) / 2 = 48. A new tile size needs new
        // numbers here.
        icon->setGeometry(15, 48, 22, 22);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(uiColours().outlineVariant, 1));
        p.setBrush(Qt::NoBrush);
        // The half pixel puts the centre of the 1 px pen in the middle of a pixel, so the straight
        // edges come out sharp instead of smeared over two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// A free coroutine that is given all it needs, so it doesn't touch the jam pad while it waits on
// the pushed page. The page's result is dropped.
QCoro::Task<> openLoopLab(Navigator* navigator, QWidget* page)
{
    const QString name = QStringLiteral("loopLab");
    QCoro::Task<QVariant> pushing = navigator->pushPage(page, name);
    co_await std::move(pushing);
}

} // namespace

// routes is kept as a reference and must outlive the screen. tools is just passed on to the
// scaffold, and the player is owned from here on.
JamPadScreen::JamPadScreen(const ToolLookup& tools, const AppRoutes& routes, std::unique_ptr<JamPadPlayer> player,
    QWidget* parent)
    : QWidget(parent), m_routes(routes), m_player(std::move(player))
{
    setObjectName(QStringLiteral("jamPad"));
    connect(m_player.get(), &JamPadPlayer::changed, this, &JamPadScreen::refresh);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(10);

    column->addWidget(label(QStringLiteral("KEY")));
    auto* keys = new QWidget;
    auto* keyWrap = new WrapLayout(6, keys);
    for (const QString& key : jamKeys()) {
        auto* chip = new Chip(key);
        // refresh() finds the selected key by comparing this name with the prefix plus the
        // player's key, so the prefix must be the same in both places.
        chip->setObjectName(QStringLiteral("jamPad.key.") + key);
        // The key is captured by copy, since the handler runs long after the loop's reference has
        // ended.
        connect(chip, &QAbstractButton::clicked, this, [this, key] { setKey(key); });
        keyWrap->addWidget(chip);
        m_keyChips.append(chip);
    }
    column->addWidget(keys);

    column->addWidget(label(QStringLiteral("START FROM")));
    auto* presets = new QWidget;
    auto* presetWrap = new WrapLayout(6, presets);
    for (int i = 0; i < jamPresets().size(); ++i) {
        auto* chip = new Chip(jamPresets()[i].name);
        chip->setIconName(QStringLiteral("play_arrow"));
        chip->setObjectName(QStringLiteral("jamPad.preset.%1").arg(i));
        connect(chip, &QAbstractButton::clicked, this, [this, i] { usePreset(i); });
        presetWrap->addWidget(chip);
    }
    column->addWidget(presets);

    auto* barsRow = new QHBoxLayout;
    barsRow->addWidget(label(QStringLiteral("THE BARS")));
    barsRow->addStretch(1);
    m_summary = label(QString());
    m_summary->setObjectName(QStringLiteral("jamPad.summary"));
    barsRow->addWidget(m_summary);
    column->addLayout(barsRow);

    auto* slotRow = new QHBoxLayout;
    m_row = new ReorderableList(Qt::Horizontal);
    m_row->setSpacing(8);
    connect(m_row, &ReorderableList::reordered, this, &JamPadScreen::reorder);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The cards are 118 px high, and the other 14 px are for the horizontal bar. That bar is kept
    // on so the space for the cards doesn't change when the row outgrows the width.
    scroll->setFixedHeight(132);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_row);
    slotRow->addWidget(scroll, 1);
    auto* add = new AddTile;
    add->setObjectName(QStringLiteral("jamPad.addSlot"));
    connect(add, &QAbstractButton::clicked, this, &JamPadScreen::addSlot);
    m_addTile = add;
    slotRow->addWidget(add, 0, Qt::AlignTop);
    column->addLayout(slotRow);
    auto* hint = new TextLabel(QStringLiteral("Tap a bar to change its chord · hold & drag to move it · × removes · + adds"),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);

    column->addWidget(label(QStringLiteral("BEATS PER BAR")));
    auto* beats = new QWidget;
    auto* beatWrap = new WrapLayout(6, beats);
    // refresh() works out a chip's meter as its index + 2, so the loop has to start at 2 and go up
    // in ones.
    for (int b = 2; b <= 7; ++b) {
        auto* chip = new Chip(QStringLiteral("%1/4").arg(b));
        chip->setObjectName(QStringLiteral("jamPad.beats.%1").arg(b));
        connect(chip, &QAbstractButton::clicked, this, [this, b] { setBeats(b); });
        beatWrap->addWidget(chip);
        m_beatChips.append(chip);
    }
    column->addWidget(beats);

    column->addWidget(label(QStringLiteral("BARS PER CHORD")));
    m_bars = new SegmentedControl(QStringLiteral("jamPad.barsPerChord"),
        {Segment{QStringLiteral("1 bar")}, Segment{QStringLiteral("2 bars")}, Segment{QStringLiteral("4 bars")}}, 0);
    m_bars->setObjectName(QStringLiteral("jamPad.barsPerChord"));
    // Segments 0, 1 and 2 mean 1, 2 and 4 bars, and an index outside the list falls back to 1.
    // refresh() holds the reverse mapping.
    connect(m_bars, &SegmentedControl::picked, this, [this](int i) { setBarsPerChord(QList<int>{1, 2, 4}.value(i, 1)); });
    column->addWidget(m_bars);

    column->addWidget(label(QStringLiteral("FEEL")));
    m_feel = new SegmentedControl(QStringLiteral("jamPad.feel"),
        {Segment{jamStrumLabel(JamStrum::one)}, Segment{jamStrumLabel(JamStrum::half)},
            Segment{jamStrumLabel(JamStrum::every)}},
        1);
    m_feel->setObjectName(QStringLiteral("jamPad.feel"));
    // The index is cast straight to JamStrum, and refresh() casts it back, so the segments must
    // stay in the order of the enum's values.
    connect(m_feel, &SegmentedControl::picked, this, [this](int i) { setStrum(JamStrum(i)); });
    column->addWidget(m_feel);

    auto* tempoRow = new QHBoxLayout;
    tempoRow->addWidget(label(QStringLiteral("TEMPO")));
    tempoRow->addStretch(1);
    m_bpm = new TextLabel(QString(), &TypeScale::titleSmall);
    m_bpm->setWeight(700);
    m_bpm->setObjectName(QStringLiteral("jamPad.bpm"));
    tempoRow->addWidget(m_bpm);
    column->addLayout(tempoRow);
    m_tempo = new Slider(40, 200);
    // 160 steps over the range 40 to 200 make each step 1 bpm.
    m_tempo->setDivisions(160);
    m_tempo->setObjectName(QStringLiteral("jamPad.tempo"));
    // During a drag the tempo is stored and shown, but the loop isn't restarted. That waits for
    // changeEnded, so a drag through thirty values asks for one restart and not thirty.
    connect(m_tempo, &Slider::changed, this, [this](double v) {
        m_player->bpm = v;
        refresh();
    });
    connect(m_tempo, &Slider::changeEnded, this, [this](double v) {
        m_player->bpm = v;
        changed();
    });
    column->addWidget(m_tempo);
    column->addStretch(1);

    m_play = new Button(QString(), ButtonKind::filled);
    m_play->setObjectName(QStringLiteral("jamPad.play"));
    m_play->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_play, &QAbstractButton::clicked, this, [this] { fireAndForget(m_player->toggle()); });
    auto* toLab = new Button(QStringLiteral("To Loop Lab"), ButtonKind::tonal);
    toLab->setIconName(QStringLiteral("all_inclusive"));
    toLab->setObjectName(QStringLiteral("jamPad.toLoopLab"));
    connect(toLab, &QAbstractButton::clicked, this, [this] { fireAndForget(toLoopLab()); });
    auto* dock = new ToolDock({m_play, toLab});

    auto* scaffold = new ToolScaffold(tools, QStringLiteral("jamPad"), nullptr, {}, dock, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    scaffold->setScrollingBody(list, 560);
    // Has to come after the widgets are made: it ends in refresh(), which writes to the summary,
    // the slider, the play button and others through pointers that are null until set above.
    rebuildSlots();
}

// Members are destroyed before the QWidget base deletes the child widgets, so the player is
// already gone when the children go. Nothing in their destruction may reach for it.
JamPadScreen::~JamPadScreen() = default;

// The way for an edit that leaves the cards as they are, which here is the tempo. Edits that show
// on the cards go through rebuildSlots() instead.
void JamPadScreen::changed()
{
    refresh();
    fireAndForget(m_player->restart());
}

// Replaces all cards instead of patching them. m_cards ends up in the order of chordSlots, and
// refresh() relies on that when it matches the playhead by index.
void JamPadScreen::rebuildSlots()
{
    const QList<DiatonicChord> family = diatonicChords(m_player->key);
    const std::vector<JamHit> hits = jamHits(m_player->strum, m_player->beats);
    m_row->clear();
    m_cards.clear();
    // A lone card gets no ×, in line with the limit that removeSlot() enforces.
    const bool removable = m_player->chordSlots.size() > 1;
    for (const JamSlot& slot : m_player->chordSlots) {
        // A degree outside the family is shown as the nearest chord: in a family of seven, 9
        // becomes 6 and -1 becomes 0. The stored degree isn't changed.
        const DiatonicChord& chord = family.at(std::clamp(slot.degree, 0, int(family.size()) - 1));
        // The handlers keep the id and not the position, because a slot's position shifts when
        // others are moved or removed.
        const int id = slot.id;
        auto* card = new JamSlotCard(chord.roman, chord.name, m_player->beats, m_player->barsPerChord, hits, removable,
            [this, id] { removeSlot(id); });
        card->setObjectName(QStringLiteral("jamPad.slot.%1").arg(id));
        if (QWidget* remove = card->removeButton())
            remove->setObjectName(QStringLiteral("jamPad.slot.%1.remove").arg(id));
        connect(card, &QAbstractButton::clicked, this, [this, id] { fireAndForget(pickChord(id)); });
        m_row->addRow(card, card);
        m_cards.append(card);
    }
    refresh();
}

// Copies the player's state into the widgets without changing it or restarting the loop.
void JamPadScreen::refresh()
{
    const JamPadPlayer& p = *m_player;
    for (Chip* chip : m_keyChips)
        chip->setSelected(chip->objectName() == QStringLiteral("jamPad.key.") + p.key);
    for (int i = 0; i < m_beatChips.size(); ++i)
        m_beatChips[i]->setSelected(i + 2 == p.beats);
    m_summary->setText(QStringLiteral("%1 × %2 bar%3 of %4/4")
                           .arg(p.chordSlots.size())
                           .arg(p.barsPerChord)
                           .arg(p.barsPerChord == 1 ? QString() : QStringLiteral("s"))
                           .arg(p.beats));
    // The reverse of the constructor's list: 4 bars is segment 2, 2 bars is segment 1, and any
    // other value shows as segment 0.
    m_bars->setSelectedIndex(p.barsPerChord == 4 ? 2 : p.barsPerChord == 2 ? 1 : 0);
    m_feel->setSelectedIndex(int(p.strum));
    m_bpm->setText(QStringLiteral("%1 bpm").arg(std::lround(p.bpm)));
    // A value set during a drag would pull the knob away from the pointer, so the slider is left
    // alone until the drag is over.
    if (!m_tempo->isDragging())
        m_tempo->setValue(p.bpm);
    // Eight slots is the limit that addSlot() checks too, so both numbers must change together.
    m_addTile->setVisible(p.chordSlots.size() < 8);
    // The cast holds because rebuildSlots() puts nothing but JamSlotCards in the list. The
    // playhead is compared as a position in the row, not as a slot id, and when the loop stops all
    // cards fade back.
    for (int i = 0; i < m_cards.size(); ++i)
        static_cast<JamSlotCard*>(m_cards[i])->setActive(p.playing() && p.playheadSlot() == i);
    m_play->setIconName(p.playing() ? QStringLiteral("stop") : QStringLiteral("play_arrow"));
    // Preparing is tested first, so its label wins even when playing() is true as well. The icon
    // depends on playing() alone.
    m_play->setLabel(p.preparing() ? QStringLiteral("Preparing loop…")
            : p.playing()          ? QStringLiteral("Stop")
                                   : QStringLiteral("Play loop"));
}

// Slots store scale degrees and not chord names, so a new key transposes the whole row: the slots
// stay, and the names are worked out again for the new cards.
void JamPadScreen::setKey(const QString& key)
{
    m_player->key = key;
    rebuildSlots();
    fireAndForget(m_player->restart());
}

// Drops the present slots and gives the preset's chords new ids. An id kept from before, such as
// the one in a waiting pickChord(), then no longer matches a slot.
void JamPadScreen::usePreset(int index)
{
    if (index < 0 || index >= jamPresets().size())
        return;
    m_player->chordSlots.clear();
    for (int degree : jamPresets()[index].degrees)
        m_player->chordSlots.append(JamSlot{m_player->nextSlotId++, degree});
    rebuildSlots();
    fireAndForget(m_player->restart());
}

// The new slot repeats the last chord. last() needs a list that isn't empty, which is one reason
// why removeSlot() keeps at least one slot.
void JamPadScreen::addSlot()
{
    if (m_player->chordSlots.size() >= 8)
        return;
    m_player->chordSlots.append(JamSlot{m_player->nextSlotId++, m_player->chordSlots.last().degree});
    rebuildSlots();
    // After the next layout, ease the row to its new end.
    QPointer<QScrollArea> scroll =
        qobject_cast<QScrollArea*>(m_row->parentWidget() ? m_row->parentWidget()->parentWidget() : nullptr);
    // The scroll bar's maximum still belongs to the old row until the layout has run, so it's read
    // in this deferred call. The QPointer turns null if the scroll area is deleted in the
    // meantime.
    QTimer::singleShot(0, this, [scroll] {
        if (!scroll || !scroll->isVisible())
            return;
        QScrollBar* bar = scroll->horizontalScrollBar();
        const int from = bar->value(), to = bar->maximum();
        // Moves by a share of the distance: from 40 to 160, t = 0.5 sets 100.
        animate(bar, 300, QEasingCurve::OutCubic, [bar, from, to](double t) { bar->setValue(from + int((to - from) * t)); });
    });
    fireAndForget(m_player->restart());
}

// Keeps at least one slot. An id that matches nothing removes nothing, though the cards are still
// rebuilt and the loop restarted.
void JamPadScreen::removeSlot(int id)
{
    if (m_player->chordSlots.size() <= 1)
        return;
    m_player->chordSlots.removeIf([id](const JamSlot& s) { return s.id == id; });
    rebuildSlots();
    fireAndForget(m_player->restart());
}

// to is the index the slot has after the move: with A B C D, reorder(0, 2) gives B C A D. The
// slots keep their ids.
void JamPadScreen::reorder(int from, int to)
{
    auto& chordSlots = m_player->chordSlots;
    if (from < 0 || from >= chordSlots.size() || to < 0 || to >= chordSlots.size())
        return;
    chordSlots.move(from, to);
    rebuildSlots();
    fireAndForget(m_player->restart());
}

// Needs new cards, because each one draws a dot per beat from the number it was built with.
void JamPadScreen::setBeats(int beats)
{
    m_player->beats = beats;
    rebuildSlots();
    fireAndForget(m_player->restart());
}

// The cards are remade for their "× 2 bars" line, which is left out at one bar.
void JamPadScreen::setBarsPerChord(int bars)
{
    m_player->barsPerChord = bars;
    rebuildSlots();
    fireAndForget(m_player->restart());
}

// rebuildSlots() asks jamHits() for the new pattern, which decides the beats that get a filled
// dot.
void JamPadScreen::setStrum(JamStrum strum)
{
    m_player->strum = strum;
    rebuildSlots();
    fireAndForget(m_player->restart());
}

// Offers the key's chords in a sheet and waits for a choice. The slot is looked up by id again
// afterwards, since the row can change during the wait and leave the first iterator invalid. If
// the slot is gone, no degree changes.
QCoro::Task<> JamPadScreen::pickChord(int id)
{
    QPointer<JamPadScreen> self(this);
    const auto slot = std::find_if(m_player->chordSlots.begin(), m_player->chordSlots.end(),
        [id](const JamSlot& s) { return s.id == id; });
    if (slot == m_player->chordSlots.end())
        co_return;
    const int current = slot->degree;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 20);
    const QList<DiatonicChord> family = diatonicChords(m_player->key);
    for (int i = 0; i < family.size(); ++i) {
        auto* row = new Button(QString(), ButtonKind::text);
        row->setObjectName(QStringLiteral("jamPad.chord.%1").arg(i));
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* inner = new QHBoxLayout(row);
        inner->setContentsMargins(12, 4, 12, 4);
        auto* roman = new TextLabel(family[i].roman, &TypeScale::titleSmall);
        roman->setWeight(700);
        roman->setFixedWidth(36);
        roman->setAlignment(Qt::AlignCenter);
        inner->addWidget(roman);
        inner->addWidget(new TextLabel(family[i].name, &TypeScale::bodyLarge), 1);
        if (i == current) {
            auto* check = new IconLabel(QStringLiteral("check"), 20, &ColorScheme::primary);
            check->setObjectName(QStringLiteral("jamPad.chord.%1.check").arg(i));
            inner->addWidget(check);
        }
        // Presses on the labels and the tick have to land on the row, as it's the row's click that
        // closes the sheet.
        for (QWidget* w : row->findChildren<QWidget*>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setMinimumHeight(44);
        // The row's index is the chord's degree, and it travels back as the sheet's result.
        connect(row, &QAbstractButton::clicked, row, [row, i] { closeRouteOf(row, i); });
        column->addWidget(row);
    }
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    options.name = QStringLiteral("jamPad.chordSheet");
    QCoro::Task<QVariant> showing = showBottomSheet(this, content, options);
    const QVariant answer = co_await std::move(showing);
    // An invalid answer means no chord was picked. The screen may also have gone during the wait,
    // so self is tested before any member is used.
    if (!answer.isValid() || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    for (JamSlot& s : self->m_player->chordSlots)
        if (s.id == id)
            s.degree = answer.toInt();
    self->rebuildSlots();
    fireAndForget(self->m_player->restart());
}

QCoro::Task<> JamPadScreen::toLoopLab()
{
    QPointer<JamPadScreen> self(this);
    // toggle() on a stopped loop would start it, so it's called only while playing. Waiting for it
    // lets the stop finish before the other page opens.
    if (m_player->playing()) {
        QCoro::Task<> stopping = m_player->toggle();
        co_await std::move(stopping);
    }
    // The order matters: m_routes is read only once the screen is known to be there. An unset
    // loopLab route ends the hand-off.
    if (!isStillShown(QPointer<QWidget>(self.data())) || !m_routes.loopLab)
        co_return;
    LoopLabInputs inputs;
    // The chords go over as one string with a space between the names, in the order of the row.
    inputs.chords = jamChordNames(m_player->key, m_player->chordSlots).join(QLatin1Char(' '));
    inputs.key = jamKeyPitchClass(m_player->key);
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QCoro::Task<> opening = openLoopLab(navigator, m_routes.loopLab(std::move(inputs)));
    co_await std::move(opening);
}
