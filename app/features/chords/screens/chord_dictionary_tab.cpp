/*
 * Builds the chord dictionary page, where the user chooses an instrument, root and chord type,
 * sees the diagrams or piano keys and can hear the chord. The selection lives in m_instrument,
 * m_root and m_suffix; each select method changes one of them and calls rebuild(), which redraws
 * everything that depends on it. Roots and types come from the guitar's dataset for all
 * instruments, while diagrams() and playChord() use the chosen instrument. In pick mode an extra
 * button emits the chord's name through picked().
 */
#include "features/chords/screens/chord_dictionary_tab.h"

#include "core/async.h"
#include "features/chords/chord_shape_dataset.h"
#include "features/chords/key_matching.h"
#include "features/chords/screens/chord_position_card.h"
#include "features/chords/screens/piano_keyboard.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/theme/theme.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "models/user_profile.h"
#include "services/tone/tone_player.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The chords tool's category colour, as the registry gives it.
const QColor kChordsColour = QColor::fromRgba(0xFF43388A);

// Passes the length explicitly, since a string_view need not end in a null character.
QString fromStd(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Returns the scroll area for the page and hands back, through row, the layout inside it that the
// caller fills with chips. The scroll area owns the content widget, which owns the layout, so row
// is valid only as long as the scroll area.
QScrollArea* sidewaysRow(QHBoxLayout*& row, int height)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(height);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    row = new QHBoxLayout(content);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(8);
    scroll->setWidget(content);
    return scroll;
}

