/*
 * Shows a random entry of kLyricPrompts and hands it on to the song editor. The state is just an
 * index: prompt() derives the text from it, both for the label and for the body of a new song, so
 * the two agree. The generator is a member, so successive draws continue one sequence. The routes
 * are held by reference and must outlive the screen.
 */
#include "features/tools/screens/lyric_prompts_screen.h"

#include "core/async.h"
#include "core/clock.h"
#include "features/tools/lyric_prompts.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "models/note.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Both bounds are inclusive, hence the size minus one; the table must hold at least one prompt.
int randomIndex(std::mt19937& random)
{
    return std::uniform_int_distribution<int>(0, int(kLyricPrompts.size()) - 1)(random);
}

} // namespace

LyricPromptsScreen::LyricPromptsScreen(const ToolLookup& tools, const AppRoutes& routes, std::mt19937 random,
    QWidget* parent)
    : QWidget(parent)
    , m_routes(routes)
    , m_random(random)
{
    setObjectName(QStringLiteral("promptsScreen"));
    // Drawn before the label is built, since prompt() reads the index for its first text.
    m_index = randomIndex(m_random);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(20, 28, 20, 32);
    column->setSpacing(14);
    auto* card = new Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(24));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 24, 24, 28);
    cardColumn->setSpacing(12);
    cardColumn->addWidget(new IconLabel(QStringLiteral("format_quote"), 36, &ColorScheme::primary), 0, Qt::AlignHCenter);
    m_text = new TextLabel(prompt(), &TypeScale::headlineSmall);
    m_text->setObjectName(QStringLiteral("prompts.text"));
    m_text->setWeight(600);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignHCenter);
    cardColumn->addWidget(m_text);
    column->addWidget(card);
    auto* start = new Button(QStringLiteral("Start a song from this"), ButtonKind::filled);
    start->setObjectName(QStringLiteral("prompts.start"));
    start->setIconName(QStringLiteral("edit_note"));
    connect(start, &QAbstractButton::clicked, this, [this] { startSong(); });
    auto* another = new Button(QStringLiteral("Another prompt"), ButtonKind::outlined);
    another->setObjectName(QStringLiteral("prompts.shuffle"));
    another->setIconName(QStringLiteral("casino"));
    connect(another, &QAbstractButton::clicked, this, [this] { shuffle(); });
    column->addWidget(start);
    column->addWidget(another);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(list, 460));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ToolScaffold(tools, QStringLiteral("prompts"), scroll, {}, nullptr, this));
}

QString LyricPromptsScreen::prompt() const { return lyricPrompt(m_index); }

void LyricPromptsScreen::shuffle()
{
    int next = m_index;
    // Draws again until the index differs, which leaves the other prompts equally likely. This
    // relies on the table having at least two entries.
    while (next == m_index)
        next = randomIndex(m_random);
    m_index = next;
    m_text->setText(prompt());
}

void LyricPromptsScreen::startSong()
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !m_routes.songEditor)
        return;
    auto note = std::make_shared<Note>();
    note->createdAt = Clock::instance().now();
    // Copied from createdAt instead of reading the clock twice, so a new song's two times are
    // identical.
    note->updatedAt = note->createdAt;
    note->body = QStringLiteral("Prompt: ") + prompt();
    // The navigator and page are passed as parameters because a coroutine keeps its parameters in
    // its own frame. Captures would belong to the temporary lambda, which is gone once this
    // statement ends, while the push may still be waiting.
    fireAndForget([](Navigator* nav, QWidget* page) -> QCoro::Task<> {
        co_await nav->pushPage(page, QStringLiteral("songEditor"));
    }(navigator, m_routes.songEditor(note, QString(), false)));
}
