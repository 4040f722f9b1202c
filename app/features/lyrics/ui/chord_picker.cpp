/*
 * Lets the user take a suggested chord or build one from a root and a type, and hands the name
 * back as the result of the sheet's route. pickChord loads the recent chords, shows the sheet and
 * waits; suggestion chips and the use button end in choose, which closes the route, and pickChord
 * then records the chord. Root and type chips only change m_root and m_suffix and call sync, which
 * brings labels and selections in line with those fields. m_flats stays unset until the user picks
 * a spelling, and until then the roots are spelled for the song's key.
 */
#include "features/lyrics/ui/chord_picker.h"

#include "core/async.h"
#include "features/lyrics/key_theory.h"
#include "features/lyrics/ui/recent_chords.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "services/tone/tone_player.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Both lists climb in semitones from C, so an index means the same pitch in either and a root chip
// keeps its place when the spelling changes.
const QStringList kFlatNames{"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
const QStringList kSharpNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Semitones above the root for each suffix; the 14 in add9 is an octave plus 2. The suffixes have
// to match those of chordTypes(), because one without an entry here is played as a major triad.
const QList<std::pair<QString, QList<int>>>& intervalTable()
{
    static const QList<std::pair<QString, QList<int>>> table{
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},        {"5", {0, 7, 12}},      {"6", {0, 4, 7, 9}},
        {"7", {0, 4, 7, 10}},     {"maj7", {0, 4, 7, 11}}, {"m7", {0, 3, 7, 10}},  {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},      {"add9", {0, 4, 7, 14}}, {"dim", {0, 3, 6}},     {"aug", {0, 4, 8}}};
    return table;
}

// The root of initial in the grid's spelling, and its type when the rest is one of the twelve.
std::pair<QString, QString> split(const std::optional<QString>& initial, const QStringList& grid)
{
    const QString fallback = grid.value(0, QStringLiteral("C"));
    // Only a capital A to G starts a chord. Anything else, such as \"am\" or an empty text, opens
    // the picker on the grid's first root with the major type.
    if (!initial || initial->isEmpty() || (*initial)[0] < u'A' || (*initial)[0] > u'G')
        return {fallback, QString()};
    // The root is the letter and at most one accidental, so \"Bbm7\" splits into \"Bb\" and
    // \"m7\".
    qsizetype length = 1;
    if (initial->size() > 1 && ((*initial)[1] == u'#' || (*initial)[1] == u'b'))
        length = 2;
    QString root = fallback;
    if (const auto pc = rootSpellingPitchClass(QStringView(*initial).left(length))) {
        for (const QString& name : grid) {
            // Compared by pitch and not by text, so the grid's spelling wins: \"A#m\" on a grid
            // that has Bb becomes Bb with \"m\".
            if (rootSpellingPitchClass(name) == pc) {
                root = name;
                break;
            }
        }
    }
    const QString rest = initial->mid(length);
    // The rest has to match a suffix exactly. \"Cm9\" or \"C/G\" keeps the root C but falls back
    // to the major type.
    for (const auto& type : ChordPickerSheet::chordTypes()) {
        if (type.suffix == rest)
            return {root, rest};
    }
    return {root, QString()};
}

// Takes over the player, so it stays alive in the coroutine until dispose has finished and is
// destroyed after that.
QCoro::Task<> disposeTones(std::unique_ptr<TonePlayer> tones)
{
    co_await tones->dispose();
}

} // namespace

// The label is what the chip shows and the suffix is what follows the root in the chord name; they
// differ only for \"maj\", whose suffix is empty, and \"min\". build and sync both walk this list
// by position, so its order ties the chips to their types.
const QList<ChordPickerSheet::ChordType>& ChordPickerSheet::chordTypes()
{
    static const QList<ChordType> types{{"maj", ""},  {"min", "m"},    {"5", "5"},       {"6", "6"},
                                        {"7", "7"},   {"maj7", "maj7"}, {"m7", "m7"},    {"sus2", "sus2"},
                                        {"sus4", "sus4"}, {"add9", "add9"}, {"dim", "dim"}, {"aug", "aug"}};
    return types;
}

