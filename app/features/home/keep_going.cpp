/*
 * Builds the Home section that nudges the user towards unfinished songs: a heading, a banner with
 * one sentence, and a scrolling strip of song cards. KeepGoingSection::refresh() filters and sorts
 * the notes with keepGoingCandidates(), hands a non-empty result to pickKeepGoingNudge() for the
 * banner, and turns the head of the same list into cards. The newest-first order ties these steps
 * together, because the nudge takes the oldest song from the end. The notes controller's changed
 * signal schedules another rebuild, which starts from cleared content.
 */
#include "features/home/keep_going.h"

#include "features/home/home_day.h"
#include "features/home/shell_scope.h"
#include "features/lyrics/chord_markup.h"
#include "features/notes/notes_controller.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/furniture/last_location.h"
#include "kit/furniture/section_label.h"
#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/button.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

RecordList<Note> keepGoingCandidates(const RecordList<Note>& notes, const std::optional<QString>& excludedId)
{
    RecordList<Note> out;
    for (const auto& note : notes) {
        if (!note->finished && !note->isEmpty() && (!excludedId || note->id != *excludedId))
            out << note;
    }
    // pickKeepGoingNudge() reads the newest song from the front and the oldest from the back, so
    // this order must hold. Songs with the same change time keep the order of the input.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->updatedAt > b->updatedAt; });
    return out;
}

KeepGoingNudge pickKeepGoingNudge(const RecordList<Note>& candidates, const LocalDateTime& now)
{
    // last() needs a non-empty list; refresh() returns before this call when there are no
    // candidates.
    auto song = candidates.last();
    // An oldest song changed 2 days ago gives way to the newest one, while one changed 3 days ago
    // keeps the banner.
    if (home_day::elapsedDays(song->updatedAt, now) < 3)
        song = candidates.first();
    // Counted again because the song may have been swapped just above.
    const qint64 days = home_day::elapsedDays(song->updatedAt, now);
    const bool hasWords = !song->lyrics.trimmed().isEmpty();
    const bool hasRecordings = !song->audioAttachments().isEmpty();
    QString ending;
    // The first gap decides the ending: missing words, then missing chords, then, for lyrics with
    // chords, whether there is a recording. A song with a recording but only blanks as lyrics gets
    // the melody ending, since the lyrics are trimmed first.
    if (!hasWords)
        ending = hasRecordings ? QStringLiteral(" has a melody waiting for words.")
                               : QStringLiteral(" is still waiting for its first line.");
    else if (!hasChordMarkers(song->lyrics))
        ending = QStringLiteral(" has words — a few chords would bring it to life.");
    else if (hasRecordings)
        ending = QStringLiteral(" sounds ready — one more listen and mark it finished?");
    else
        ending = QStringLiteral(" reads great — hum a snippet so the tune is not lost.");
    QString sentence = QLatin1Char('"') + songDisplayTitle(*song) + QLatin1Char('"') + ending;
    // After 5 days the sentence opens with "It has been 5 days. " before the quoted title. The
    // number is filled in before the title is joined on, so a title containing %1 stays as typed.
    if (days >= 3)
        sentence = QStringLiteral("It has been %1 days. ").arg(days) + sentence;
    return {song, sentence};
}

namespace {

// Limits how far the text scale may stretch the fixed sizes: with limits 1.0 and 1.6, a factor of
// 0.8 counts as 1.0 and a factor of 2.0 as 1.6.
double scaleClamp(double lo, double hi) { return std::clamp(textScaleFactor(), lo, hi); }

// The appearance colour made vivid, in a rounded square with the song's icon.
class SongBadge final : public QWidget
{
public:
    // Colour and icon are settled once here from the song, with the theme's primary colour and an
    // icon chosen by whether there are recordings as fallbacks. A later change of the song shows
    // only through a new badge.
    SongBadge(const Note& note, QWidget* parent = nullptr) : QWidget(parent)
    {
        setFixedSize(38, 38);
        const QColor base = note.appearance.color() ? QColor::fromRgba(*note.appearance.color()) : uiColours().primary;
        m_colour = toQColor(vividize(toArgb(base)));
        if (auto icon = note.appearance.icon())
            m_icon = *icon;
        else
            m_icon = note.audioAttachments().isEmpty() ? QStringLiteral("lyrics") : QStringLiteral("graphic_eq");
    }
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, m_colour);
        g.setColorAt(1, toQColor(blackOver(toArgb(m_colour), 0.2)));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(rect(), 12, 12);
        paintIcon(p, rect(), m_icon, 19, Qt::white);
    }

private:
    QColor m_colour;
    QString m_icon;
};

