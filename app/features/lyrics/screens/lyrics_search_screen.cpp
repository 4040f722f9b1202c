#include "features/lyrics/screens/lyrics_search_screen.h"

#include "core/async.h"
#include "core/furniture/icon_button.h"
#include "core/furniture/tool_scaffold.h"
#include "core/theme/qt_colour.h"
#include "core/ui/card.h"
#include "core/ui/circular_progress.h"
#include "core/ui/gradient_box.h"
#include "core/ui/icon_label.h"
#include "core/ui/text_field.h"
#include "core/ui/text_label.h"
#include "core/ui/ui_theme.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/lyrics/screens/lyrics_scope.h"
#include "features/lyrics/screens/lyrics_view_screen.h"
#include "features/lyrics/screens/paste_lyrics_screen.h"
#include "core/ui/navigator.h"
#include "core/ui/route.h"
#include "features/setlist/setlist_controller.h"
#include "models/favourite_lyrics.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

LinearGradient badgeGradient()
{
    LinearGradient gradient;
    gradient.colors = {toArgb(uiColours().secondary), toArgb(uiColours().primary)};
    return gradient;
}

// A white glyph on the theme's gradient: the badge of a message, the cover of a hit.
GradientBox* gradientTile(const QString& glyph, int size, double radius, double glyphSize, bool glow)
{
    auto* box = new GradientBox;
    const LinearGradient gradient = badgeGradient();
    box->setGradient(gradient);
    box->setCornerRadii(CornerRadii::all(radius));
    if (glow)
        box->setShadow(glowShadow(toQColor(gradient.middleColor())));
    box->setFixedSize(size, size);
    auto* centre = new QHBoxLayout(box);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new IconLabel(glyph, glyphSize, QColor(Qt::white)), 0, Qt::AlignCenter);
    return box;
}

QWidget* centeredMessage(const QString& glyph, const QString& title, const QString& subtitle)
{
    auto* message = new QWidget;
    message->setObjectName(QStringLiteral("lyricsSearch.message"));
    auto* column = new QVBoxLayout(message);
    column->setContentsMargins(32, 48, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    auto* badge = gradientTile(glyph, 72, 36, 34, true);
    badge->setObjectName(QStringLiteral("lyricsSearch.message.icon.") + glyph);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* titleLabel = new TextLabel(title, &TypeScale::titleLarge);
    titleLabel->setObjectName(QStringLiteral("lyricsSearch.message.title"));
    titleLabel->setWeight(700);
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub = new TextLabel(subtitle, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        sub->setObjectName(QStringLiteral("lyricsSearch.message.subtitle"));
        sub->setWordWrap(true);
        sub->setAlignment(Qt::AlignHCenter);
        column->addWidget(sub);
    }
    column->addStretch(2);
    return message;
}

QWidget* busy()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("lyricsSearch.busy"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 48, 32, 32);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new CircularProgress, 0, Qt::AlignHCenter);
    auto* text = new TextLabel(QStringLiteral("Searching the community lyrics library —\n"
                                              "it can take a few seconds when it's busy."),
                               &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    text->setObjectName(QStringLiteral("lyricsSearch.busy.text"));
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(2);
    return panel;
}

