/*
 * Shows the state of the cloud backup as an icon button in the header. cloudStatus turns three
 * stored preferences into an icon and a text, and refresh() puts them on the button or hides the
 * whole widget when no user is signed in. It runs at construction, when the sign-in state changes
 * and when the shell state changes with the landing visible.
 */
#include "features/home/cloud_dot.h"

#include "core/local_date_time.h"
#include "core/preferences.h"
#include "features/home/home_card.h"
#include "features/home/shell_scope.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/shell_state.h"
#include "kit/ui/plain_text.h"
#include "services/auth/auth_controller.h"

#include <QHBoxLayout>
#include <QPainter>

// The first match wins: switched off, never uploaded, changed since the upload, then backed up. A
// missing switch value counts as on, and a time that is missing or can't be parsed counts as none.
CloudStatus cloudStatus(const Preferences& preferences)
{
    const auto time = [&](const char* key) -> std::optional<LocalDateTime> {
        if (const auto text = preferences.getString(QString::fromLatin1(key)))
            return LocalDateTime::parse(*text);
        return std::nullopt;
    };
    if (!preferences.getBool(QStringLiteral("cloud.autoBackup")).value_or(true))
        return {QStringLiteral("cloud_off"), QStringLiteral("Cloud backup is off")};
    const auto upload = time("cloud.lastUploadAt");
    if (!upload)
        return {QStringLiteral("cloud_queue"), QStringLiteral("No cloud backup yet")};
    const auto change = time("cloud.lastLocalChangeAt");
    // An upload at 10:00 and a change at 10:05 means waiting; equal times, or no recorded change,
    // count as backed up.
    if (change && *change > *upload)
        return {QStringLiteral("cloud_upload"), QStringLiteral("Changes waiting to back up")};
    return {QStringLiteral("cloud_done"), QStringLiteral("Your writing is backed up")};
}

namespace {
// White on a white 16 % disc, as the header's other button.
class HeaderDiscButton final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 41));
        // The shorter side sets the diameter and the disc is centred, so a 44 by 40 widget gets a
        // 40 wide disc starting at x = 2.
        const int d = std::min(width(), height());
        p.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
    }
};
} // namespace

CloudDot::CloudDot(ShellScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("home.cloudDotBox"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    auto* disc = new HeaderDiscButton;
    auto* discLayout = new QHBoxLayout(disc);
    discLayout->setContentsMargins(0, 0, 0, 0);
    m_button = new IconButton(QStringLiteral("cloud_queue"), QString());
    m_button->setObjectName(QStringLiteral("home.cloudDot"));
    m_button->setColour(Qt::white);
    m_button->setGlyphSize(20);
    discLayout->addWidget(m_button);
    row->addWidget(disc);
    connect(m_button, &QAbstractButton::clicked, this, [this]() {
        // Without a backup route a click does nothing.
        if (const auto& backup = m_scope.routes().backup)
            home_nav::pushPages(this, {backup()});
    });
    connect(&scope.authController(), &AuthController::changed, this, &CloudDot::refresh);
    connect(&ShellState::instance(), &ShellState::changed, this, [this]() {
        if (ShellState::instance().landingVisible())
            refresh();
    });
    // Needed although m_tight is already false, because this call gives the button its first fixed
    // size.
    setTight(false);
    refresh();
}

void CloudDot::setTight(bool tight)
{
    m_tight = tight;
    layout()->setContentsMargins(0, 0, tight ? 4 : 8, 0);
    m_button->setFixedSize(tight ? QSize(40, 40) : QSize(44, 44));
}

// The old text stays in m_text after sign-out, so the hidden flag decides. isHidden() is used
// rather than isVisible(), so a dot whose parent isn't on screen still reports its text.
QString CloudDot::statusText() const { return isHidden() ? QString() : m_text; }

void CloudDot::refresh()
{
    if (!m_scope.authController().user()) {
        hide();
        return;
    }
    const CloudStatus status = cloudStatus(m_scope.preferences());
    m_button->setGlyph(status.icon);
    m_text = status.text;
    m_button->setToolTip(plainToolTip(status.text));
    m_button->setAccessibleName(status.text);
    show();
}
