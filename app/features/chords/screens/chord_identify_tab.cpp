/*
 * Turns taps on a fret grid or a one-octave keyboard into chord names. A tap changes plain state
 * (one fret per string, a set of pitch classes, the first fret of the window) and then calls
 * refresh(), which rewrites the widgets from that state, so the state and not the widgets decides
 * what is selected. matchNames() feeds the current mode's state to the identifier, and its first
 * name becomes the headline. The constructor has to build both input pages and the result card
 * before its closing refresh(), which touches widgets from all of them.
 */
#include "features/chords/screens/chord_identify_tab.h"

#include "features/chords/chord_identifier.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_body.h"
#include "kit/theme/theme.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/button.h"
#include "kit/ui/corner_radii.h"
#include "kit/ui/pressable_paint.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// openPc is the pitch class of the open string, counted in semitones from C = 0.
struct GuitarString {
    const char* label;
    int openPc;
};
// The position in this array is the string number used for m_frets, m_fretButtons and
// m_noteLabels, lowest string first. Both E strings hold 4 because the octave is not kept.
constexpr std::array<GuitarString, 6> kStrings{{{"E", 4}, {"A", 9}, {"D", 2}, {"G", 7}, {"B", 11}, {"e", 4}}};

// Accepts any integer. The B string at fret 3 gives 11 + 3 = 14, which folds to 2, a D. The second
// modulo is for negative values, since % keeps the sign in C++: -1 becomes 11.
QString noteName(int pc) { return QString::fromLatin1(sharpNoteName(((pc % 12) + 12) % 12).data()); }

// One choice of a string row: filled with the primary colour and raised when selected.
class FretButton final : public QAbstractButton
{
public:
    explicit FretButton(const QString& label) { setText(label); setFixedHeight(44); setCursor(Qt::PointingHandCursor); }
    // The selection is a flag of its own instead of Qt's checked state, so a click alone does not
    // change the look; refresh() sets it once the new fret is stored.
    void setSelectedState(bool selected) { m_selected = selected; update(); }
    bool selectedState() const { return m_selected; }
    QSize sizeHint() const override { return {44, 44}; }
    QSize minimumSizeHint() const override { return {24, 44}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = uiColours();
        // The 2 px inset leaves some room for the shadow, as painting is clipped to the widget.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        // Painted before the fill, which then covers the part of the shadow under the button.
        if (m_selected)
            paintBoxShadow(p, box, CornerRadii::all(10), BoxShadow{withOpacity(c.primary, 0.3), {0, 2}, 6, 0});
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        p.fillPath(shape, m_selected ? c.primary : c.surfaceContainerHighest);
        pressable::paintStateLayer(p, shape, m_selected ? c.onPrimary : c.onSurface, isEnabled(), isDown(), hasFocus(),
            underMouse());
        QFont font = uiTheme().text.labelLarge.font();
        font.setBold(true);
        // Shrinks a label that is too wide, down to 6 pt at the least. With a 20 px box, 16 px are
        // usable, so a 12 pt text 24 px wide is set at 12 * 16 / 24 = 8 pt. The test for fits > 0
        // avoids dividing by zero when the text is empty and the box is narrower than 4 px.
        const double fits = QFontMetricsF(font).horizontalAdvance(text());
        if (fits > box.width() - 4 && fits > 0)
            font.setPointSizeF(std::max(6.0, font.pointSizeF() * (box.width() - 4) / fits));
        p.setFont(font);
        p.setPen(m_selected ? c.onPrimary : c.onSurface);
        p.drawText(box, Qt::AlignCenter, text());
    }

private:
    bool m_selected = false;
};