Card* hitCard(const LyricsHit& hit, int index, bool isCover)
{
    auto* card = new Card;
    card->setClickable(true);
    card->setObjectName(QStringLiteral("lyricsSearch.hit.%1").arg(index));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(14);
    row->addWidget(gradientTile(QStringLiteral("music_note"), 48, 12, 24, false), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new TextLabel(hit.trackName, &TypeScale::titleMedium);
    title->setObjectName(QStringLiteral("lyricsSearch.hit.title"));
    title->setMaximumLines(2);
    texts->addWidget(title);
    QString by = hit.artistName;
    if (hit.albumName && !hit.albumName->isEmpty())
        by += QStringLiteral(" · ") + *hit.albumName;
    auto* artist = new TextLabel(by, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    artist->setObjectName(QStringLiteral("lyricsSearch.hit.subtitle"));
    artist->setMaximumLines(2);
    texts->addWidget(artist);
    row->addLayout(texts, 1);
    if (isCover) {
        auto* check = new IconLabel(QStringLiteral("check_circle"), 24, &ColorScheme::primary);
        check->setObjectName(QStringLiteral("lyricsSearch.hit.inCovers"));
        check->setToolTip(QStringLiteral("Already in your Covers"));
        row->addWidget(check, 0, Qt::AlignVCenter);
    } else {
        auto* chevron = new IconLabel(QStringLiteral("chevron_right"), 24, &ColorScheme::onSurfaceVariant);
        chevron->setObjectName(QStringLiteral("lyricsSearch.hit.chevron"));
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    return card;
}

} // namespace

LyricsSearchScreen::LyricsSearchScreen(LyricsScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("lyricsSearch"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);

    auto* field = new TextField(QStringLiteral("lyricsSearch.search"));
    field->setIconName(QStringLiteral("search"));
    field->setHint(QStringLiteral("Search song or artist…"));
    m_field = field->edit();
    // The clear button sits over the field's end, inside its box.
    m_clear = new IconButton(QStringLiteral("close"), QStringLiteral("Clear"), field);
    m_clear->setObjectName(QStringLiteral("lyricsSearch.clear"));
    m_clear->setVisible(false);
    m_field->setTextMargins(0, 0, 36, 0);
    field->installEventFilter(this);
    column->addWidget(field);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { onEdited(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { clear(); });

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("lyricsSearch.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_results = new QWidget;
    m_results->setObjectName(QStringLiteral("lyricsSearch.results"));
    m_resultsColumn = new QVBoxLayout(m_results);
    m_resultsColumn->setContentsMargins(0, 4, 0, 16);
    m_resultsColumn->setSpacing(10);
    scroll->setWidget(m_results);
    column->addWidget(scroll, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* paste = new IconButton(QStringLiteral("edit_note"), QStringLiteral("Paste your own lyrics"));
    paste->setObjectName(QStringLiteral("lyricsSearch.paste"));
    connect(paste, &QAbstractButton::clicked, this, [this] {
        if (auto* navigator = Navigator::of(this))
            navigator->pushRoute(new Route(RouteKind::page, new PasteLyricsScreen(m_scope), QStringLiteral("pasteLyrics")));
    });
    ToolHeaderParts parts;
    parts.actions = {paste};
    layout->addWidget(new ToolScaffold(scope.toolLookup(), QStringLiteral("lyrics"), body, parts));

    connect(&scope.lyrics(), &LyricsController::changed, this, [this] { rebuildResults(); });
    connect(&scope.setlists(), &SetlistController::changed, this, [this] { rebuildResults(); });
    rebuildResults();
}

LyricsSearchScreen::~LyricsSearchScreen() { cancelPending(); }

bool LyricsSearchScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        auto* field = static_cast<QWidget*>(watched);
        const QRect box = m_field->geometry();
        m_clear->move(field->width() - m_clear->width() - 8, box.center().y() - m_clear->height() / 2);
        m_clear->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void LyricsSearchScreen::onEdited(const QString& text)
{
    m_clear->setVisible(!text.isEmpty());
    cancelPending();
    const QString query = text;
    m_pending = m_scope.clock().startTimer(kDebounceMs, [this, query] {
        m_pending = 0;
        startSearch(query);
    });
}

void LyricsSearchScreen::submit()
{
    cancelPending();
    startSearch(m_field->text());
}

void LyricsSearchScreen::clear()
{
    {
        const QSignalBlocker quiet(m_field);
        m_field->clear();
    }
    m_clear->setVisible(false);
    cancelPending();
    m_scope.lyrics().clearSearch();
}

void LyricsSearchScreen::cancelPending()
{
    if (m_pending)
        m_scope.clock().cancelTimer(m_pending);
    m_pending = 0;
}

void LyricsSearchScreen::startSearch(const QString& text)
{
    fireAndForget(m_scope.lyrics().search(text));
}

void LyricsSearchScreen::rebuildResults()
{
    while (QLayoutItem* item = m_resultsColumn->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const LyricsController& lyrics = m_scope.lyrics();
    if (lyrics.loading()) {
        m_resultsColumn->addWidget(busy());
        return;
    }
    if (lyrics.error()) {
        m_resultsColumn->addWidget(centeredMessage(QStringLiteral("cloud_off"), *lyrics.error(), {}));
        return;
    }
    if (!lyrics.hasSearched()) {
        m_resultsColumn->addWidget(centeredMessage(QStringLiteral("lyrics"), QStringLiteral("Find any song"),
                                                   QStringLiteral("Type a song title or artist to look up its lyrics.")));
        return;
    }
    if (lyrics.results().isEmpty()) {
        m_resultsColumn->addWidget(centeredMessage(QStringLiteral("search_off"), QStringLiteral("No matches"),
                                                   QStringLiteral("Try a different spelling or add the artist’s name.")));
        return;
    }
    QSet<QString> coverKeys;
    for (const auto& song : m_scope.setlists().covers())
        coverKeys.insert(favouriteKey(song->artist, song->title));
    int index = 0;
    for (const LyricsHit& hit : lyrics.results()) {
        const bool isCover = coverKeys.contains(favouriteKey(hit.artistName, hit.trackName));
        Card* card = hitCard(hit, index++, isCover);
        connect(card, &Card::clicked, this, [this, hit] { openLyrics(hit.artistName, hit.plainLyrics, hit.trackName); });
        m_resultsColumn->addWidget(card);
    }
    m_resultsColumn->addStretch(1);
}

void LyricsSearchScreen::openLyrics(const QString& artist, const QString& lyrics, const QString& title)
{
    if (auto* navigator = Navigator::of(this))
        navigator->pushRoute(
            new Route(RouteKind::page, new LyricsViewScreen(m_scope, artist, title, lyrics), QStringLiteral("lyricsView")));
}