// The card is made without a parent; the caller's layout adopts it. The index only numbers the
// object names.
QWidget* miniSongCard(const std::shared_ptr<Note>& note, std::function<void()> onTap, int index)
{
    const auto border = [] { return withOpacity(uiColours().outlineVariant, 0.4); };
    auto* card = new HomePanel(20, [] { return uiColours().surfaceContainerHigh; }, border);
    card->setObjectName(QStringLiteral("keepGoing.song.%1").arg(index));
    card->setAccessibleName(songDisplayTitle(*note));
    // At a text scale of 1.5 the card is 285 px wide, so larger text gets more room.
    card->setFixedWidth(int(190 * scaleClamp(1.0, 1.6)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* badge = new SongBadge(*note);
    badge->setObjectName(QStringLiteral("keepGoing.songIcon.%1").arg(index));
    // The icon is painted rather than held by a child widget, so this property makes it readable
    // from outside.
    badge->setProperty("glyph", badge->icon());
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(homeText(QStringLiteral("keepGoing.songTitle"), songDisplayTitle(*note), textStyle(13, 700),
        uiColours().onSurface));
    texts->addWidget(homeText(QStringLiteral("keepGoing.songTime"), formatTimestamp(note->updatedAt),
        uiTheme().text.labelSmall, uiColours().onSurfaceVariant));
    row->addLayout(texts, 1);
    card->setOnClick(std::move(onTap));
    return card;
}

} // namespace

KeepGoingSection::KeepGoingSection(ShellScope& scope, QWidget* parent) : HomeCard(scope, parent)
{
    setObjectName(QStringLiteral("home.keepgoing"));
    connect(&scope.notes(), &NotesController::changed, this, &KeepGoingSection::refreshSoon);
    refresh();
}

void KeepGoingSection::refresh()
{
    QVBoxLayout* column = clearContent();
    if (!scope().notes().loaded()) {
        setEmpty(true);
        return;
    }
    std::optional<QString> excluded;
    // Only a last place of the kind "song" excludes anything; with another kind, or no last place,
    // the id stays unset and no song is dropped for it.
    if (const auto& last = LastLocation::lastKnown().value(); last && last->kind == QLatin1String("song"))
        excluded = last->id;
    const RecordList<Note> candidates = keepGoingCandidates(scope().notes().notes(), excluded);
    if (candidates.isEmpty()) {
        setEmpty(true);
        return;
    }
    const KeepGoingNudge nudge = pickKeepGoingNudge(candidates, scope().clock().now());
    column->setContentsMargins(0, 26, 0, 0);
    auto* allSongs = new Button(QStringLiteral("All songs"), ButtonKind::text);
    allSongs->setObjectName(QStringLiteral("keepGoing.allSongs"));
    connect(allSongs, &QAbstractButton::clicked, this, [this]() { home_nav::switchSpace(scope(), 0); });
    column->addWidget(new SectionLabel(QStringLiteral("Keep going"), allSongs));
    column->addSpacing(6);

    auto* banner = new HomePanel(20, [] { return withOpacity(uiColours().tertiaryContainer, 0.55); });
    banner->setObjectName(QStringLiteral("keepGoing.banner"));
    banner->setAccessibleName(nudge.sentence);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(14, 12, 10, 12);
    bannerRow->setSpacing(12);
    bannerRow->addWidget(new IconLabel(QStringLiteral("checklist"), 20, &ColorScheme::onTertiaryContainer), 0,
        Qt::AlignVCenter);
    bannerRow->addWidget(homeText(QStringLiteral("keepGoing.sentence"), nudge.sentence, textStyle(13.5, 600),
                             uiColours().onTertiaryContainer, 4),
        1);
    bannerRow->addWidget(new IconLabel(QStringLiteral("chevron_right"), 20, &ColorScheme::onTertiaryContainer), 0,
        Qt::AlignVCenter);
    // The click handler holds its own shared pointer, so the song outlives this function's local
    // lists for as long as the banner can be tapped.
    const auto nudgeSong = nudge.song;
    banner->setOnClick([this, nudgeSong]() { home_nav::openSong(this, scope(), nudgeSong); });
    column->addWidget(banner);
    column->addSpacing(12);

    auto* strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("keepGoing.strip"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width and scrolls instead of being fitted to the viewport. That is why
    // adjustSize() has to size it below, once the cards are in.
    strip->setWidgetResizable(false);
    strip->viewport()->setAutoFillBackground(false);
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* cards = new QHBoxLayout(row);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    const int height = int(72 * scaleClamp(1.0, 1.6));
    // At most 8 cards, newest first. With 12 candidates the banner can speak of the twelfth song,
    // which then has no card here.
    for (int i = 0; i < std::min<qsizetype>(8, candidates.size()); ++i) {
        const auto song = candidates.at(i);
        QWidget* card = miniSongCard(song, [this, song]() { home_nav::openSong(this, scope(), song); }, i);
        card->setFixedHeight(height);
        cards->addWidget(card);
    }
    row->adjustSize();
    strip->setWidget(row);
    // At normal text scale this gives 84 px for cards of 72 px. A horizontal scroll bar, when
    // needed, takes its height out of the strip, and the extra 12 px give it room below the cards.
    strip->setFixedHeight(height + 12);
    column->addWidget(strip);
    setEmpty(false);
}
