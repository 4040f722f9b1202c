/*
 * Builds the demo widgets of a hub screen: a card for resuming one demo, a project card with
 * status, playback and a menu, and a placeholder for when there are no demos. The constructors
 * read the project and state once and lay out child widgets from them; nothing here refreshes a
 * card afterwards, so a changed project needs a new card. Clicks and menu choices leave through
 * the callbacks handed in, and the project itself is not modified. Object names on the parts let
 * them be looked up from outside.
 */
#include "features/practice/screens/demo_cards.h"

#include "core/async.h"
#include "features/practice/screens/hub_logic.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/button.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/status_pill.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Thin bars, one per layer (first ten), dimmed when muted.
class LayerBars final : public QWidget
{
public:
    // Copies the mute flags, so the project need not outlive the widget, and a later mute change
    // does not show in it.
    explicit LayerBars(const PerformanceProject& project, QWidget* parent = nullptr) : QWidget(parent)
    {
        for (int i = 0; i < project.tracks.size() && i < 10; ++i)
            m_muted << project.tracks[i]->muted;
        // A bar takes 6 px, 3 of colour and 3 of gap: three layers make the widget 18 px wide, ten
        // or more make it 60.
        setFixedSize(int(m_muted.size()) * 6, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < m_muted.size(); ++i) {
            // A fixed pattern, not a level: heights run 12, 18, 24 and repeat, since 7 * i leaves
            // the same remainder by 3 as i does. The tallest equals the widget's fixed height, so
            // raising these numbers would clip the bar at the top.
            const int h = 12 + 6 * ((7 * i) % 3);
            // Looked up during painting rather than stored, so a repaint after a theme change uses
            // the new colours.
            const QColor colour = withOpacity(uiColours().primary, m_muted[i] ? 0.3 : 0.9);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(i * 6, height() - h, 3, h), 1.5, 1.5);
        }
    }

private:
    QList<bool> m_muted;
};