// Empties the row but keeps the layout for refilling. Widgets go through deleteLater() because a
// chip's own click leads here by way of rebuild(), and deleting it at once would destroy it while
// its signal is still being delivered. Stretches have no widget, so only their layout item is
// deleted.
void clearRow(QHBoxLayout* row)
{
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// A clickable area that enlarges the piano voicing.
class PianoArea final : public QWidget
{
public:
    // The voicing is copied into m_voicing before the parameter is moved into the small keyboard,
    // because the enlarged view later needs its own copy.
    PianoArea(std::vector<PianoNote> voicing, QString chordName)
        : m_voicing(voicing)
        , m_name(std::move(chordName))
    {
        setObjectName(QStringLiteral("chords.piano"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new PianoChord(std::move(voicing)), 1);
        auto* enlarge = new IconLabel(QStringLiteral("open_in_full"), 20, &ColorScheme::onSurfaceVariant);
        // The icon and the keyboard let mouse events through, so a click on either reaches this
        // widget and its mouseReleaseEvent().
        enlarge->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(enlarge, 0, Qt::AlignTop);
        findChild<PianoChord*>()->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press that is dragged off the area and released outside does nothing.
        if (!rect().contains(event->position().toPoint()))
            return;
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("chords.zoom"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 20, 24, 16);
        column->setSpacing(12);
        auto* title = new TextLabel(m_name, &TypeScale::titleLarge);
        title->setObjectName(QStringLiteral("chords.zoom.title"));
        title->setWeight(800);
        column->addWidget(title);
        auto* piano = new PianoChord(m_voicing);
        piano->setMinimumWidth(480);
        column->addWidget(piano);
        column->addWidget(new TextLabel(QStringLiteral("Tap anywhere to close"), &TypeScale::bodySmall,
                              &ColorScheme::onSurfaceVariant),
            0, Qt::AlignHCenter);
        // Sends the dialog content's events through eventFilter() below, which closes the dialog
        // on a mouse release. Qt removes the filter by itself if this area is deleted first.
        content->installEventFilter(this);
        // The lambda captures nothing and takes its pointers as parameters on purpose: parameters
        // are copied into the coroutine's frame, while captures would stay in the temporary
        // lambda, which is gone by the time the coroutine resumes.
        fireAndForget([](QWidget* context, QWidget* shown) -> QCoro::Task<> {
            co_await showDialog(context, shown, true, QStringLiteral("chordZoom"));
        }(this, content));
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because the filter is installed only on the zoom content, a QWidget.
        // Returning false afterwards lets the event continue to its target.
        if (event->type() == QEvent::MouseButtonRelease)
            closeRouteOf(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::vector<PianoNote> m_voicing;
    QString m_name;
};

} // namespace

// Creates the fixed parts once and leaves everything that depends on the selection to the closing
// rebuild(). The dataset is passed by reference and read again on each rebuild. A missing player
// is allowed and makes playChord() do nothing.
ChordDictionaryTab::ChordDictionaryTab(const UserProfile& profile, std::unique_ptr<TonePlayer> player, bool pick,
    const QString& songKey, const ChordShapeDataset& shapes, QWidget* parent)
    : QWidget(parent)
    , m_shapes(shapes)
    , m_player(std::move(player))
    , m_pick(pick)
{
    setObjectName(QStringLiteral("chords.dictionary"));
    std::vector<std::string> roots = m_shapes.roots(Instrument::guitar);
    for (const std::string& root : roots)
        m_keys << QString::fromStdString(root);
    // A stored name that matches no instrument falls back to the guitar.
    m_instrument = instrumentFromName(profile.defaultInstrument.toStdString()).value_or(Instrument::guitar);
    // A minor key selects its own root, so "Am" selects A, but the chord type is not changed to
    // minor. With an empty or unreadable key, m_root keeps its initial value.
    if (const auto root = rootMatchingKey(songKey.toStdString(), roots))
        m_root = QString::fromStdString(*root);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    column->addWidget(sidewaysRow(m_instrumentRow, 58));
    // These chips are created once, unlike the root and type chips. They must stay in the order of
    // kInstruments, because rebuild() pairs chip i with instrument i.
    for (Instrument instrument : kInstruments) {
        auto* chip = new Chip(fromStd(instrumentLabel(instrument)));
        chip->setObjectName(QStringLiteral("chords.instrument.") + fromStd(instrumentName(instrument)));
        chip->setIconName(instrument == Instrument::piano ? QStringLiteral("piano") : QStringLiteral("music_note"));
        connect(chip, &QAbstractButton::clicked, this, [this, instrument] { selectInstrument(instrument); });
        m_instrumentRow->addWidget(chip);
        m_instrumentChips << chip;
    }
    m_instrumentRow->addStretch(1);

    const auto label = [](const QString& text) {
        auto* l = new TextLabel(text.toUpper(), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
        l->setWeight(800);
        l->setLetterSpacing(1.2);
        l->setContentsMargins(16, 4, 16, 0);
        return l;
    };
    column->addWidget(label(QStringLiteral("Root")));
    column->addWidget(sidewaysRow(m_rootRow, 56));
    column->addWidget(label(QStringLiteral("Type")));
    column->addWidget(sidewaysRow(m_typeRow, 56));

    auto* header = new Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(22));
    header->setObjectName(QStringLiteral("chords.header"));
    // Mixes the category colour into the surface colour channel by channel, at 28 percent in a
    // dark theme and 12 percent otherwise. The weights add up to 1, so each channel stays in
    // range. The theme is read inside the callback, so each run uses the colours of that moment.
    followTheme(header, [header] {
        const QColor base = uiColours().surfaceContainerHigh;
        const double a = uiTheme().brightness == Brightness::dark ? 0.28 : 0.12;
        header->setColour(QColor::fromRgbF(base.redF() * (1 - a) + kChordsColour.redF() * a,
            base.greenF() * (1 - a) + kChordsColour.greenF() * a, base.blueF() * (1 - a) + kChordsColour.blueF() * a));
    });
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(18, 14, 14, 14);
    headerColumn->setSpacing(10);
    auto* headerRow = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = new ElidedLabel(QString(), uiTheme().text.headlineMedium, uiColours().onSurface, 1);
    m_name->setObjectName(QStringLiteral("chords.name"));
    m_instrumentLabel = new TextLabel(QString(), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    m_instrumentLabel->setObjectName(QStringLiteral("chords.instrumentLabel"));
    m_instrumentLabel->setLetterSpacing(1.4);
    m_instrumentLabel->setWeight(700);
    names->addWidget(m_name);
    names->addWidget(m_instrumentLabel);
    headerRow->addLayout(names, 1);
    auto* play = new IconButton(QStringLiteral("volume_up"), QStringLiteral("Play"));
    play->setObjectName(QStringLiteral("chords.play"));
    play->setFixedSize(52, 52);
    play->setColourRole(&ColorScheme::primary);
    connect(play, &QAbstractButton::clicked, this, [this] { playChord(); });
    headerRow->addWidget(play);
    headerColumn->addLayout(headerRow);
    // The button exists only in pick mode, hence the check of m_use in rebuild(). Its handler asks
    // for chordName() at the click, so it emits the current selection and not the one at
    // construction.
    if (m_pick) {
        m_use = new Button(QString(), ButtonKind::filled);
        m_use->setObjectName(QStringLiteral("chords.use"));
        connect(m_use, &QAbstractButton::clicked, this, [this] { emit picked(chordName()); });
        headerColumn->addWidget(m_use);
    }
    auto* headerBox = new QWidget;
    auto* headerBoxLayout = new QVBoxLayout(headerBox);
    headerBoxLayout->setContentsMargins(16, 6, 16, 6);
    headerBoxLayout->addWidget(header);
    column->addWidget(headerBox);

    m_diagramScroll = new QScrollArea;
    m_diagramScroll->setObjectName(QStringLiteral("chords.diagrams"));
    m_diagramScroll->setFrameShape(QFrame::NoFrame);
    m_diagramScroll->setWidgetResizable(true);
    m_diagramScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_diagramScroll->viewport()->setAutoFillBackground(false);
    m_diagramScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    column->addWidget(m_diagramScroll, 1);
    // Must come last: it fills the rows, name labels, button and scroll area created above.
    rebuild();
}

ChordDictionaryTab::~ChordDictionaryTab()
{
    // Hands the player over to releaseTonePlayer() instead of letting the unique_ptr destroy it
    // with the tab.
    if (m_player)
        releaseTonePlayer(std::move(m_player));
}

// Only the two plain triads need translating: A with "minor" becomes "Am" and C with "major"
// becomes "C". Other suffixes are appended as they are, so A with "m7" becomes "Am7".
QString ChordDictionaryTab::chordName(const QString& root, const QString& suffix)
{
    if (suffix == QLatin1String("major"))
        return root;
    if (suffix == QLatin1String("minor"))
        return root + QLatin1Char('m');
    return root + suffix;
}

QString ChordDictionaryTab::chordName() const { return chordName(m_root, m_suffix); }

// Asks for the guitar's chords whatever the instrument, so changing instrument keeps the list of
// types. Slash chords such as "/E" are left out, and a root the dataset does not know gives an
// empty list.
QStringList ChordDictionaryTab::suffixes() const
{
    QStringList out;
    for (const ChordShapes& chord : m_shapes.chords(Instrument::guitar, m_root.toStdString())) {
        const QString suffix = QString::fromStdString(chord.suffix);
        if (!suffix.contains(QLatin1Char('/')))
            out << suffix;
    }
    return out;
}

void ChordDictionaryTab::selectInstrument(Instrument instrument)
{
    m_instrument = instrument;
    rebuild();
}

// The argument refers to the string held by the clicked chip's handler. It stays valid through
// rebuild() because the old chips are only scheduled for deletion there.
void ChordDictionaryTab::selectRoot(const QString& root)
{
    m_root = root;
    rebuild();
}

void ChordDictionaryTab::selectSuffix(const QString& suffix)
{
    m_suffix = suffix;
    rebuild();
}

// Redraws the page from the three selection fields. It replaces the root and type chips instead of
// updating them, because the types can differ from root to root.
void ChordDictionaryTab::rebuild()
{
    // The suffix is settled before anything is drawn, since the chips, the name and the diagrams
    // all read it. If the new root lacks the current type, its first type takes over; with no
    // types at all the old suffix stays.
    const QStringList types = suffixes();
    if (!types.isEmpty() && !types.contains(m_suffix))
        m_suffix = types.first();

    for (int i = 0; i < m_instrumentChips.size(); ++i)
        m_instrumentChips[i]->setSelected(kInstruments[std::size_t(i)] == m_instrument);

    clearRow(m_rootRow);
    for (const QString& key : m_keys) {
        auto* chip = new Chip(key);
        chip->setObjectName(QStringLiteral("chords.root.") + key);
        chip->setFixedSize(44, 44);
        chip->setSelected(key == m_root);
        connect(chip, &QAbstractButton::clicked, this, [this, key] { selectRoot(key); });
        m_rootRow->addWidget(chip);
    }
    m_rootRow->addStretch(1);
    clearRow(m_typeRow);
    for (const QString& type : types) {
        // Only the visible text is shortened. The object name, the selected state and the click
        // handler keep the dataset's suffix, which the lookups need in full.
        const QString shown = type == QLatin1String("major") ? QStringLiteral("maj")
            : type == QLatin1String("minor")                 ? QStringLiteral("min")
                                                             : type;
        auto* chip = new Chip(shown);
        chip->setObjectName(QStringLiteral("chords.type.") + type);
        chip->setFixedHeight(44);
        chip->setSelected(type == m_suffix);
        connect(chip, &QAbstractButton::clicked, this, [this, type] { selectSuffix(type); });
        m_typeRow->addWidget(chip);
    }
    m_typeRow->addStretch(1);

    m_name->setText(chordName());
    m_instrumentLabel->setText(fromStd(instrumentLabel(m_instrument)).toUpper());
    if (m_use)
        m_use->setLabel(QStringLiteral("Use ") + chordName());

    // Taking the old content out first leaves its deletion to the event loop; setWidget() on an
    // occupied scroll area would delete it at once. On the first call, from the constructor, there
    // is nothing to take.
    QWidget* old = m_diagramScroll->takeWidget();
    if (old)
        old->deleteLater();
    m_diagramScroll->setWidget(diagrams());
}

// Builds new content for the scroll area, which becomes its owner in rebuild(). There are three
// outcomes: the piano keyboard with its hint, a message that no diagram exists, or a wrapping set
// of cards with a note above them when the shape was computed.
QWidget* ChordDictionaryTab::diagrams()
{
    auto* box = new QWidget;
    box->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);
    const std::string root = m_root.toStdString(), suffix = m_suffix.toStdString();
    if (m_instrument == Instrument::piano) {
        // A suffix or root without a formula gives an empty voicing here instead of the message
        // used for the fretted instruments.
        column->addWidget(new PianoArea(pianoVoicing(root, suffix).value_or(std::vector<PianoNote>{}), chordName()));
        auto* note = new TextLabel(QStringLiteral("Left hand plays the lone bass note; right hand plays the numbered "
                                                  "keys (1 = thumb). Tap the keyboard to enlarge it."),
            &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
        note->setObjectName(QStringLiteral("chords.pianoNote"));
        note->setWordWrap(true);
        column->addWidget(note);
        column->addStretch(1);
        return box;
    }
    const std::vector<DiagramPosition> positions = fretPositions(m_instrument, root, suffix, m_shapes);
    // Must be checked before isComputed(), which also answers true for a chord with no diagram and
    // would put the note above an empty area.
    if (positions.empty()) {
        auto* none = new TextLabel(QStringLiteral("No diagram for this chord."), &TypeScale::bodyMedium,
            &ColorScheme::onSurfaceVariant);
        none->setObjectName(QStringLiteral("chords.noDiagram"));
        none->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(none);
        column->addStretch(1);
        return box;
    }
    if (isComputed(m_instrument, root, suffix, m_shapes)) {
        auto* note = new TextLabel(QStringLiteral("Suggested shape \u2014 shows where the chord tones sit."),
            &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
        note->setObjectName(QStringLiteral("chords.note"));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    auto* cards = new QWidget;
    auto* wrap = new WrapLayout(16, cards);
    wrap->setContentsMargins(0, 0, 0, 0);
    // The piano, the one instrument with 0 strings, has already returned above, so the instruments
    // that get here use their own count.
    const int strings = stringCount(m_instrument) > 0 ? stringCount(m_instrument) : 6;
    for (std::size_t i = 0; i < positions.size(); ++i)
        wrap->addWidget(new ChordPositionCard(chordName(), positions[i], strings, int(i)));
    column->addWidget(cards);
    column->addStretch(1);
    return box;
}

// Plays the selected chord in the instrument's voice, upwards from a root near the instrument's
// base note. Does nothing without a player or when the root is not one of the 17 spellings.
void ChordDictionaryTab::playChord()
{
    const auto r = rootPitchClass(m_root.toStdString());
    if (!r || !m_player)
        return;
    int base = 48;
    ToneVoice voice = ToneVoice::guitar;
    switch (m_instrument) {
    case Instrument::guitar: base = 48; voice = ToneVoice::guitar; break;
    case Instrument::piano: base = 48; voice = ToneVoice::piano; break;
    case Instrument::ukulele: base = 60; voice = ToneVoice::ukulele; break;
    case Instrument::mandolin: base = 55; voice = ToneVoice::mandolin; break;
    case Instrument::banjo: base = 50; voice = ToneVoice::banjo; break;
    }
    // Finds the lowest note at or above base that has the root's pitch class. The added 12 is
    // needed because % keeps the sign in C++: for A on the guitar, 9 - 48 = -39, -39 % 12 = -3,
    // and -3 + 12 = 9, so low is 57. The result always lies within base to base + 11.
    const int low = base + (((*r - base) % 12) + 12) % 12;
    std::vector<double> frequencies;
    // Uses the playback intervals, so a ninth sounds above the octave although the diagrams fold
    // it into one.
    for (int offset : intervalsFor(m_suffix.toStdString()))
        frequencies.push_back(440.0 * std::pow(2.0, (low + offset - 69) / 12.0));
    fireAndForget(m_player->playChord(std::move(frequencies), std::chrono::milliseconds(90), voice));
}