// Turns a chord into the pitches of its notes, lowest first. A root that cannot be read gives an
// empty list, which listen takes as nothing to play.
std::vector<double> chordListenFrequencies(const QString& root, const QString& suffix)
{
    const auto pc = rootSpellingPitchClass(root);
    if (!pc)
        return {};
    QList<int> intervals{0, 4, 7};
    for (const auto& [s, i] : intervalTable()) {
        if (s == suffix)
            intervals = i;
    }
    std::vector<double> frequencies;
    // Equal temperament counted from 440 Hz. For pitch class 9 and interval 0 the exponent is (9 +
    // 0 - 21) / 12 = -1, which gives 220 Hz; interval 12 gives 440 Hz.
    for (const int interval : intervals)
        frequencies.push_back(440.0 * std::pow(2.0, (*pc + interval - 21) / 12.0));
    return frequencies;
}

ChordPickerSheet::ChordPickerSheet(std::optional<QString> initial, QStringList songChords, QString songKey,
                                   TonePlayerMaker makeTones, QWidget* parent)
    : QWidget(parent), m_initial(std::move(initial)), m_songChords(std::move(songChords)),
      m_songKey(songKey.trimmed()), m_makeTones(std::move(makeTones))
{
    setObjectName(QStringLiteral("chordPicker"));
    // The grid has to be ready before split, which spells the starting root by it. build then
    // creates the widgets that sync fills, so that order matters too.
    m_rootGrid = chromaticRootsForKey(m_songKey);
    std::tie(m_root, m_suffix) = split(m_initial, m_rootGrid);
    build();
    sync();
}

// A destructor cannot wait for the asynchronous dispose, so the player is moved into a task of its
// own that can outlast the sheet.
ChordPickerSheet::~ChordPickerSheet()
{
    if (m_tones)
        fireAndForget(disposeTones(std::move(m_tones)));
}

// Until the user touches the accidentals control this is the grid for the song's key; after that
// it is one of the two fixed lists.
QStringList ChordPickerSheet::roots() const
{
    if (!m_flats)
        return m_rootGrid;
    return *m_flats ? kFlatNames : kSharpNames;
}

// Respells the chosen root without changing its pitch: with Db selected, switching to sharps
// selects C#. A root that matches no name falls back to the first one.
void ChordPickerSheet::setFlats(bool flats)
{
    const auto pc = rootSpellingPitchClass(m_root);
    m_flats = flats;
    const QStringList names = roots();
    QString root = names.value(0);
    for (const QString& name : names) {
        if (pc && rootSpellingPitchClass(name) == pc) {
            root = name;
            break;
        }
    }
    m_root = root;
    sync();
}

// Expects a name as roots() spells it, because sync marks the selected chip by comparing text, and
// another spelling of the same pitch would mark none.
void ChordPickerSheet::setRoot(const QString& root)
{
    m_root = root;
    sync();
}

void ChordPickerSheet::setSuffix(const QString& suffix)
{
    m_suffix = suffix;
    sync();
}

void ChordPickerSheet::listen()
{
    const std::vector<double> frequencies = chordListenFrequencies(m_root, m_suffix);
    if (frequencies.empty())
        return;
    // The player is made at the first listen and kept for later ones. A supplied maker takes
    // precedence and may return null, which is why the pointer is tested again before playing.
    if (!m_tones)
        m_tones = m_makeTones ? m_makeTones() : std::make_unique<TonePlayer>(ToneVoice::guitar);
    if (m_tones)
        fireAndForget(m_tones->playChord(frequencies));
}

// The chord travels as the route's result, which pickChord reads when the sheet has closed.
void ChordPickerSheet::choose(const QString& chord) { closeRouteOf(this, chord); }

QWidget* ChordPickerSheet::section(const QString& label, QWidget* trailing)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 6);
    auto* text = new TextLabel(label, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, row);
    text->setLetterSpacing(1.2);
    layout->addWidget(text);
    layout->addStretch(1);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

