/*
 * Draws a piano keyboard in two passes, white keys first and black keys over them, and fills the
 * keys whose notes are in the voicing. Note 0 is the leftmost key and each octave adds 12. The
 * highest note decides the number of octaves, which in turn decides the aspect, the size hints and
 * the width of a key.
 */
#include "features/chords/screens/piano_keyboard.h"

#include "kit/theme/theme.h"
#include "kit/ui/corner_radii.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Semitones above the octave's first note for its seven white keys, left to right.
constexpr std::array<int, 7> kWhiteSteps{0, 2, 4, 5, 7, 9, 11};
// Pairs of white key index and semitone: {3, 6} is the black key on the right edge of white key 3.
// Indices 2 and 6 are absent because no black key follows them.
constexpr std::array<std::pair<int, int>, 5> kBlackAfter{{{0, 1}, {1, 3}, {3, 6}, {4, 8}, {5, 10}}};

// The pointer leads into the voicing, so it holds only while that vector is unchanged. The first
// entry wins if a note occurs twice; null means the key is unmarked.
const PianoNote* marked(const std::vector<PianoNote>& voicing, int note)
{
    for (const PianoNote& n : voicing)
        if (n.note == note)
            return &n;
    return nullptr;
}

void paintFinger(QPainter& p, const QRectF& key, int finger, bool black)
{
    const double circle = black ? 16 : 20;
    const QRectF box(key.center().x() - circle / 2, key.bottom() - circle - key.width() * 0.18, circle, circle);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(Qt::white, 0.28));
    p.drawEllipse(box);
    QFont font = uiTheme().text.labelMedium.font();
    font.setPointSizeF(black ? 10 : 12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QString::number(finger));
}

} // namespace

PianoChord::PianoChord(std::vector<PianoNote> voicing, QWidget* parent)
    : QWidget(parent)
    , m_voicing(std::move(voicing))
{
    setObjectName(QStringLiteral("pianoChord"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A highest note of 23 gives 23 / 12 = 1 and so two octaves, 24 gives three, and anything below 12
// still gets two. The empty case must return first, as max_element would yield an end iterator
// that can't be read.
int PianoChord::octaves() const
{
    if (m_voicing.empty())
        return 2;
    const int highest = std::max_element(m_voicing.begin(), m_voicing.end(), [](const PianoNote& a, const PianoNote& b) {
        return a.note < b.note;
    })->note;
    const int q = highest / 12;
    return q > 0 ? q + 1 : 2;
}

int PianoChord::heightForWidth(int width) const { return int(std::lround(width / aspect())); }

QSize PianoChord::sizeHint() const { return {420, heightForWidth(420)}; }

QSize PianoChord::minimumSizeHint() const { return {140, heightForWidth(140)}; }

void PianoChord::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    // A widget taller than its aspect leaves the rest empty below the keys instead of stretching
    // them.
    const double h = std::min<double>(height(), w / aspect());
    const int whites = octaves() * 7;
    const double white = w / whites;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), 8, 8);
    p.setClipPath(clip);
    const QColor primary = uiColours().primary;

    for (int o = 0; o < octaves(); ++o) {
        for (int j = 0; j < 7; ++j) {
            const int note = 12 * o + kWhiteSteps[j];
            const QRectF key((o * 7 + j) * white, 0, white, h);
            const PianoNote* mark = marked(m_voicing, note);
            p.setPen(QPen(QColor::fromRgba(0xFFBFBFC6), 1));
            p.setBrush(mark ? primary : QColor::fromRgba(0xFFF6F6F8));
            p.drawPath(roundedPath(key.adjusted(0.5, 0, -0.5, -0.5), CornerRadii::bottom(0.18 * white)));
            if (mark && mark->finger)
                paintFinger(p, key, *mark->finger, false);
        }
    }
    // Drawn after all the white keys, since each black key overlaps two of them. At width 420 with
    // two octaves a white key is 30 wide, so the first black key is 18.6 wide, centred on x = 30.
    const double blackW = 0.62 * white, blackH = 0.62 * h;
    for (int o = 0; o < octaves(); ++o) {
        for (const auto& [j, step] : kBlackAfter) {
            const int note = 12 * o + step;
            const double edge = (o * 7 + j + 1) * white;
            const QRectF key(edge - blackW / 2, 0, blackW, blackH);
            const PianoNote* mark = marked(m_voicing, note);
            p.setPen(QPen(QColor::fromRgba(0xFF111114), 1));
            p.setBrush(mark ? primary : QColor::fromRgba(0xFF222228));
            p.drawPath(roundedPath(key.adjusted(0.5, 0, -0.5, -0.5), CornerRadii::bottom(0.2 * blackW)));
            if (mark && mark->finger)
                paintFinger(p, key, *mark->finger, true);
        }
    }
}
