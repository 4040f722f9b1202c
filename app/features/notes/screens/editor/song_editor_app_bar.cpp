/*
 * Assembles the song page's app bar and forwards its button clicks to the callbacks in m_actions.
 * It keeps no copy of the song's state: refresh() receives the finished, pinned and saved flags
 * and restyles the buttons to match. The saved badge is always present in the bar and is only
 * faded in and out.
 */
#include "features/notes/screens/editor/song_editor_app_bar.h"

#include "features/notes/ui/status_colours.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/motion.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

SongEditorAppBar::SongEditorAppBar(QWidget* page, Actions actions) : m_actions(std::move(actions))
{
    m_bar = new PageAppBar(QStringLiteral("Song"), {}, {}, page);
    m_bar->setObjectName(QStringLiteral("songEditor.appBar"));
    m_badge = new QWidget;
    m_badge->setObjectName(QStringLiteral("songEditor.savedBadge"));
    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(0, 0, 8, 0);
    badgeRow->setSpacing(4);
    auto* badgeIcon = new IconLabel(QStringLiteral("check_circle"), 18, statusGreen(), m_badge);
    auto* badgeText = new TextLabel(QStringLiteral("Saved"), &TypeScale::labelLarge, &ColorScheme::onSurface, m_badge);
    badgeText->setWeight(QFont::Bold);
    badgeRow->addWidget(badgeIcon);
    badgeRow->addWidget(badgeText);
    // The green is passed as a plain colour instead of a scheme role, so it has to be fetched and
    // set again when the theme changes.
    followTheme(m_badge, [badgeIcon, badgeText]() {
        badgeIcon->setColour(statusGreen());
        badgeText->setColour(statusGreen());
    });
    // Fading through an effect, instead of hiding the widget, lets the badge keep its place, so
    // the buttons beside it do not shift. It starts fully transparent.
    auto* badgeOpacity = new QGraphicsOpacityEffect(m_badge);
    badgeOpacity->setOpacity(0.0);
    m_badge->setGraphicsEffect(badgeOpacity);
    m_bar->addAction(m_badge);

    m_finishedButton = new IconButton(QStringLiteral("check_circle_outline"), QStringLiteral("Mark as finished"));
    m_finishedButton->setObjectName(QStringLiteral("songEditor.finished"));
    // The page is the context, so the connection ends with it. The lambda reads m_actions through
    // this object, which must therefore live as long as the page; the same holds for the other
    // buttons.
    QObject::connect(m_finishedButton, &QAbstractButton::clicked, page, [this]() { m_actions.toggleFinished(); });
    m_bar->addAction(m_finishedButton);
    m_pinButton = new IconButton(QStringLiteral("push_pin"), QStringLiteral("Pin to top"));
    m_pinButton->setObjectName(QStringLiteral("songEditor.pin"));
    QObject::connect(m_pinButton, &QAbstractButton::clicked, page, [this]() { m_actions.togglePin(); });
    m_bar->addAction(m_pinButton);
    auto* palette = new IconButton(QStringLiteral("palette"), QStringLiteral("Change appearance"));
    palette->setObjectName(QStringLiteral("songEditor.look"));
    QObject::connect(palette, &QAbstractButton::clicked, page, [this]() { m_actions.changeAppearance(); });
    m_bar->addAction(palette);
    auto* more = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
    more->setObjectName(QStringLiteral("songEditor.more"));
    QObject::connect(more, &QAbstractButton::clicked, page, [this, more]() { m_actions.openMenu(more); });
    m_bar->addAction(more);
}

void SongEditorAppBar::refresh(bool finished, bool pinned, bool showSavedBadge)
{
    m_finishedButton->setGlyph(finished ? QStringLiteral("check_circle") : QStringLiteral("check_circle_outline"));
    m_finishedButton->setToolTip(finished ? QStringLiteral("Finished \u2014 tap to mark in progress")
                                          : QStringLiteral("Mark as finished"));
    if (finished)
        m_finishedButton->setColour(statusGreen());
    else
        m_finishedButton->setColour(QColor());
    m_pinButton->setGlyph(pinned ? QStringLiteral("push_pin") : QStringLiteral("push_pin"));
    m_pinButton->setToolTip(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to top"));
    if (pinned)
        m_pinButton->setColourRole(&ColorScheme::primary);
    else
        m_pinButton->setColourRole(&ColorScheme::onSurfaceVariant);
    // The cast relies on the constructor having installed a QGraphicsOpacityEffect on the badge;
    // another kind of effect there would break it.
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_badge->graphicsEffect());
    const double target = showSavedBadge ? 1.0 : 0.0;
    // A refresh that leaves the badge as it is, such as one after a pin change, starts no new
    // fade.
    if (effect->opacity() != target) {
        const double from = effect->opacity();
        animate(effect, 300, QEasingCurve::OutCubic, [effect, from, target](double t) {
            // Starts from the current opacity, so a fade that begins midway does not jump: from
            // 0.4 to 1.0, t = 0.5 gives 0.7.
            effect->setOpacity(from + (target - from) * t);
        });
    }
}
