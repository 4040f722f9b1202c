/*
 * Builds the whole Settings page once, in the constructor, and afterwards renews two parts itself:
 * the trash row's subtitle each time the page is shown, and the appearance block each time the
 * theme controller signals a change. A click on a row pushes a page, calls a route callback or
 * starts a coroutine. The scope is kept by reference and read again at clicks, so it must outlive
 * the screen. The colour chooser and mode selector keep no choice of their own: they report a pick
 * through a callback and show a new state only by being built again.
 */
#include "features/settings/settings_screen.h"

#include "core/app_info.h"
#include "core/async.h"
#include "core/backend_options.h"
#include "core/clock.h"
#include "data/trash_store.h"
#include "features/profile/profile_controller.h"
#include "features/settings/account_section.h"
#include "features/settings/backup_screen.h"
#include "features/settings/feedback_screen.h"
#include "features/settings/licences_screen.h"
#include "features/settings/profile_section.h"
#include "features/settings/reminders_section.h"
#include "features/settings/settings_card.h"
#include "features/settings/settings_scope.h"
#include "features/settings/settings_tiles.h"
#include "features/settings/theme_section.h"
#include "features/settings/trash_screen.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/section_label.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/button.h"
#include "kit/ui/focus_handover.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/share_actions.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "platform/plugin_registry.h"
#include "platform/url_launcher.h"
#include "services/feedback.h"
#include "services/update_texts.h"

#include <QPainter>

#include <algorithm>
#include <iterator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Serves both as the row's text until the first load has answered and as the text for an empty
// trash.
const QString kKeptLine = QStringLiteral("Deleted songs, demos & gigs — kept 30 days");

// A round swatch 44 px across with a soft glow of its own colour; the chosen one has a 3-px
// on-surface ring and a white check, the default one a sparkle while not chosen.
class Swatch final : public QAbstractButton
{
public:
    // The state is fixed for the swatch's lifetime; a changed choice is shown by making new
    // swatches.
    Swatch(QColor colour, bool selected, bool sparkle) : m_colour(colour), m_selected(selected), m_sparkle(sparkle)
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The ring and check are only painted, so the choice is also given as text for screen
        // readers.
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Leaves a disc 40 px across inside the 44-px widget, with 2 px around it for the glow.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_colour, 0.25));
        // The glow is a 44-px circle whose centre lies 2 px below the disc's, so it shows mainly
        // at the lower edge. It is drawn first because the disc has to cover its middle.
        p.drawEllipse(box.adjusted(-2, 0, 2, 4));
        p.setBrush(m_colour);
        p.drawEllipse(box);
        QFont icons(iconFontFamily());
        if (m_selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(uiColours().onSurface, 3));
            // A pen is centred on its path, so an inset of 1.5, half the pen's 3 px, puts the
            // ring's outer edge exactly on the disc's edge.
            p.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
            icons.setPixelSize(22);
            p.setFont(icons);
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, iconText(QStringLiteral("check")));
        } else if (m_sparkle) {
            icons.setPixelSize(18);
            p.setFont(icons);
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, iconText(QStringLiteral("auto_awesome")));
        }
    }

private:
    QColor m_colour;
    bool m_selected;
    bool m_sparkle;
};

// Makes a clickable row without a parent; the card's layout takes it over in addRow(), and the
// caller connects its click. The name becomes part of the object name: "trash" gives
// "settings.row.trash".
ListTile* row(const QString& name, const QString& icon, const QString& title, const QString& subtitle,
    ListTileTrailing trailing = ListTileTrailing::chevron)
{
    auto* tile = new ListTile(icon, title, subtitle, trailing);
    tile->setObjectName(QStringLiteral("settings.row.") + name);
    tile->setClickable(true);
    return tile;
}

// Pads to eight digits with zeros, so each colour gives a name of the same length: 0xFF38528A
// becomes "FF38528A".
QString hex(quint32 argb) { return QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper(); }

} // namespace

