/*
 * Shows a form over one demo and writes it back when the route that holds the page finishes, not
 * while the user types. The constructor copies the project's values into the fields and the lyrics
 * into a controller shared with the chord editor. On leaving, the field texts are copied into a
 * DemoFields and handed to a detached coroutine, which fills the project, records the old lyrics
 * and then saves. The baseline string decides whether there are old lyrics to record; restoring a
 * version from the history moves it too.
 */
#include "features/practice/screens/demo_edit_screen.h"

#include "core/async.h"
#include "data/lyrics_history.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/lyrics_history_sheet.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/ui/route.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A copy of the field texts taken while the widgets still exist, so that the save can go on
// without them.
struct DemoFields {
    QString title;
    QString artist;
    QString bpm;
    QString lyrics;
};

// Runs after the page has gone: everything it needs is passed in.
QCoro::Task<> persistDemo(PracticeScope& scope, ProjectPtr project, DemoFields fields, QString baseline)
{
    project->title = fields.title;
    project->artist = fields.artist;
    bool ok = false;
    // An empty field, or a number too large for 64 bits, fails to parse and clears the tempo;
    // "120" is stored as 120.
    const qint64 bpm = fields.bpm.trimmed().toLongLong(&ok, 10);
    project->bpm = ok ? std::optional<qint64>(bpm) : std::nullopt;
    project->lyrics = fields.lyrics;
    // The snapshot holds the text being replaced, and it is awaited before the save starts.
    // Unchanged lyrics add no entry to the history.
    if (project->lyrics != baseline) {
        QCoro::Task<> keeping = scope.lyricsHistory().snapshot(project->id, baseline);
        co_await std::move(keeping);
    }
    QCoro::Task<> saving = scope.performances().saveProject(project);
    co_await std::move(saving);
}

// The baseline pointer leads into the page, so it may be followed only while the page is alive.
QCoro::Task<> restoreVersion(QPointer<DemoEditScreen> page, LyricsHistory& history, QString id, QString current,
    QString* baseline)
{
    QCoro::Task<std::optional<QString>> picking = pickLyricsVersion(page, history, std::move(id), std::move(current));
    const std::optional<QString> chosen = co_await std::move(picking);
    // The page can close while the picker is open. This test has to come before both writes below,
    // since the baseline and the controller belong to the page.
    if (!chosen || !page)
        co_return;
    *baseline = *chosen;
    // The restored text is now also the baseline, so leaving without another change to the lyrics
    // takes no snapshot.
    page->lyricsController().setText(*chosen);
}

} // namespace

// The controller and the baseline read m_project, not the moved-from parameter, so m_project has
// to stay declared before them in the class.
DemoEditScreen::DemoEditScreen(PracticeScope& scope, std::shared_ptr<PerformanceProject> project, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_project(std::move(project))
    , m_lyricsCtrl(std::make_unique<ChordHighlightController>(m_project->lyrics))
    , m_lyricsBaseline(m_project->lyrics)
{
    setObjectName(QStringLiteral("editDemo"));
    auto* history = new IconButton(QStringLiteral("history"), QStringLiteral("Lyrics version history"));
    history->setObjectName(QStringLiteral("editDemo.history"));
    connect(history, &QAbstractButton::clicked, this, &DemoEditScreen::showHistory);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageAppBar(QStringLiteral("Edit demo"), {}, {history}));

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* fields = new QVBoxLayout(body);
    fields->setContentsMargins(20, 12, 20, 24);
    fields->setSpacing(12);

    m_title = new TextField(QStringLiteral("editDemo.title"));
    m_title->setLabel(QStringLiteral("Song title"));
    m_title->setHint(QStringLiteral("Song title"));
    m_title->setText(m_project->title);
    m_title->edit()->setFont(scaledFont(m_title->edit()->font(), 1.3));
    fields->addWidget(m_title);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_artist = new TextField(QStringLiteral("editDemo.artist"));
    m_artist->setLabel(QStringLiteral("Artist (optional)"));
    m_artist->setText(m_project->artist);
    row->addWidget(m_artist, 1);
    m_bpm = new TextField(QStringLiteral("editDemo.bpm"));
    m_bpm->setLabel(QStringLiteral("BPM"));
    // The pattern also accepts an empty text, which is how a tempo is removed.
    m_bpm->edit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_bpm));
    m_bpm->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_bpm->setText(m_project->bpm ? QString::number(*m_project->bpm) : QString());
    m_bpm->setFixedWidth(110);
    row->addWidget(m_bpm);
    fields->addLayout(row);

    auto* heading = new TextLabel(QStringLiteral("Lyrics & chords"), &TypeScale::titleSmall, &ColorScheme::onSurface);
    heading->setWeight(700);
    fields->addSpacing(4);
    fields->addWidget(heading);
    LyricsChordEditor::Options options;
    options.autofocus = false;
    auto* editor = new LyricsChordEditor(*m_lyricsCtrl, options, scope.lyricsEditorServices());
    editor->setObjectName(QStringLiteral("editDemo.lyrics"));
    fields->addWidget(editor);
    fields->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

// Members are destroyed before the QWidget base deletes its children, so without this step the
// editor would outlive the controller it refers to.
DemoEditScreen::~DemoEditScreen()
{
    // The editor widgets hold the lyrics controller: they go before it.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// The route is looked up on show because the page may have none while it is being built. The flag
// is set only once a route is found, so a later show tries again, and repeated shows do not
// connect twice.
void DemoEditScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_watching)
        return;
    if (Route* route = Route::of(this)) {
        m_watching = true;
        // Saved on every way of leaving (back, the app bar's arrow, a pop from elsewhere); a
        // refused pop leaves nothing to save.
        connect(route, &Route::finished, this, [this]() { persistOnLeaving(); });
    }
}

void DemoEditScreen::persistOnLeaving()
{
    DemoFields fields{m_title->text(), m_artist->text(), m_bpm->text(), m_lyricsCtrl->text()};
    fireAndForget(persistDemo(m_scope, m_project, std::move(fields), m_lyricsBaseline));
    // The coroutine received its own copy of the old baseline. Moving it here keeps a second call
    // from recording the same lyrics again.
    m_lyricsBaseline = m_lyricsCtrl->text();
}

void DemoEditScreen::showHistory()
{
    fireAndForget(
        restoreVersion(this, m_scope.lyricsHistory(), m_project->id, m_lyricsCtrl->text(), &m_lyricsBaseline));
}
