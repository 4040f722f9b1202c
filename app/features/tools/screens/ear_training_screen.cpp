/*
 * Runs a quiz in which a sound is played and one of several labelled answers is right. next()
 * draws an answer and a root, refresh() brings the widgets in line with that state, and replay()
 * sounds the question. pick() scores the answer, shows the result and arms a timer that leads back
 * to next(). An answer is identified throughout by its index in options() for the current game, so
 * the game, the answer index and the buttons have to change together.
 */
#include "features/tools/screens/ear_training_screen.h"

#include "core/async.h"
#include "core/preferences.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/theme/theme.h"
#include "kit/ui/button.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"
#include "services/tone/tone_player.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kIntervalsKey = QStringLiteral("ear.best.intervals");
const QString kChordsKey = QStringLiteral("ear.best.chords");

// Equal temperament around MIDI 69 = 440 Hz: each 12 steps double the frequency, so 81 gives 880
// Hz and 60 about 261.6 Hz.
double frequencyOf(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// One answer cell, coloured by its state.
class AnswerButton final : public QAbstractButton
{
public:
    explicit AnswerButton(const QString& label)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
    }
    void setState(EarTrainingScreen::AnswerState state)
    {
        m_state = state;
        update();
    }
    // The height is whatever refresh() last fixed for the button; only the width is a preference
    // of its own.
    QSize sizeHint() const override { return {160, height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        using S = EarTrainingScreen::AnswerState;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = uiColours();
        QColor fill = c.surfaceContainerHighest, ink = c.onSurface;
        switch (m_state) {
        case S::idle: break;
        case S::correct: fill = QColor::fromRgba(0xFF166534); ink = Qt::white; break;
        case S::wrong: fill = c.error; ink = c.onError; break;
        case S::dimmed: fill = withOpacity(c.surfaceContainerHighest, 0.4); ink = withOpacity(c.onSurfaceVariant, 0.4); break;
        }
        // Only an open question reacts to the pointer; once answered, the colours carry the result
        // alone.
        if (underMouse() && m_state == S::idle)
            fill = fill.darker(104);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        QFont font = uiTheme().text.labelLarge.font();
        font.setWeight(QFont::DemiBold);
        // The same 1 to 2 limits are used for the button height in refresh(), so text and cell
        // grow together.
        font = scaledFont(font, std::clamp(textScaleFactor(), 1.0, 2.0));
        p.setFont(font);
        p.setPen(ink);
        const QFontMetricsF metrics(font);
        const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
        // Up to two lines; the second ends with an ellipsis when the label runs on.
        QTextLayout layout(text(), font);
        layout.beginLayout();
        QStringList lines;
        // At most two passes. A short label leaves the loop early, when createLine() has no text
        // left and returns an invalid line.
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width has to be set before the line is read, because this is what decides how
            // much text the line takes.
            line.setLineWidth(box.width());
            // A size of 1 means the first line is already stored, so this is the second: it takes
            // all the remaining text, not just what the layout fitted, and elides it. The first
            // line keeps exactly its own stretch of the label.
            lines << (lines.size() == 1 ? metrics.elidedText(text().mid(line.textStart()).trimmed(), Qt::ElideRight, box.width())
                                        : text().mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        const double total = lines.size() * metrics.lineSpacing();
        // Centres the block of lines: in a 44 px cell the centre is 22, so two lines of 16 px
        // start at 6 and a single one at 14.
        double y = box.center().y() - total / 2;
        for (const QString& line : lines) {
            p.drawText(QRectF(box.left(), y, box.width(), metrics.lineSpacing()), Qt::AlignCenter, line);
            y += metrics.lineSpacing();
        }
    }

private:
    EarTrainingScreen::AnswerState m_state = EarTrainingScreen::AnswerState::idle;
};

// Stacks a number over its caption and returns only the number, since refresh() rewrites that
// while the caption stays fixed.
TextLabel* figure(QVBoxLayout* column, const QString& label, ColourRole colour, const QString& name)
{
    auto* number = new TextLabel(QStringLiteral("0"), &TypeScale::displaySmall, colour);
    number->setObjectName(name);
    number->setWeight(800);
    number->setAlignment(Qt::AlignHCenter);
    auto* caption = new TextLabel(label.toUpper(), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    caption->setAlignment(Qt::AlignHCenter);
    caption->setLetterSpacing(1.2);
    column->addWidget(number);
    column->addWidget(caption);
    return number;
}

} // namespace

// The position in a list is the answer's identity for m_answer, pick() and the buttons. Interval
// entries hold the single distance above the root, which replay() reads with first(); chord
// entries list every sounding note and therefore begin with 0 for the root.
const QList<EarOption>& EarTrainingScreen::options(Game game)
{
    static const QList<EarOption> intervals{{"Minor 2nd", {1}}, {"Major 2nd", {2}}, {"Minor 3rd", {3}},
        {"Major 3rd", {4}}, {"Perfect 4th", {5}}, {"Perfect 5th", {7}}, {"Major 6th", {9}}, {"Octave", {12}}};
    static const QList<EarOption> chords{{"Major", {0, 4, 7}}, {"Minor", {0, 3, 7}}, {"Diminished", {0, 3, 6}},
        {"Augmented", {0, 4, 8}}, {"Dominant 7", {0, 4, 7, 10}}, {"Major 7", {0, 4, 7, 11}}};
    return game == Game::intervals ? intervals : chords;
}

// Keeps a reference to preferences, which must therefore outlive the screen. player may be null,
// in which case the quiz runs without sound.
EarTrainingScreen::EarTrainingScreen(const ToolLookup& tools, Preferences& preferences,
    std::unique_ptr<TonePlayer> player, std::mt19937 random, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_player(std::move(player))
    , m_random(random)
{
    setObjectName(QStringLiteral("earScreen"));
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(20, 20, 20, 32);
    column->setSpacing(16);
    m_mode = new SegmentedControl(QStringLiteral("ear.mode"),
        {{QStringLiteral("Intervals"), QStringLiteral("linear_scale")}, {QStringLiteral("Chords"), QStringLiteral("piano")}});
    connect(m_mode, &SegmentedControl::picked, this, [this](int index) {
        setGame(index == 0 ? Game::intervals : Game::chords);
    });
    m_mode->setMinimumWidth(320);
    column->addWidget(m_mode, 0, Qt::AlignHCenter);
    auto* figures = new QHBoxLayout;
    auto* streakColumn = new QVBoxLayout;
    auto* bestColumn = new QVBoxLayout;
    m_streakLabel = figure(streakColumn, QStringLiteral("streak"), &ColorScheme::primary, QStringLiteral("ear.streak"));
    m_bestLabel = figure(bestColumn, QStringLiteral("best"), &ColorScheme::onSurfaceVariant, QStringLiteral("ear.best"));
    figures->addLayout(streakColumn, 1);
    figures->addLayout(bestColumn, 1);
    column->addLayout(figures);
    m_replay = new Button(QString(), ButtonKind::tonal);
    m_replay->setObjectName(QStringLiteral("ear.replay"));
    m_replay->setIconName(QStringLiteral("replay"));
    connect(m_replay, &QAbstractButton::clicked, this, [this] { replay(); });
    column->addWidget(m_replay, 0, Qt::AlignHCenter);
    m_question = new TextLabel(QString(), &TypeScale::titleLarge);
    m_question->setObjectName(QStringLiteral("ear.question"));
    m_question->setWeight(800);
    m_question->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_question);
    m_grid = new QGridLayout;
    m_grid->setSpacing(10);
    column->addLayout(m_grid);
    auto* note = new TextLabel(QStringLiteral("A few minutes a day rewires the ear faster than any theory book — the "
                                              "notes come from the same piano as your Jam Pad."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(list, 520));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ToolScaffold(tools, QStringLiteral("earTraining"), scroll, {}, nullptr, this));

    // The stored records are read before next(), because its refresh() displays them. A game with
    // no stored record starts at 0.
    m_bestIntervals = int(preferences.getInt(kIntervalsKey).value_or(0));
    m_bestChords = int(preferences.getInt(kChordsKey).value_or(0));
    // Comes last because refresh() touches every widget made above; it also plays the first
    // question straight away.
    next();
}

EarTrainingScreen::~EarTrainingScreen() { releaseTonePlayer(std::move(m_player)); }

int EarTrainingScreen::best() const { return m_game == Game::intervals ? m_bestIntervals : m_bestChords; }

// Starts the chosen game with a streak of 0, even if it is already the current one. m_game has to
// be set first, as next() draws from that game's list.
void EarTrainingScreen::setGame(Game game)
{
    m_game = game;
    m_streak = 0;
    // A timer left over from an answer in the previous game would otherwise call next() and
    // replace the new question shortly after it appeared.
    m_wait.cancel();
    next();
}

// Draws independently of the previous question, so the same answer can come up twice running. The
// state is complete before refresh() shows it and replay() sounds it.
void EarTrainingScreen::next()
{
    const auto& list = options(m_game);
    // Both bounds of the distribution are included, hence the size minus one.
    m_answer = std::uniform_int_distribution<int>(0, int(list.size()) - 1)(m_random);
    // Roots run from MIDI 52 to 65, so the highest note asked for is 65 + 12 = 77, the top of an
    // octave.
    m_root = 52 + std::uniform_int_distribution<int>(0, 13)(m_random);
    // Clearing the pick reopens the question: pick() ignores taps while one is set.
    m_picked.reset();
    refresh();
    replay();
}

// Sounds the current question without changing any state, so it can be repeated before or after
// answering.
void EarTrainingScreen::replay()
{
    if (!m_player)
        return;
    const EarOption& option = options(m_game)[m_answer];
    std::vector<double> frequencies;
    if (m_game == Game::intervals) {
        // Root 60 with a perfect 5th gives MIDI 60 and 67, about 261.6 and 392.0 Hz; the delay
        // passed below spaces them out.
        frequencies = {frequencyOf(m_root), frequencyOf(m_root + option.semitones.first())};
        fireAndForget(m_player->playChord(std::move(frequencies), std::chrono::milliseconds(480)));
        return;
    }
    // Offsets count from the root, so root 60 with the minor chord {0, 3, 7} gives 60, 63 and 67.
    for (int offset : option.semitones)
        frequencies.push_back(frequencyOf(m_root + offset));
    fireAndForget(m_player->playChord(std::move(frequencies)));
}

// Scores the first answer to a question. Later taps are dropped until next() clears the pick, so a
// double tap cannot extend the streak twice.
void EarTrainingScreen::pick(int index)
{
    if (m_picked)
        return;
    const bool right = index == m_answer;
    m_picked = index;
    m_streak = right ? m_streak + 1 : 0;
    // Each game compares and stores its own record. It is written the moment it is beaten, not
    // when the streak ends, and the result is shown without waiting for the write.
    if (m_game == Game::intervals && m_streak > m_bestIntervals) {
        m_bestIntervals = m_streak;
        fireAndForget(m_preferences.setInt(kIntervalsKey, m_streak));
    } else if (m_game == Game::chords && m_streak > m_bestChords) {
        m_bestChords = m_streak;
        fireAndForget(m_preferences.setInt(kChordsKey, m_streak));
    }
    refresh();
    // The QPointer becomes null once the screen is destroyed, and the callback consults it before
    // using this. If the check fails, no new question is drawn or played.
    QPointer<QWidget> self = this;
    m_wait.start(900, [this, self] {
        if (isStillShown(self))
            next();
    });
}

// With answer 2 and pick 5, button 2 is correct, 5 is wrong and the others are dimmed. The answer
// is tested before the pick, so a right pick shows as correct and a wrong one still reveals the
// solution.
EarTrainingScreen::AnswerState EarTrainingScreen::stateOf(int index) const
{
    if (!m_picked)
        return AnswerState::idle;
    if (index == m_answer)
        return AnswerState::correct;
    return index == *m_picked ? AnswerState::wrong : AnswerState::dimmed;
}

void EarTrainingScreen::refresh()
{
    const bool intervals = m_game == Game::intervals;
    m_mode->setSelectedIndex(intervals ? 0 : 1);
    m_streakLabel->setText(QString::number(m_streak));
    m_bestLabel->setText(QString::number(best()));
    m_replay->setLabel(intervals ? QStringLiteral("Play the two notes again") : QStringLiteral("Play the chord again"));
    m_question->setText(intervals ? QStringLiteral("How far apart are they?") : QStringLiteral("What flavour is it?"));
    const auto& list = options(m_game);
    // Rebuilds the buttons only when the game's list has changed. With no buttons yet the sizes
    // differ, so the null value(0) is never dereferenced; the label comparison covers lists of
    // equal length.
    if (m_answers.size() != list.size() || m_answers.value(0)->accessibleName() != list.first().label) {
        for (QWidget* w : std::as_const(m_answers)) {
            m_grid->removeWidget(w);
            w->hide();
            // Old and new buttons share object names such as "ear.answer.0". Detaching the old
            // ones at once keeps lookups under the screen from finding them while deleteLater() is
            // pending.
            w->setParent(nullptr);
            w->deleteLater();
        }
        m_answers.clear();
        for (int i = 0; i < list.size(); ++i) {
            auto* button = new AnswerButton(list[i].label);
            button->setObjectName(QStringLiteral("ear.answer.%1").arg(i));
            // The index is captured by value and stays valid because the buttons are replaced
            // together with the list.
            connect(button, &QAbstractButton::clicked, this, [this, i] { pick(i); });
            // Fills two columns row by row: answer 5 goes to row 2, column 1.
            m_grid->addWidget(button, i / 2, i % 2);
            m_answers << button;
        }
    }
    // Worked out on each refresh, so a changed text scale takes effect then: 44 px at scale 1, 66
    // at 1.5 and at most 88.
    const int height = int(std::lround(44 * std::clamp(textScaleFactor(), 1.0, 2.0)));
    for (int i = 0; i < m_answers.size(); ++i) {
        m_answers[i]->setFixedHeight(height);
        // The cast relies on m_answers receiving nothing but the AnswerButton objects made above.
        static_cast<AnswerButton*>(m_answers[i])->setState(stateOf(i));
    }
}
