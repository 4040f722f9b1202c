/*
 * Shows widgets as modal routes and builds the standard dialog content. showDialog wraps the
 * content in a surface, pushes it as a route on the root navigator and awaits the route's result.
 * A button of AlertDialog closes the route around it through closeRouteOf, and the value passed
 * there is what the awaiting caller receives. The dialog itself thus keeps no result and knows
 * nothing of who opened it.
 */
#include "kit/ui/dialogs.h"

#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include <algorithm>

#include <stdexcept>

namespace {

// The dialog's surface around any content; it grows with the content's height for a width.
class DialogSurface final : public Surface
{
public:
    explicit DialogSurface(QWidget* content)
        : Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(uiTheme().components.dialog.radius))
    {
        setObjectName(QStringLiteral("dialogSurface"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // Focus given to the surface passes to content and on to content's own proxy, such as a
        // list's current row.
        if (content->focusProxy())
            setFocusProxy(content);
        followTheme(this, [this]() { setCornerRadii(CornerRadii::all(uiTheme().components.dialog.radius)); });
    }
};

} // namespace

// The task starts running at the call, so the dialog is pushed before the caller awaits it. The
// reference name must not be used after the co_await, when the caller's string may be gone.
QCoro::Task<QVariant> showDialog(QWidget* context, QWidget* content, bool barrierDismissible, const QString& name)
{
    Navigator* navigator = Navigator::of(context, true);
    if (!navigator) {
        // content belongs to this function from the call on, also when it fails, so callers must
        // not delete it.
        delete content;
        throw std::logic_error("showDialog: no navigator around the calling widget");
    }
    auto* route = new Route(RouteKind::dialog, new DialogSurface(content), name);
    route->setBarrierDismissible(barrierDismissible);
    QFuture<QVariant> result = navigator->pushRoute(route)->result();
    co_return co_await result;
}

AlertDialog::AlertDialog(const QString& name, QWidget* parent) : QWidget(parent), m_name(name)
{
    setObjectName(name);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(16);
    m_title = new TextLabel({}, &TypeScale::headlineSmall, &ColorScheme::onSurface);
    m_title->setObjectName(name + QStringLiteral(".title"));
    m_title->setWordWrap(true);
    m_title->hide();
    m_message = new TextLabel({}, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    m_message->setObjectName(name + QStringLiteral(".message"));
    m_message->setWordWrap(true);
    // Title and message stay hidden until they get text, so that empty ones take no room or
    // spacing in the column.
    m_message->hide();
    m_column->addWidget(m_title);
    m_column->addWidget(m_message);
    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 8, 0, 0);
    m_actions->setSpacing(8);
    m_actions->addStretch(1);
    m_column->addLayout(m_actions);
}

// Word-wrapped labels hint at a narrower width than their text, so the visible texts are measured
// unwrapped. A message 300 px wide counts as 301 and, with margins of 24 on both sides, asks for
// 349, unless the content, the buttons or the layout's own hint need more.
QSize AlertDialog::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    int natural = 0;
    for (const TextLabel* label : {m_title, m_message})
        if (!label->isHidden())
            natural = std::max(natural, QFontMetrics(label->font()).horizontalAdvance(label->text()) + 1);
    if (m_content)
        natural = std::max(natural, m_content->sizeHint().width());
    natural = std::max(natural, m_actions->sizeHint().width());
    const QMargins m = m_column->contentsMargins();
    hint.setWidth(std::max(hint.width(), natural + m.left() + m.right()));
    return hint;
}

void AlertDialog::setIconName(const QString& glyph)
{
    if (!m_icon) {
        m_icon = new IconLabel(glyph, 24, &ColorScheme::secondary);
        m_icon->setObjectName(m_name + QStringLiteral(".icon"));
        // Position 0 puts the icon above the title; later calls only change the glyph of the same
        // label.
        m_column->insertWidget(0, m_icon, 0, Qt::AlignHCenter);
        // With an icon the title is centred under it.
        m_title->setAlignment(Qt::AlignHCenter);
    }
    static_cast<IconLabel*>(m_icon)->setName(glyph);
}

void AlertDialog::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void AlertDialog::setMessage(const QString& message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

void AlertDialog::setContent(QWidget* content)
{
    // The previous content is deleted, and null just removes it. The place is looked up from the
    // message because an icon shifts the column: content goes to index 2 without one and 3 with
    // one.
    delete m_content;
    m_content = content;
    if (content)
        m_column->insertWidget(m_column->indexOf(m_message) + 1, content);
}

Button* AlertDialog::addAction(const QString& label, ButtonKind kind, const QVariant& result, const QString& objectName)
{
    return addAction(label, kind, std::function<QVariant()>([result]() { return result; }), objectName);
}

Button* AlertDialog::addAction(const QString& label, ButtonKind kind, std::function<QVariant()> result,
    const QString& objectName)
{
    auto* button = new Button(label, kind);
    if (!objectName.isEmpty())
        button->setObjectName(objectName);
    // result() runs at the click, before the route closes, so it can still read the dialog's
    // widgets.
    connect(button, &QAbstractButton::clicked, this,
        [this, result = std::move(result)]() { closeRouteOf(this, result()); });
    m_actions->addWidget(button);
    return button;
}