QString trashRowSubtitle(const QList<TrashEntry>& entries, const LocalDateTime& now)
{
    // Has to come before the search below, since first() needs a list that is not empty.
    if (entries.isEmpty())
        return kKeptLine;
    // The entry deleted longest ago is the first to go, so its days left are the ones shown. The
    // search goes through the whole list and does not rely on its order; times are compared as
    // milliseconds since the epoch.
    LocalDateTime earliest = entries.first().deletedAt;
    for (const TrashEntry& entry : entries)
        if (entry.deletedAt.millisecondsSinceEpoch() < earliest.millisecondsSinceEpoch())
            earliest = entry.deletedAt;
    const qint64 count = entries.size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))
        + QStringLiteral(" · first one gone for good in ") + dayCountText(trashDaysLeft(earliest, now));
}

const QList<quint32>& themeAccentSwatches()
{
    // Values are 0xAARRGGBB with full opacity, the layout QColor::rgba() answers, so ColorChooser
    // can compare them directly. The list is static because callers get a reference to it.
    static const QList<quint32> list{0xFF38528A, 0xFF3D388A, 0xFF56388A, 0xFF81388A, 0xFF8A3860, 0xFF8A3838,
        0xFF8A5438, 0xFF8A6B38, 0xFF368352, 0xFF2F746E, 0xFF367584, 0xFF475569};
    return list;
}

// An empty custom colour stands for the default accent, both in what is passed in and in what
// choose receives. A custom colour that is not in the list leaves every swatch unselected, and
// Reset is still offered.
ColorChooser::ColorChooser(std::optional<QColor> custom, QColor defaultAccent,
    std::function<void(std::optional<QColor>)> choose, QWidget* parent)
    : QWidget(parent)
{
    auto* wrap = new WrapLayout(12, this);
    wrap->setContentsMargins(0, 4, 0, 4);
    auto* byDefault = new Swatch(defaultAccent, !custom, true);
    byDefault->setObjectName(QStringLiteral("colorChooser.default"));
    byDefault->setAccessibleName(QStringLiteral("Default accent"));
    // The lambdas copy choose, because the parameter is gone once the constructor has returned.
    connect(byDefault, &Swatch::clicked, this, [choose] { choose(std::nullopt); });
    wrap->addWidget(byDefault);
    for (quint32 argb : themeAccentSwatches()) {
        const QColor colour = QColor::fromRgba(argb);
        // The whole value including alpha must match, so a translucent variant of a listed colour
        // does not count as that swatch.
        auto* swatch = new Swatch(colour, custom && custom->rgba() == argb, false);
        swatch->setObjectName(QStringLiteral("colorChooser.") + hex(argb));
        connect(swatch, &Swatch::clicked, this, [choose, colour] { choose(colour); });
        wrap->addWidget(swatch);
    }
    // Does the same as the default swatch, and is left out when there is no custom colour to take
    // back.
    if (custom) {
        auto* reset = new Button(QStringLiteral("Reset"), ButtonKind::text);
        reset->setIconName(QStringLiteral("restart_alt"));
        reset->setObjectName(QStringLiteral("colorChooser.reset"));
        connect(reset, &Button::clicked, this, [choose] { choose(std::nullopt); });
        wrap->addWidget(reset);
    }
}

ThemeModeSelector::ThemeModeSelector(ThemeMode mode, std::function<void(ThemeMode)> choose, QWidget* parent)
    : QWidget(parent)
{
    // The order must match the segments below, since positions are turned into modes and back
    // through this array. It is static so that the click handler can still read it after the
    // constructor has ended.
    static const ThemeMode modes[] = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};
    auto* row = new QVBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The last argument is the position of the current mode in the array: light gives 1, which
    // selects the second segment.
    auto* control = new SegmentedControl(QStringLiteral("themeMode"),
        {{QStringLiteral("System"), QStringLiteral("brightness_auto")}, {QStringLiteral("Light"), QStringLiteral("light_mode")},
            {QStringLiteral("Dark"), QStringLiteral("dark_mode")}},
        int(std::find(std::begin(modes), std::end(modes), mode) - std::begin(modes)));
    connect(control, &SegmentedControl::picked, this, [choose](int index) { choose(modes[index]); });
    row->addWidget(control);
}

