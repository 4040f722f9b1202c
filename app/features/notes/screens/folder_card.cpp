/*
 * Draws an album as a rounded card and turns clicks on it into the two callbacks it was given. The
 * background is painted by hand, while the name, count and optional menu button are child widgets
 * laid over it. Either callback may be empty, and the matching action then does nothing.
 */
#include "features/notes/screens/folder_card.h"

#include "features/notes/screens/photo.h"
#include "features/notes/screens/songs_texts.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/press_and_hold.h"

#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

FolderCard::FolderCard(const QString& name, int count, QColor colour, QString glyph, QPixmap photo,
    std::function<void()> onTap, std::function<void()> onManage, QWidget* parent)
    : QWidget(parent), m_colour(colour), m_glyph(std::move(glyph)), m_photo(std::move(photo)),
      m_onTap(std::move(onTap)), m_onManage(std::move(onManage))
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), which returns the width and so keeps the card square.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 8, 14);
    column->setSpacing(2);
    // Without a manage callback neither the button nor the press and hold is made, so their
    // lambdas can call it unchecked.
    if (m_onManage) {
        auto* manage = new IconButton(QStringLiteral("more_vert"), QStringLiteral("Manage album"));
        manage->setObjectName(QStringLiteral("folderCard.manage"));
        manage->setColour(Qt::white);
        connect(manage, &QAbstractButton::clicked, this, [this] { m_onManage(); });
        column->addWidget(manage, 0, Qt::AlignRight);
        new PressAndHold(this, [this] { m_onManage(); });
    }
    // Takes the spare height, which pushes the name and count to the bottom edge.
    column->addStretch(1);
    auto* title = new ElidedLabel(name, textStyle(17, 800), Qt::white, 2);
    title->setObjectName(QStringLiteral("folderCard.name"));
    column->addWidget(title);
    auto* countLabel = new ElidedLabel(albumCardCount(count), textStyle(12.5, 600), QColor(255, 255, 255, 215), 1);
    countLabel->setObjectName(QStringLiteral("folderCard.count"));
    column->addWidget(countLabel);
}

void FolderCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 20, 20);
    p.setClipPath(shape);
    if (!m_photo.isNull()) {
        p.drawPixmap(box, m_photo, QRectF(m_photo.rect()));
        QLinearGradient shade(box.topLeft(), box.bottomLeft());
        // The shade keeps the white labels readable on a bright photo. On a card 200 high it is
        // clear down to 70 and darkens from there to the bottom.
        shade.setColorAt(0.35, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 170));
        p.fillRect(box, shade);
        // With a photo, neither the gradient nor the glyph is drawn.
        return;
    }
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, m_colour);
    g.setColorAt(1, m_colour.darker(155));
    p.fillRect(box, g);
    paintIcon(p, QRectF(14, 14, 26, 26), m_glyph, 24, Qt::white);
    const double big = box.width() * 0.7;
    // The large glyph is meant to run off the corner. On a card 200 wide it is 140 in size and
    // starts at 102, so it reaches 242 and the clip cuts off the last 42.
    paintIcon(p, QRectF(box.right() - big * 0.7, box.bottom() - big * 0.7, big, big), m_glyph, big,
        QColor(255, 255, 255, 28));
}

void FolderCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the card does not count, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void FolderCard::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted even without a manage action, so the event does not travel on to the parent widget.
    event->accept();
    if (m_onManage)
        m_onManage();
}