void ChordPickerSheet::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    auto* title = new TextLabel(m_initial ? QStringLiteral("Change chord") : QStringLiteral("Add chord"),
                                &TypeScale::titleLarge, &ColorScheme::onSurface, this);
    title->setObjectName(QStringLiteral("chordPicker.title"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_hear = new Button(QString(), ButtonKind::tonal, this);
    m_hear->setObjectName(QStringLiteral("chordPicker.hear"));
    m_hear->setIconName(QStringLiteral("volume_up"));
    m_hear->setToolTip(QStringLiteral("Hear this chord"));
    m_hear->setAccessibleDescription(QStringLiteral("Hear this chord"));
    connect(m_hear, &QAbstractButton::clicked, this, [this] { listen(); });
    titleRow->addWidget(m_hear);
    column->addLayout(titleRow);

    // labels and values run in parallel: a key chip may read \"Am  vi\" while a click returns just
    // \"Am\". Both lists need the same length, since values is indexed by the position in labels.
    auto chipRow = [this, column](const QStringList& labels, const QStringList& values, const QString& icon,
                                  const QString& name) {
        auto* box = new QWidget(this);
        auto* wrap = new WrapLayout(8, box);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (qsizetype i = 0; i < labels.size(); ++i) {
            auto* chip = new Chip(labels[i], box);
            chip->setObjectName(name + QLatin1Char('.') + values[i]);
            if (!icon.isEmpty())
                chip->setIconName(icon);
            // Copied for the click handler, because the lists are gone by the time a chip is
            // pressed.
            const QString value = values[i];
            connect(chip, &QAbstractButton::clicked, this, [this, value] { choose(value); });
            wrap->addWidget(chip);
        }
        column->addWidget(box);
    };

    if (!m_songChords.isEmpty()) {
        column->addWidget(section(QStringLiteral("IN THIS SONG")));
        chipRow(m_songChords, m_songChords, QStringLiteral("music_note"), QStringLiteral("chordPicker.song"));
    }
    const QList<DiatonicChord> keyChords = chordsForSongKey(m_songKey);
    if (!keyChords.isEmpty()) {
        column->addWidget(section(QStringLiteral("IN THE KEY OF ") + m_songKey.toUpper()));
        QStringList labels, values;
        for (const DiatonicChord& chord : keyChords) {
            labels.append(chord.name + QStringLiteral("  ") + chord.roman);
            values.append(chord.name);
        }
        chipRow(labels, values, QString(), QStringLiteral("chordPicker.key"));
    }
    // Recent chords stand in only when neither the song nor its key has anything to suggest.
    if (m_songChords.isEmpty() && keyChords.isEmpty()) {
        m_recentBox = new QWidget(this);
        auto* recentColumn = new QVBoxLayout(m_recentBox);
        recentColumn->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_recentBox);
        auto fill = [this, recentColumn] {
            // fill runs again whenever the recent chords change, so it empties the column first.
            // takeAt hands over the layout item but does not delete its widget, so both are
            // deleted here; for a spacer the widget is null and deleting that does nothing.
            while (QLayoutItem* item = recentColumn->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            const QStringList recent = RecentChords::instance().chords();
            if (recent.isEmpty()) {
                recentColumn->addSpacing(8);
                return;
            }
            recentColumn->addWidget(section(QStringLiteral("RECENT")));
            auto* box = new QWidget(m_recentBox);
            auto* wrap = new WrapLayout(8, box);
            wrap->setContentsMargins(0, 0, 0, 0);
            for (const QString& chord : recent) {
                auto* chip = new Chip(chord, box);
                chip->setObjectName(QStringLiteral("chordPicker.recent.") + chord);
                chip->setIconName(QStringLiteral("history"));
                connect(chip, &QAbstractButton::clicked, this, [this, chord] { choose(chord); });
                wrap->addWidget(chip);
            }
            recentColumn->addWidget(box);
        };
        fill();
        // RecentChords is shared and can outlive the sheet. With m_recentBox as the context the
        // connection ends with that box, so fill does not run on a column that is gone.
        connect(&RecentChords::instance(), &RecentChords::changed, m_recentBox, fill);
    }

    m_accidentals = new SegmentedControl(QStringLiteral("chordPicker.accidentals"),
                                         {Segment{QStringLiteral("♯"), {}}, Segment{QStringLiteral("♭"), {}}}, 0, this);
    connect(m_accidentals, &SegmentedControl::picked, this, [this](int index) { setFlats(index == 1); });
    column->addWidget(section(QStringLiteral("ROOT"), m_accidentals));
    auto* rootBox = new QWidget(this);
    auto* rootWrap = new WrapLayout(8, rootBox);
    rootWrap->setContentsMargins(0, 0, 0, 0);
    // The chips start blank and get their names from sync. The handler keeps the index and looks
    // the name up at the click, so after a switch from flats to sharps chip 1 sets C# instead of
    // Db.
    for (int i = 0; i < 12; ++i) {
        auto* chip = new Chip(QString(), rootBox);
        chip->setObjectName(QStringLiteral("chordPicker.root.%1").arg(i));
        connect(chip, &QAbstractButton::clicked, this, [this, i] { setRoot(roots().value(i)); });
        rootWrap->addWidget(chip);
        m_rootChips.append(chip);
    }
    column->addWidget(rootBox);

    column->addWidget(section(QStringLiteral("TYPE")));
    auto* typeBox = new QWidget(this);
    auto* typeWrap = new WrapLayout(8, typeBox);
    typeWrap->setContentsMargins(0, 0, 0, 0);
    for (const ChordType& type : chordTypes()) {
        auto* chip = new Chip(type.label, typeBox);
        chip->setObjectName(QStringLiteral("chordPicker.type.") + type.label);
        const QString suffix = type.suffix;
        connect(chip, &QAbstractButton::clicked, this, [this, suffix] { setSuffix(suffix); });
        typeWrap->addWidget(chip);
        m_typeChips.append(chip);
    }
    column->addWidget(typeBox);
    column->addSpacing(16);

    m_use = new Button(QString(), ButtonKind::filled, this);
    m_use->setObjectName(QStringLiteral("chordPicker.use"));
    m_use->setIconName(QStringLiteral("check"));
    m_use->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_use, &QAbstractButton::clicked, this, [this] { choose(chord()); });
    column->addWidget(m_use);
}