QString SettingsScreen::shareText(const QString& siteUrl)
{
    const QString name = QLatin1String(appinfo::kPlatformDisplayName);
    return QStringLiteral("Melvarra for ") + name + QStringLiteral(" (free): ") + siteUrl + QStringLiteral("\n")
           + updatetexts::downloadSteps();
}

// The trash row and the appearance holder are kept as members because later updates write to them;
// the other rows are only reached through the layout and their connections.
SettingsScreen::SettingsScreen(SettingsScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_trashRow(row(QStringLiteral("trash"), QStringLiteral("delete"), QStringLiteral("Trash"), kKeptLine))
    , m_appearance(new QWidget)
{
    setObjectName(QStringLiteral("settings"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageAppBar(QStringLiteral("Settings")));

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(16, 8, 16, 40);
    col->setSpacing(10);
    const auto section = [col](const QString& title) {
        col->addSpacing(10);
        col->addWidget(new SectionLabel(title));
    };

    col->addWidget(new AccountSection(scope.authController(), scope.routes()));

    section(QStringLiteral("Data"));
    auto* data = new SettingsCard;
    // Read once for this screen: it decides the backup row's wording and whether there is a
    // feedback tile, so a later change of the settings shows only in a newly made screen.
    const bool accountService = DefaultFirebaseOptions::fromPreferences(scope.preferences()).isConfigured();
    ListTile* backup = row(QStringLiteral("backup"), QStringLiteral("backup"), QStringLiteral("Backup & sync"),
        accountService ? QStringLiteral("Export & restore, automatic backups, cloud sync")
                       : QStringLiteral("Export & restore, automatic backups"));
    // The page is made at the click, so each visit starts with a fresh one, and pushSettingsPage()
    // takes it over, or deletes it when there is no navigator.
    connect(backup, &ListTile::clicked, this,
        [this] { pushSettingsPage(this, new BackupScreen(m_scope), QStringLiteral("backup")); });
    data->addRow(backup);
    connect(m_trashRow, &ListTile::clicked, this,
        [this] { pushSettingsPage(this, new TrashScreen(m_scope), QStringLiteral("trash")); });
    data->addRow(m_trashRow);
    col->addWidget(data);

    section(QStringLiteral("Reminders"));
    col->addWidget(new RemindersSection(scope.preferences(), scope.setlists()));

    section(QStringLiteral("Appearance"));
    col->addWidget(new ThemePacksSection(scope.themeController()));
    // This layout has to be set before the first rebuildAppearance(), which adds its content to
    // it.
    auto* appearance = new QVBoxLayout(m_appearance);
    appearance->setContentsMargins(0, 4, 0, 0);
    col->addWidget(m_appearance);
    // Later theme changes come through this connection; the direct call after it builds the first
    // content.
    connect(&scope.themeController(), &ThemeController::changed, this, &SettingsScreen::rebuildAppearance);
    rebuildAppearance();

    col->addSpacing(10);
    auto* stage = new SettingsCard;
    ListTile* stageRow = row(QStringLiteral("stage"), QStringLiteral("slideshow"), QStringLiteral("Stage display"),
        QStringLiteral("Lyric & chord size, dark stage, Nashville numbers"));
    connect(stageRow, &ListTile::clicked, this, [this] {
        // The route is a callback that makes the page. When the application has set none, the
        // click does nothing.
        if (const auto& open = m_scope.routes().stageSettings)
            pushSettingsPage(this, open(), QStringLiteral("stageSettings"));
    });
    stage->addRow(stageRow);
    col->addWidget(stage);

    section(QStringLiteral("You & your music"));
    col->addWidget(new ProfileSection(scope.profileController()));
    col->addSpacing(6);
    col->addWidget(new DictationLanguageTile(scope.preferences(), scope.registry()));

    section(QStringLiteral("About"));
    auto* about = new SettingsCard;
    // Checked once here and copied into the click handlers, so they use the same address that
    // decided whether their tiles exist. When it is empty, the share and privacy rows are left
    // out.
    const QString site = siteUrl();
    about->addRow(new VersionTile(scope.updates(), !site.isEmpty()));
    ListTile* whatsNew = row(QStringLiteral("whatsNew"), QStringLiteral("celebration"),
        QStringLiteral("What's new in this version"), {});
    connect(whatsNew, &ListTile::clicked, this, [this] {
        // Unlike the stage display route, this one gets the screen as its context and nothing is
        // pushed here; the intro tour below works the same way.
        if (const auto& open = m_scope.routes().whatsNew)
            open(this);
    });
    about->addRow(whatsNew);
    ListTile* tour = row(QStringLiteral("tour"), QStringLiteral("help_outline"), QStringLiteral("Replay intro tour"), {});
    connect(tour, &ListTile::clicked, this, [this] {
        if (const auto& open = m_scope.routes().onboardingTour)
            open(this);
    });
    about->addRow(tour);
    // Feedback goes to the account service's database: without one configured there is no tile.
    if (accountService) {
        ListTile* feedback = row(QStringLiteral("feedback"), QStringLiteral("forum"), QStringLiteral("Send feedback"),
            QStringLiteral("Bugs, ideas — straight to the developer"));
        connect(feedback, &ListTile::clicked, this, [this] {
            // The send callback takes these two by reference and not this screen, so it does not
            // depend on the screen's lifetime, only on that of the scope's objects.
            PluginRegistry& registry = m_scope.registry();
            Preferences& preferences = m_scope.preferences();
            pushSettingsPage(this,
                new FeedbackScreen([&registry, &preferences](QString message, QString kind) {
                    return submitFeedback(std::move(message), std::move(kind), registry, preferences);
                }),
                QStringLiteral("feedback"));
        });
        about->addRow(feedback);
    }
    if (!site.isEmpty()) {
        const QString platform = QLatin1String(appinfo::kPlatformDisplayName);
        ListTile* share = row(QStringLiteral("share"), QStringLiteral("desktop_windows"),
            QStringLiteral("Get Melvarra for ") + platform, QStringLiteral("Copy the download link to share"));
        connect(share, &ListTile::clicked, this, [this, site, platform] {
            fireAndForget(
                shareOrCopyText(this, m_scope.sharing(), shareText(site), QStringLiteral("Melvarra for ") + platform));
        });
        about->addRow(share);
    }
    ListTile* setup = row(QStringLiteral("setupCheck"), QStringLiteral("healing"), QStringLiteral("Check my setup"),
        QStringLiteral("Test the mic, fix recording problems & copy a report"));
    connect(setup, &ListTile::clicked, this, [this] {
        if (const auto& open = m_scope.routes().recordingDiagnostics)
            pushSettingsPage(this, open(), QStringLiteral("recordingDiagnostics"));
    });
    about->addRow(setup);
    if (!site.isEmpty()) {
        ListTile* privacy = row(QStringLiteral("privacy"), QStringLiteral("privacy_tip"), QStringLiteral("Privacy policy"),
            QStringLiteral("What Melvarra stores, and how to have it deleted"), ListTileTrailing::openInNew);
        connect(privacy, &ListTile::clicked, this, [this, site] {
            // Without a registered launcher the click ends here, before get() is asked for one.
            if (!m_scope.registry().contains(QStringLiteral("URL launching")))
                return;
            auto launcher = m_scope.registry().get<UrlLauncher>(QStringLiteral("URL launching"));
            // The lambda captures nothing on purpose: its closure is gone at the end of this
            // statement while the coroutine may still be waiting. Parameters are kept in the
            // coroutine's frame, so the launcher and the address last until it is done.
            fireAndForget([](std::shared_ptr<UrlLauncher> l, QUrl url) -> QCoro::Task<> {
                try {
                    co_await l->openUrl(url);
                } catch (const std::exception&) {
                    // Nothing opened: the browser is the user's to fix; the page stays as it is.
                }
            }(launcher, QUrl(site + QStringLiteral("/privacy.html"))));
        });
        about->addRow(privacy);
    }
    ListTile* licences = row(QStringLiteral("licences"), QStringLiteral("description"),
        QStringLiteral("Open-source licenses"), {});
    connect(licences, &ListTile::clicked, this,
        [this] { pushSettingsPage(this, new LicencesScreen, QStringLiteral("licences")); });
    about->addRow(licences);
    col->addWidget(about);
    // Takes up the spare height in a tall window, so the rows stay together at the top.
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settings.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width; with the horizontal bar switched off, anything
    // wider could not be reached by scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(column, 780));
    scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(scroll, 1);
}

SettingsScreen::~SettingsScreen() = default;

// Answers the configured address without a closing slash, so that "/privacy.html" can be appended
// without doubling it. An empty or unacceptable address gives an empty string, which callers take
// as having no site.
QString SettingsScreen::siteUrl() const
{
    const QString site = DefaultFirebaseOptions::fromPreferences(m_scope.preferences()).siteUrl;
    if (site.isEmpty() || !DefaultFirebaseOptions::isAcceptableAddress(site))
        return {};
    return site.endsWith(QLatin1Char('/')) ? site.chopped(1) : site;
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    // Shown first and on top again: the trash may have changed meanwhile.
    fireAndForget(refreshTrash());
    QWidget::showEvent(event);
}

QCoro::Task<> SettingsScreen::refreshTrash()
{
    QPointer<SettingsScreen> self(this);
    // Numbers the loads so that only the latest one writes. If the page is shown twice and load 1
    // answers after load 2 has begun, 1 no longer equals the counter and its older list is
    // dropped.
    const int load = ++m_trashLoads;
    const QList<TrashEntry> entries = co_await m_scope.trash().list();
    // self is tested first, because the counter can only be read while the screen still exists.
    if (!self || load != self->m_trashLoads)
        co_return;
    self->m_trashRow->setSubtitle(trashRowSubtitle(entries, self->m_scope.clock().now()));
}

void SettingsScreen::rebuildAppearance()
{
    // The mode segment just picked keeps the focus, so the page does not scroll.
    FocusHandover handover(m_appearance, {m_appearanceContent});
    // The rebuild may have been set off by a click inside this very content, so it is not deleted
    // on the spot. Hiding it at once keeps it from taking room in the layout until the event loop
    // deletes it.
    if (m_appearanceContent) {
        m_appearanceContent->hide();
        m_appearanceContent->deleteLater();
    }
    ThemeController& theme = m_scope.themeController();
    m_appearanceContent = new QWidget;
    auto* col = new QVBoxLayout(m_appearanceContent);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // Only the classic pack lets the user choose mode and accent; with another pack a line of text
    // says where they come from.
    if (theme.pack().isClassic()) {
        // The callbacks hold the theme controller and not the screen, so they need nothing from
        // this content once it has been replaced.
        col->addWidget(new ThemeModeSelector(theme.themeMode(),
            [&theme](ThemeMode mode) { fireAndForget(theme.setThemeMode(mode)); }));
        auto* heading = new TextLabel(QStringLiteral("Accent colour"), &TypeScale::titleSmall);
        heading->setWeight(700);
        col->addWidget(heading);
        col->addWidget(new ColorChooser(theme.customColor(), theme.defaultAccent(),
            [&theme](std::optional<QColor> colour) { fireAndForget(theme.setCustomColor(colour)); }));
    } else {
        auto* line = new TextLabel(QStringLiteral("Light/dark and accent come with the ") + theme.pack().name
                + QStringLiteral(" theme — switch back to Melvarra to pick your own."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        line->setObjectName(QStringLiteral("settings.packLine"));
        line->setWordWrap(true);
        col->addWidget(line);
    }
    m_appearance->layout()->addWidget(m_appearanceContent);
    // Comes last, since the new content must be in the page before the focus can land in it.
    handover.land({m_appearanceContent});
}