// A glyph on a rounded tile of the primary container colour.
class GlyphTile final : public QWidget
{
public:
    // Takes no parent: the layout that a tile is added to sees to that. A radius of half the size
    // gives a circle, as with 88 and 44 in DemoEmptyState.
    GlyphTile(const QString& glyph, int size, double glyphSize, double radius) : m_radius(radius)
    {
        setFixedSize(size, size);
        auto* centre = new QVBoxLayout(this);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new IconLabel(glyph, glyphSize, &ColorScheme::onPrimaryContainer), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(uiColours().primaryContainer);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    double m_radius;
};

// Hands back the widget it was given, so naming fits inside an addWidget call. The result is a
// plain QWidget pointer, so setters of the subclass have to be called beforehand.
QWidget* named(QWidget* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// The project is read during construction and not kept. open is copied into the click handler and
// called unchecked, so it must hold a function.
ContinueDemoCard::ContinueDemoCard(const PerformanceProject& project, std::function<void()> open, QWidget* parent)
    : Card(parent)
{
    setObjectName(QStringLiteral("continueCard"));
    setClickable(true);
    connect(this, &Card::clicked, this, [open]() { open(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 12, 14);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* label = new TextLabel(QStringLiteral("CONTINUE WORKING"), &TypeScale::labelSmall, &ColorScheme::primary);
    label->setWeight(800);
    label->setLetterSpacing(1.2);
    column->addWidget(label);
    auto* title = new TextLabel(demoTitle(project), &TypeScale::titleMedium, &ColorScheme::onSurface);
    title->setMaximumLines(1);
    title->setWeight(700);
    column->addWidget(named(title, "continueCard.title"));
    const QString detail = project.tracks.isEmpty()
        ? QStringLiteral("Record the first layer")
        : countOf(project.tracks.size(), QStringLiteral("layer")) + QStringLiteral(" so far");
    column->addWidget(named(new TextLabel(detail, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant), "continueCard.detail"));
    // The stretch gives the text column the spare width, which keeps the arrow at the far edge.
    row->addLayout(column, 1);
    row->addWidget(new IconLabel(QStringLiteral("arrow_forward"), 22, &ColorScheme::primary));
}

// Keeps the id, the finished flag and the actions, but no reference to the project, which may go
// away after construction.
ProjectCard::ProjectCard(const PerformanceProject& project, State state, Actions actions, QWidget* parent)
    : Card(parent), m_projectId(project.id), m_finished(project.finished), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("projectCard"));
    setClickable(true);
    connect(this, &Card::clicked, this, [this]() { m_actions.open(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 8, 12);
    outer->setSpacing(8);
    auto* title = new TextLabel(demoTitle(project), &TypeScale::titleMedium, &ColorScheme::onSurface);
    title->setObjectName(QStringLiteral("projectCard.title"));
    title->setMaximumLines(2);
    title->setWordWrap(true);
    title->setWeight(700);
    // Above a factor of 1.3 the title gets the card's width to itself instead of sharing it with
    // the tile and the buttons; at exactly 1.3 it still goes into the column. It must be added in
    // just one of the two places, as a widget belongs to one layout.
    const bool titleAbove = textScaleFactor() > 1.3;
    if (titleAbove)
        outer->addWidget(title);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    outer->addLayout(row);
    row->addWidget(new GlyphTile(QStringLiteral("graphic_eq"), 48, 26, 12), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    if (!titleAbove)
        column->addWidget(title);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(new StatusPill(project.finished));
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    auto* facts = new TextLabel(demoFacts(project), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    facts->setObjectName(QStringLiteral("projectCard.facts"));
    facts->setMaximumLines(1);
    column->addWidget(facts);
    // The badge takes the place of the layer bars. It does not ask whether the project has tracks,
    // unlike the trailing icon further down.
    if (state.missingAudio) {
        auto* badge = new QWidget;
        badge->setObjectName(QStringLiteral("projectCard.missing"));
        auto* b = new QHBoxLayout(badge);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(4);
        b->addWidget(new IconLabel(QStringLiteral("cloud_off"), 14, &ColorScheme::error));
        b->addWidget(new TextLabel(QStringLiteral("Audio not on this device"), &TypeScale::labelSmall, &ColorScheme::error));
        b->addStretch(1);
        column->addWidget(badge);
    } else if (!project.tracks.isEmpty()) {
        column->addWidget(new LayerBars(project));
    }
    row->addLayout(column, 1);

    // At most one trailing control appears, by priority: missing audio hides the spinner, and
    // preparing hides the play button even when state.playing is set. A project without tracks has
    // nothing to play and gets none of them.
    if (!project.tracks.isEmpty()) {
        if (state.missingAudio) {
            row->addWidget(named(new IconLabel(QStringLiteral("cloud_off"), 22, &ColorScheme::onSurfaceVariant),
                "projectCard.offline"), 0, Qt::AlignVCenter);
        } else if (state.preparing) {
            auto* spinner = new CircularProgress;
            spinner->setFixedSize(22, 22);
            row->addWidget(named(spinner, "projectCard.preparing"), 0, Qt::AlignVCenter);
        } else {
            auto* play = new IconButton(state.playing ? QStringLiteral("stop") : QStringLiteral("play_arrow"),
                state.playing ? QStringLiteral("Stop") : QStringLiteral("Play the mix"));
            play->setObjectName(QStringLiteral("projectCard.play"));
            play->setColourRole(&ColorScheme::primary);
            // With the card as context object the connection ends when the card does, so the
            // captured this stays valid in the handler.
            connect(play, &QAbstractButton::clicked, this, [this]() { m_actions.play(); });
            row->addWidget(play, 0, Qt::AlignVCenter);
        }
    }
    auto* menu = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
    menu->setObjectName(QStringLiteral("projectCard.menu"));
    connect(menu, &QAbstractButton::clicked, this, [this, menu]() { openMenu(menu); });
    row->addWidget(menu, 0, Qt::AlignVCenter);
}

// Hands the wait for a choice to a separate coroutine, so the click handler has no task to await.
// What the coroutine needs is copied out of the card first, because the card may be deleted while
// the menu is open.
void ProjectCard::openMenu(QWidget* anchor)
{
    QPointer<ProjectCard> self(this);
    // A copy, so an action that leads to the card's deletion still runs from a live object.
    const Actions actions = m_actions;
    const bool finished = m_finished;
    // The lambda captures nothing on purpose of lifetime: parameters are copied into the coroutine
    // frame, whereas captures would sit in the lambda object, which is destroyed at the end of
    // this statement while the menu may still be open.
    fireAndForget([](QPointer<ProjectCard> self, QWidget* anchor, Actions actions, bool finished) -> QCoro::Task<> {
        // One value serves both directions of the finished state, since the action toggles it;
        // just the label and icon depend on the flag.
        QList<PopupMenuItem> items{
            {.value = QStringLiteral("finish"),
                .label = finished ? QStringLiteral("Mark as in progress") : QStringLiteral("Mark as finished"),
                .iconName = finished ? QStringLiteral("replay") : QStringLiteral("check_circle")},
            {.value = QStringLiteral("duplicate"), .label = QStringLiteral("Duplicate demo"), .iconName = QStringLiteral("content_copy")},
            {.value = QStringLiteral("delete"), .label = QStringLiteral("Delete demo"), .iconName = QStringLiteral("delete")},
        };
        // anchor is a raw pointer and is not touched after this call, as the button can disappear
        // during the wait.
        QCoro::Task<std::optional<QString>> shown = showPopupMenu(anchor, items);
        const std::optional<QString> chosen = co_await std::move(shown);
        // self turns null once the card is deleted, and chosen is empty when nothing was picked;
        // in both cases no action runs.
        if (!self || !chosen)
            co_return;
        // These texts must match the item values above; a value without a branch here would do
        // nothing.
        if (*chosen == QStringLiteral("finish"))
            actions.toggleFinished();
        else if (*chosen == QStringLiteral("duplicate"))
            actions.duplicate();
        else if (*chosen == QStringLiteral("delete"))
            actions.remove();
    }(self, anchor, actions, finished));
}

// create is copied into the button's handler and called unchecked, so it must hold a function.
DemoEmptyState::DemoEmptyState(std::function<void()> create, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("practiceHub.empty"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 40, 24, 40);
    column->setSpacing(14);
    column->addWidget(new GlyphTile(QStringLiteral("graphic_eq"), 88, 44, 44), 0, Qt::AlignHCenter);
    auto* title = new TextLabel(QStringLiteral("No demos yet"), &TypeScale::titleLarge, &ColorScheme::onSurface);
    title->setWeight(800);
    column->addWidget(named(title, "practiceHub.empty.title"), 0, Qt::AlignHCenter);
    auto* text = new TextLabel(QStringLiteral("Build a song layer by layer: record the guitar, then sing over it, add a "
                                              "second voice, some percussion — and play them all together. A fast demo "
                                              "in minutes, no studio needed."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* button = new Button(QStringLiteral("New demo"), ButtonKind::filled);
    button->setIconName(QStringLiteral("add"));
    button->setObjectName(QStringLiteral("practiceHub.empty.newDemo"));
    connect(button, &QAbstractButton::clicked, this, [create]() { create(); });
    column->addWidget(button, 0, Qt::AlignHCenter);
}
