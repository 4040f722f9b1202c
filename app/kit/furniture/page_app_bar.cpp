/*
 * Lays out a page's top bar as one row and keeps its fonts, colours and height in step with the
 * theme. The constructor builds the parts and hands applyTheme to followTheme as the callback,
 * which sets the look again from the theme in force around the bar. Whether a back button is
 * wanted depends on the navigator around the bar, so it is decided on each show, not during
 * construction. Painting is only a fill with the surface colour; the child widgets draw themselves
 * over it.
 */
#include "kit/furniture/page_app_bar.h"

#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

PageAppBar::PageAppBar(const QString& title, const QString& subtitle, QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent)
    , m_back(new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back")))
    , m_title(new ElidedLabel(title, uiTheme().text.titleLarge, uiColours().onSurface, 1))
    , m_subtitle(new ElidedLabel(subtitle, uiTheme().text.bodyMedium, uiColours().onSurfaceVariant, 1))
{
    m_back->setObjectName(QStringLiteral("appBar.back"));
    m_title->setObjectName(QStringLiteral("appBar.title"));
    m_subtitle->setObjectName(QStringLiteral("appBar.subtitle"));
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_back->setVisible(false);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    // The equal stretches above and below keep the texts centred vertically, with or without a
    // visible subtitle.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 0, 8, 0);
    m_row->setSpacing(4);
    m_row->addWidget(m_back, 0, Qt::AlignVCenter);
    m_row->addSpacing(8);
    m_row->addLayout(texts, 1);
    for (QWidget* action : actions)
        m_row->addWidget(action, 0, Qt::AlignVCenter);

    setFixedHeight(barHeight());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The navigator is looked up at the click, so the bar may be built before it is put into a
    // page. Without a navigator the click does nothing.
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    followTheme(this, [this]() { applyTheme(); });
}

// A scale of 1.3 gives 72.8, rounded to 73; 2.0 is clamped to 1.6 and gives 90; 0.8 is raised to
// 1.0 and gives 56.
int PageAppBar::barHeight() { return int(std::lround(56 * std::clamp(textScaleFactor(), 1.0, 1.6))); }

void PageAppBar::setTitle(const QString& title) { m_title->setText(title); }

void PageAppBar::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString PageAppBar::title() const { return m_title->text(); }
QString PageAppBar::subtitle() const { return m_subtitle->text(); }

void PageAppBar::addAction(QWidget* action) { m_row->addWidget(action, 0, Qt::AlignVCenter); }

void PageAppBar::applyTheme()
{
    m_title->setFont(exactFont(themeOf(this).text.titleLarge));
    m_title->setColour(coloursOf(this).onSurface);
    m_subtitle->setFont(exactFont(themeOf(this).text.bodyMedium));
    m_subtitle->setColour(coloursOf(this).onSurfaceVariant);
    // The height is fixed, so a changed text scale reaches it only by being set again here.
    setFixedHeight(barHeight());
    update();
}

void PageAppBar::updateBack()
{
    const Navigator* navigator = Navigator::of(this);
    // All three must hold: a navigator around the bar, something to pop, and a page that is not
    // its first.
    m_back->setVisible(navigator && navigator->canPop() && !navigator->isFirst(this));
}

void PageAppBar::showEvent(QShowEvent* event)
{
    updateBack();
    QWidget::showEvent(event);
}

void PageAppBar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), coloursOf(this).surface);
}