// One key of the one-octave input.
class InputKey final : public QAbstractButton
{
public:
    InputKey(const QString& label, bool black)
        : m_black(black)
    {
        setText(label);
        // A click toggles the checked state before clicked is emitted; refresh() then sets it
        // again from m_notes, which has the last word.
        setCheckable(true);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Checked wins over the key's own colour, so a selected black key and a selected white key
        // share one fill.
        const QColor fill = isChecked() ? uiColours().primary
            : m_black                    ? QColor::fromRgba(0xFF222228)
                                         : QColor::fromRgba(0xFFF6F6F8);
        const QColor border = m_black ? QColor::fromRgba(0xFF111114) : QColor::fromRgba(0xFFBFBFC6);
        const QColor label = isChecked() ? Qt::white : m_black ? withOpacity(Qt::white, 0.7) : QColor::fromRgba(0xFF333333);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawPath(roundedPath(QRectF(rect()).adjusted(0.5, 0, -0.5, -0.5), CornerRadii::bottom(m_black ? 5 : 7)));
        QFont font = uiTheme().text.labelMedium.font();
        font.setPointSizeF(m_black ? 9 : 12);
        font.setBold(true);
        p.setFont(font);
        p.setPen(label);
        p.drawText(QRectF(rect()).adjusted(0, 0, 0, -6), Qt::AlignHCenter | Qt::AlignBottom, text());
    }

private:
    bool m_black;
};

