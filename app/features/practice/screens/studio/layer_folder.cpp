/*
 * Draws the header row of a layer folder and turns a click or a key press anywhere on it into one
 * signal. Arrow, folder icon and texts are fixed in the constructor from the values passed in. The
 * header neither stores nor flips the closed state: whoever handles clicked() has to do that and
 * build a header with the new values.
 */
#include "features/practice/screens/studio/layer_folder.h"

#include "kit/ui/icon_label.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Compares the exact kind strings, case included; anything else falls to the last icon. labelOf()
// tests the same four kinds, so a new one belongs in both.
QString iconOf(const QString& kind)
{
    if (kind == QLatin1String("voice"))
        return QStringLiteral("mic");
    if (kind == QLatin1String("guitar"))
        return QStringLiteral("music_note");
    if (kind == QLatin1String("piano"))
        return QStringLiteral("piano");
    if (kind == QLatin1String("percussion"))
        return QStringLiteral("album");
    return QStringLiteral("equalizer");
}

} // namespace

QString LayerFolder::labelOf(const QString& kind)
{
    if (kind == QLatin1String("voice"))
        return QStringLiteral("Voices");
    if (kind == QLatin1String("guitar"))
        return QStringLiteral("Guitars");
    if (kind == QLatin1String("piano"))
        return QStringLiteral("Keys");
    if (kind == QLatin1String("percussion"))
        return QStringLiteral("Percussion");
    return QStringLiteral("Other layers");
}

QString LayerFolder::countText(int count, int muted)
{
    // The leading spaces set the count apart from the label beside it in the row.
    QString text = QStringLiteral("   %1 layers").arg(count);
    if (muted > 0)
        text += QStringLiteral(" · %1 muted").arg(muted);
    return text;
}

LayerFolder::LayerFolder(const QString& kind, int count, int muted, bool closed, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("layerFolder.") + kind);
    setCursor(Qt::PointingHandCursor);
    // Lets the header take focus by Tab and by click; without focus keyPressEvent() would not be
    // reached.
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(new IconLabel(closed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"), 22,
        &ColorScheme::onSurfaceVariant, this));
    auto* tile = new Surface(&ColorScheme::primaryContainer, CornerRadii::all(8), this);
    tile->setFixedSize(30, 30);
    auto* tileBox = new QHBoxLayout(tile);
    tileBox->setContentsMargins(0, 0, 0, 0);
    tileBox->addWidget(new IconLabel(iconOf(kind), 18, &ColorScheme::primary, tile), 0, Qt::AlignCenter);
    row->addWidget(tile);
    auto* label = new TextLabel(labelOf(kind), &TypeScale::titleSmall, &ColorScheme::onSurface, this);
    // Built from the header's own object name, which therefore has to be set first.
    label->setObjectName(objectName() + QStringLiteral(".label"));
    label->setWeight(700);
    row->addWidget(label);
    auto* count_ = new TextLabel(countText(count, muted), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, this);
    count_->setObjectName(objectName() + QStringLiteral(".count"));
    // The stretch gives the count all spare width and so pushes the folder icon to the right edge.
    row->addWidget(count_, 1);
    row->addWidget(new IconLabel(closed ? QStringLiteral("folder") : QStringLiteral("folder_open"), 20,
        &ColorScheme::onSurfaceVariant, this));
}

// Acts on release and only inside the header, so a press can be called off by dragging away before
// letting go.
void LayerFolder::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void LayerFolder::keyPressEvent(QKeyEvent* event)
{
    // Other keys go to the base class, which ignores those it has no use for so that they reach
    // the parent.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit clicked();
    else
        QWidget::keyPressEvent(event);
}
