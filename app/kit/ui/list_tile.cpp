/*
 * Builds a list row from an icon, a column with title and subtitle, and one slot at the end for a
 * mark or widget. The mouse and hover handlers keep flags and ask for a repaint, and paintEvent
 * turns the flags into a tint. clicked() comes from a mouse release or a key press. setTrailing
 * makes a mark and passes it to setTrailingWidget, which manages the slot.
 */
#include "kit/ui/list_tile.h"

#include "kit/ui/circular_progress.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

ListTile::ListTile(
    const QString& iconName, const QString& title, const QString& subtitle, ListTileTrailing trailing, QWidget* parent)
    : QWidget(parent)
    , m_icon(new IconLabel(iconName, 24, &ColorScheme::onSurfaceVariant))
    , m_title(new TextLabel(title, &TypeScale::bodyLarge, &ColorScheme::onSurface))
    , m_subtitle(new TextLabel(subtitle, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant))
{
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    // A hidden widget takes no room in the layout, so without an icon the texts move to the left
    // margin.
    m_icon->setVisible(!iconName.isEmpty());
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 10, 16, 10);
    m_row->setSpacing(16);
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);
    // The texts alone have a stretch factor, so they take the spare width and push the trailing
    // widget to the right edge.
    m_row->addLayout(texts, 1);
    setMinimumHeight(56);
    setAttribute(Qt::WA_Hover);
    // The parts get their names only when the tile's own name changes; until then they have none.
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        m_title->setObjectName(name + QStringLiteral(".title"));
        m_subtitle->setObjectName(name + QStringLiteral(".subtitle"));
    });
    // Has to follow the creation of m_row, since the mark is added to that layout.
    setTrailing(trailing);
}

void ListTile::setIconName(const QString& name)
{
    m_icon->setName(name);
    m_icon->setVisible(!name.isEmpty());
}

// Overrides the theme role; an invalid colour brings onSurfaceVariant back.
void ListTile::setIconColour(const QColor& colour) { m_icon->setColour(colour); }

void ListTile::setTitle(const QString& title) { m_title->setText(title); }

void ListTile::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString ListTile::title() const { return m_title->text(); }
QString ListTile::subtitle() const { return m_subtitle->text(); }

void ListTile::setTitleMaximumLines(int lines) { m_title->setMaximumLines(lines); }

void ListTile::setTrailing(ListTileTrailing trailing)
{
    m_trailingKind = trailing;
    QWidget* mark = nullptr;
    switch (trailing) {
    case ListTileTrailing::none:
        break;
    case ListTileTrailing::chevron:
        mark = new IconLabel(QStringLiteral("chevron_right"), 24, &ColorScheme::onSurfaceVariant);
        break;
    case ListTileTrailing::openInNew:
        mark = new IconLabel(QStringLiteral("open_in_new"), 20, &ColorScheme::onSurfaceVariant);
        break;
    case ListTileTrailing::progress: {
        auto* ring = new CircularProgress;
        ring->setDiameter(18);
        ring->setStrokeWidth(2);
        ring->setFixedSize(18, 18);
        mark = ring;
        break;
    }
    }
    setTrailingWidget(mark);
    // Set again because setTrailingWidget has just reset the kind to none, which is right for a
    // caller's own widget but not for a mark made here.
    m_trailingKind = trailing;
}

void ListTile::setTrailingWidget(QWidget* widget)
{
    // The old widget is destroyed at once, which also takes it out of the layout, so pointers to
    // it end with this call. Deleting null on first use does nothing.
    delete m_trailing;
    m_trailing = widget;
    m_trailingKind = ListTileTrailing::none;
    if (widget)
        m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void ListTile::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A tile without a focus policy cannot be reached with Tab, so only clickable tiles take part
    // in keyboard use.
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void ListTile::paintEvent(QPaintEvent*)
{
    if (!m_clickable || !isEnabled())
        return;
    // A press outranks hover and focus, so a tile that is both hovered and pressed gets 0.10.
    // Focus shares the hover tint, which shows keyboard users where they are.
    const double opacity = m_pressed ? 0.10 : (m_hovered || hasFocus()) ? 0.08 : 0.0;
    if (opacity > 0)
        QPainter(this).fillRect(rect(), withOpacity(coloursOf(this).onSurface, opacity));
}

void ListTile::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ListTile::leaveEvent(QEvent* event)
{
    m_hovered = false;
    // The press is forgotten too, so no pressed tint remains after the pointer has gone.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void ListTile::mousePressEvent(QMouseEvent* event)
{
    if (m_clickable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        // Accepting the press keeps it from going on to the parent widget and makes this tile the
        // one that receives the release.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ListTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the flag is cleared, as the test below needs it. A click takes a press that
    // began on this tile and a release inside it, so dragging off before letting go cancels it.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && m_clickable && isEnabled() && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ListTile::keyPressEvent(QKeyEvent* event)
{
    if (m_clickable && isEnabled()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit clicked();
        return;
    }
    // Other keys go to the base class, which leaves them for the parent to handle.
    QWidget::keyPressEvent(event);
}

void ListTile::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // This handler dims the two texts only, to 0.38 of their role's colour. When the tile is
        // enabled they are passed an invalid colour in place of a fixed one.
        const double opacity = isEnabled() ? 1.0 : 0.38;
        m_title->setColour(isEnabled() ? QColor() : withOpacity(coloursOf(this).onSurface, opacity));
        m_subtitle->setColour(isEnabled() ? QColor() : withOpacity(coloursOf(this).onSurfaceVariant, opacity));
    }
    QWidget::changeEvent(event);
}