// The octave from C to B at 1.9 : 1, black keys above the white ones, clipped to 8 px corners.
class PianoInput final : public QWidget
{
public:
    // Expects seven white and five black keys, each list from low to high, because resizeEvent()
    // indexes them without checking. The keys become children of this widget and are deleted with
    // it.
    explicit PianoInput(QList<QAbstractButton*> whites, QList<QAbstractButton*> blacks)
        : m_whites(std::move(whites))
        , m_blacks(std::move(blacks))
    {
        for (QAbstractButton* key : m_whites)
            key->setParent(this);
        for (QAbstractButton* key : m_blacks) {
            key->setParent(this);
            // Black keys overlap the white ones, so they must be on top both to be seen whole and
            // to get the clicks in the shared area.
            key->raise();
        }
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // A width of 420 gives 420 / 1.9 = 221 px after rounding.
    int heightForWidth(int w) const override { return int(std::lround(w / 1.9)); }
    QSize sizeHint() const override { return {420, heightForWidth(420)}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const double white = width() / 7.0;
        const double h = height();
        // Each width is the difference of two rounded edges, not a rounded width, so neighbours
        // meet without gaps or overlaps. At 100 px the edges 0, 14, 29, 43 give widths 14, 15, 14,
        // and the last key ends exactly at 100.
        for (int j = 0; j < 7; ++j)
            m_whites[j]->setGeometry(int(std::lround(j * white)), 0, int(std::lround((j + 1) * white) - std::lround(j * white)),
                int(h));
        // Index of the white key to the left of each black one. 2 is left out because E and F have
        // no black key between them.
        const int after[5] = {0, 1, 3, 4, 5};
        for (int i = 0; i < 5; ++i) {
            // Centres the black key on the border between two white ones. At 700 px a white key is
            // 100 wide, so F# (after 3) has its edge at 400, is 64 wide and starts at 368.
            const double edge = (after[i] + 1) * white;
            const double w = 0.64 * white;
            m_blacks[i]->setGeometry(int(std::lround(edge - w / 2)), 0, int(std::lround(w)), int(std::lround(0.62 * h)));
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        // A mask also clips the child keys, which painting rounded corners here would not do. It
        // is fixed to one size, hence rebuilt on each resize.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    QList<QAbstractButton*> m_whites;
    QList<QAbstractButton*> m_blacks;
};

} // namespace

ChordIdentifyTab::ChordIdentifyTab(bool pick, QWidget* parent)
    : QWidget(parent)
    , m_pick(pick)
{
    setObjectName(QStringLiteral("chords.identify"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    m_modeSwitch = new SegmentedControl(QStringLiteral("identify.mode"),
        {{QStringLiteral("Guitar"), QStringLiteral("music_note")}, {QStringLiteral("Piano"), QStringLiteral("piano")}});
    connect(m_modeSwitch, &SegmentedControl::picked, this,
        [this](int index) { setMode(index == 0 ? Mode::guitar : Mode::piano); });
    top->addWidget(m_modeSwitch);
    top->addStretch(1);
    auto* mic = new IconButton(QStringLiteral("mic"), QStringLiteral("Recognise with audio"));
    mic->setObjectName(QStringLiteral("identify.mic"));
    connect(mic, &QAbstractButton::clicked, this, [this] {
        // Without a snack bar host above this widget the click does nothing.
        if (SnackBarHost* bars = SnackBarHost::of(this)) {
            bars->hideCurrent();
            bars->show(QStringLiteral("Listening… audio chord recognition is coming soon."), std::nullopt, 2000);
        }
    });
    top->addWidget(mic);
    column->addLayout(top);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_inputs = new QStackedWidget;
    // The page order must match the switch: index 0 is guitar and 1 is piano, here, in the picked
    // handler and in refresh().
    m_inputs->addWidget(guitarInput());
    m_inputs->addWidget(pianoInput());
    m_inputs->setContentsMargins(0, 0, 14, 0);
    scroll->setWidget(new PageBody(m_inputs, 680));
    column->addWidget(scroll, 1);

    auto* card = new Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(20));
    m_card = card;
    card->setObjectName(QStringLiteral("identify.result"));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(18, 14, 14, 14);
    cardRow->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_headline = new TextLabel(QString(), &TypeScale::headlineMedium);
    m_headline->setObjectName(QStringLiteral("identify.headline"));
    m_headline->setWeight(800);
    m_line = new TextLabel(QString(), &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    m_line->setObjectName(QStringLiteral("identify.line"));
    texts->addWidget(m_headline);
    texts->addWidget(m_line);
    cardRow->addLayout(texts, 1);
    if (m_pick) {
        m_use = new Button(QStringLiteral("Use"), ButtonKind::filled);
        m_use->setObjectName(QStringLiteral("identify.use"));
        connect(m_use, &QAbstractButton::clicked, this, [this] {
            // The names are worked out again at the click, so the chord sent belongs to the input
            // as it is then; with no match nothing is emitted.
            const QStringList names = matchNames();
            if (!names.isEmpty())
                emit picked(names.first());
        });
        cardRow->addWidget(m_use);
    }
    m_reset = new IconButton(QStringLiteral("refresh"), QStringLiteral("Reset"));
    m_reset->setObjectName(QStringLiteral("identify.reset"));
    connect(m_reset, &QAbstractButton::clicked, this, [this] { reset(); });
    cardRow->addWidget(m_reset);
    column->addWidget(card);
    refresh();
}

// Builds one row per string: mute, open, then the four frets of the window. Buttons and labels
// start blank and get their texts, names and selection from refresh().
QWidget* ChordIdentifyTab::guitarInput()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new TextLabel(QStringLiteral("Tap a fret on each string"), &TypeScale::titleMedium));
    auto* hint = new TextLabel(QStringLiteral("× = muted · 0 = open · slide the window for higher positions"),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* window = new QHBoxLayout;
    window->addStretch(1);
    m_down = new IconButton(QStringLiteral("chevron_left"), QStringLiteral("Lower frets"));
    m_down->setObjectName(QStringLiteral("identify.windowDown"));
    connect(m_down, &QAbstractButton::clicked, this, [this] { moveWindow(-1); });
    m_windowLabel = new TextLabel(QString(), &TypeScale::titleSmall);
    m_windowLabel->setObjectName(QStringLiteral("identify.window"));
    m_windowLabel->setWeight(800);
    m_up = new IconButton(QStringLiteral("chevron_right"), QStringLiteral("Higher frets"));
    m_up->setObjectName(QStringLiteral("identify.windowUp"));
    connect(m_up, &QAbstractButton::clicked, this, [this] { moveWindow(1); });
    window->addWidget(m_down);
    window->addWidget(m_windowLabel);
    window->addWidget(m_up);
    window->addStretch(1);
    column->addLayout(window);
    for (int s = 0; s < 6; ++s) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* name = new TextLabel(QString::fromLatin1(kStrings[s].label), &TypeScale::labelLarge);
        name->setWeight(800);
        name->setFixedWidth(20);
        row->addWidget(name);
        for (int b = 0; b < 6; ++b) {
            auto* button = new FretButton(QString());
            connect(button, &QAbstractButton::clicked, this, [this, s, b] {
                // The fret is computed at the click from the current window, so moving the window
                // needs no new connections. With the window at 5, buttons 2 to 5 stand for frets 5
                // to 8, while 0 and 1 remain mute (-1) and open (0).
                const int value = b == 0 ? -1 : b == 1 ? 0 : m_windowStart + b - 2;
                tapFret(s, value);
            });
            row->addWidget(button, 1);
            m_fretButtons[s] << button;
        }
        m_noteLabels[s] = new TextLabel(QString(), &TypeScale::labelLarge);
        m_noteLabels[s]->setObjectName(QStringLiteral("identify.note.%1").arg(s));
        m_noteLabels[s]->setFixedWidth(36);
        m_noteLabels[s]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(m_noteLabels[s]);
        column->addLayout(row);
    }
    column->addStretch(1);
    return box;
}

QWidget* ChordIdentifyTab::pianoInput()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new TextLabel(QStringLiteral("Tap the notes of the chord"), &TypeScale::titleMedium));
    column->addWidget(new TextLabel(QStringLiteral("The lowest selected note is treated as the bass."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant));
    QList<QAbstractButton*> whites, blacks;
    for (int pc : {0, 2, 4, 5, 7, 9, 11})
        whites << new InputKey(noteName(pc), false);
    for (int pc : {1, 3, 6, 8, 10})
        blacks << new InputKey(noteName(pc), true);
    for (QAbstractButton* key : whites + blacks) {
        // Finds the pitch class from the key's label, so this list must spell the notes as
        // noteName() does; an unknown spelling would give -1. White keys come first in m_keys, so
        // a position there is not a pitch class, and refresh() reads the number back from the
        // object name.
        const int pc = QStringList{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}.indexOf(key->text());
        key->setObjectName(QStringLiteral("identify.key.%1").arg(pc));
        connect(key, &QAbstractButton::clicked, this, [this, pc] { tapKey(pc); });
        m_keys << key;
    }
    auto* piano = new PianoInput(whites, blacks);
    piano->setMaximumWidth(560);
    column->addWidget(piano);
    column->addStretch(1);
    return box;
}

void ChordIdentifyTab::setMode(Mode mode)
{
    m_mode = mode;
    refresh();
}

// Choosing the value a string already has mutes it: fret 3 tapped twice ends at -1. A muted string
// tapped on × stays muted. string must be 0 to 5, as it is not checked.
void ChordIdentifyTab::tapFret(int string, int value)
{
    m_frets[std::size_t(string)] = m_frets[std::size_t(string)] == value ? -1 : value;
    refresh();
}

void ChordIdentifyTab::tapKey(int pitchClass)
{
    // erase() returns how many elements it removed, so 0 means the note was not selected and has
    // to be added.
    if (!m_notes.erase(pitchClass))
        m_notes.insert(pitchClass);
    refresh();
}

// Moves only the view. Frets already chosen are kept even when they fall outside the window, and
// still count for the match.
void ChordIdentifyTab::moveWindow(int by)
{
    m_windowStart = std::clamp(m_windowStart + by, 1, 15);
    refresh();
}

// Clears the input of the current mode only; the other mode's notes or frets survive.
void ChordIdentifyTab::reset()
{
    if (m_mode == Mode::piano) {
        m_notes.clear();
    } else {
        m_frets.fill(-1);
        m_windowStart = 1;
    }
    refresh();
}

bool ChordIdentifyTab::hasInput() const
{
    if (m_mode == Mode::piano)
        return !m_notes.empty();
    // An open string is fret 0 and counts as input; only -1 means muted.
    return std::any_of(m_frets.begin(), m_frets.end(), [](int f) { return f >= 0; });
}

QStringList ChordIdentifyTab::matchNames() const
{
    std::vector<ChordMatch> matches;
    if (m_mode == Mode::guitar) {
        matches = identifyChord(m_frets);
    } else {
        std::optional<int> bass;
        if (!m_notes.empty())
            bass = *m_notes.begin();
        matches = identifyFromPitchClasses(m_notes, bass);
    }
    QStringList names;
    for (const ChordMatch& m : matches)
        names << QString::fromStdString(m.name());
    return names;
}

void ChordIdentifyTab::refresh()
{
    m_modeSwitch->setSelectedIndex(m_mode == Mode::guitar ? 0 : 1);
    m_inputs->setCurrentIndex(m_mode == Mode::guitar ? 0 : 1);
    m_down->setEnabled(m_windowStart > 1);
    m_up->setEnabled(m_windowStart < 15);
    m_windowLabel->setText(QStringLiteral("Frets %1\u2013%2").arg(m_windowStart).arg(m_windowStart + 3));
    for (int s = 0; s < 6; ++s) {
        const int fret = m_frets[std::size_t(s)];
        for (int b = 0; b < 6; ++b) {
            // FretButton has no Q_OBJECT macro, so qobject_cast is not available; the static cast
            // holds because guitarInput() puts nothing else in these lists.
            auto* button = static_cast<FretButton*>(m_fretButtons[s][b]);
            const int value = b == 0 ? -1 : b == 1 ? 0 : m_windowStart + b - 2;
            button->setText(b == 0 ? QStringLiteral("×") : QString::number(value));
            // The name carries the fret, so it changes as the window moves and always matches the
            // value shown.
            button->setObjectName(QStringLiteral("identify.fret.%1.%2")
                                      .arg(s)
                                      .arg(b == 0 ? QStringLiteral("x") : QString::number(value)));
            // No button of the row is selected when the string's fret lies outside the window; the
            // note label then tells which fret it is.
            button->setSelectedState(fret == value);
        }
        QString note;
        // A fret outside the window is written before its note. Fret 3 on the A string is 9 + 3 =
        // 12, a C: it reads "C" with the window at 1 and "3 C" with the window at 5.
        if (fret < 0)
            note = QStringLiteral("×");
        else if (fret == 0 || (fret >= m_windowStart && fret <= m_windowStart + 3))
            note = noteName(kStrings[s].openPc + fret);
        else
            note = QStringLiteral("%1 %2").arg(fret).arg(noteName(kStrings[s].openPc + fret));
        m_noteLabels[s]->setText(note);
        m_noteLabels[s]->setColourRole(fret >= 0 ? &ColorScheme::primary : &ColorScheme::onSurfaceVariant);
    }
    for (QAbstractButton* key : m_keys)
        key->setChecked(m_notes.count(key->objectName().section(QLatin1Char('.'), 2).toInt()) > 0);

    const bool input = hasInput();
    // Empty input skips the search, which keeps "nothing entered" apart from "no match" below.
    const QStringList names = input ? matchNames() : QStringList();
    auto* card = static_cast<Surface*>(m_card);
    if (!input) {
        m_headline->setText(QStringLiteral("—"));
        m_headline->setColourRole(&ColorScheme::onSurface);
        m_line->setText(QStringLiteral("Build a shape above"));
    } else if (names.isEmpty()) {
        m_headline->setText(QStringLiteral("Unknown chord"));
        m_headline->setColourRole(&ColorScheme::onSurfaceVariant);
        m_line->setText(QStringLiteral("No common chord matches this shape"));
    } else {
        m_headline->setText(names.first());
        m_headline->setColourRole(&ColorScheme::primary);
        // mid() stops at the end of the list, so two names give one alternative. Of six names, the
        // first is the headline, the next three appear here and the last two are not shown.
        m_line->setText(names.size() == 1 ? QStringLiteral("Exact match")
                                          : QStringLiteral("or: ") + names.mid(1, 3).join(QStringLiteral("   ")));
    }
    card->setShadow(names.isEmpty() ? std::nullopt
                                    : std::optional<BoxShadow>(BoxShadow{withOpacity(uiColours().primary, 0.18), {0, 6}, 16, 0}));
    // The button exists only in pick mode.
    if (m_use)
        m_use->setVisible(!names.isEmpty());
    // Follows the input and not the match, so an unknown shape can be cleared. A moved window with
    // all strings muted does not enable it.
    m_reset->setEnabled(input);
}