// Expects build to have created the chips and buttons. Each change of root, type or spelling goes
// through here, so no handler updates a widget's label or selection itself.
void ChordPickerSheet::sync()
{
    const QStringList names = roots();
    bool flatShown = false;
    for (int i = 0; i < m_rootChips.size(); ++i) {
        m_rootChips[i]->setLabel(names.value(i));
        m_rootChips[i]->setSelected(names.value(i) == m_root);
        // A single flat name among the roots is enough to show the control on flats, so it also
        // reflects the key's grid before the user has chosen a spelling.
        flatShown = flatShown || names.value(i).endsWith(QLatin1Char('b'));
    }
    m_accidentals->setSelectedIndex(flatShown ? 1 : 0);
    const auto& types = chordTypes();
    // Chip i belongs to types[i] because build appended the chips in the order of the same list.
    for (int i = 0; i < m_typeChips.size(); ++i)
        m_typeChips[i]->setSelected(types[i].suffix == m_suffix);
    m_hear->setLabel(chord());
    m_use->setLabel((m_initial ? QStringLiteral("Use ") : QStringLiteral("Add ")) + chord());
    // The new labels can be wider or narrower, so the layouts are told to ask for the size hints
    // again.
    for (QWidget* w : {static_cast<QWidget*>(m_hear), static_cast<QWidget*>(m_use)})
        w->updateGeometry();
}

// Gives the chosen chord, or nothing if the sheet is dismissed or the caller is no longer shown
// once the recent chords have loaded.
QCoro::Task<std::optional<QString>> pickChord(QWidget* context, QStringList songChords, ChordPickerOptions options)
{
    QPointer<QWidget> caller = context;
    co_await RecentChords::instance().ensureLoaded();
    // The caller may have been closed or destroyed during the load, so this is checked before a
    // sheet is created for it.
    if (!isStillShown(caller))
        co_return std::nullopt;
    auto* sheet = new ChordPickerSheet(options.initial, std::move(songChords), options.songKey.trimmed(),
                                       std::move(options.makeTones));
    BottomSheetOptions sheetOptions;
    sheetOptions.showDragHandle = true;
    sheetOptions.fullHeight = true;
    sheetOptions.name = QStringLiteral("chordPicker");
    QWidget* const host = caller;
    auto showing = showBottomSheet(host, sheet, sheetOptions);
    const QVariant result = co_await std::move(showing);
    // A sheet closed without a choice yields an invalid QVariant, and nothing is recorded as
    // recent.
    if (!result.isValid())
        co_return std::nullopt;
    const QString chord = result.toString();
    // The chord is recorded after the sheet has closed, and the caller gets it only when the
    // recording is done.
    auto recording = RecentChords::instance().add(chord);
    co_await std::move(recording);
    co_return chord;
}
