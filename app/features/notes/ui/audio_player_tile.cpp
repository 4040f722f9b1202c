/*
 * Shows one recording as a card and drives its media player. Signals from the player update the
 * position, length and playing fields, and refresh() draws the widgets from those fields, so a
 * handler changes the state first and refreshes afterwards. The constructor starts resolvePath(),
 * and until that finds a file the path stays empty and both playing and sharing do nothing.
 * Lookups, menus, dialogs and the start of playback are coroutines that can still be waiting when
 * the tile is deleted; the tile is therefore watched through a QPointer.
 */
#include "features/notes/ui/audio_player_tile.h"

#include "core/screen_wake.h"
#include "data/audio_storage.h"
#include "features/notes/ui/recording_names.h"
#include "features/notes/ui/status_colours.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/formatting.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/share_actions.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"
#include "platform/playback/media_player.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

PopupMenuItem menuItem(const QString& value, const QString& label, bool enabled = true, bool checked = false)
{
    PopupMenuItem item;
    item.value = value;
    item.label = label;
    item.enabled = enabled;
    item.checked = checked;
    return item;
}

const QString kMissingText = QStringLiteral("Audio on your other device \u2014 not synced");
const QString kMissingExplained = QStringLiteral(
    "This recording lives on your other device \u2014 sync carries your writing, not audio. Share or export the "
    "file there, then bring it to this device.");

} // namespace

// The length stored with the attachment is shown until the player reports one. The wake reason
// contains the tile's address, so two tiles alive at once cannot share a reason and release each
// other's hold.
AudioPlayerTile::AudioPlayerTile(AudioAttachment attachment, AudioStorage& storage,
    std::shared_ptr<FileSelection> files, std::unique_ptr<MediaPlayer> player, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_attachment(std::move(attachment))
    , m_storage(storage)
    , m_files(std::move(files))
    , m_player(std::move(player))
    , m_actions(std::move(actions))
    , m_wake(QStringLiteral("playback:tile") + QString::number(quintptr(this)))
    , m_durationMs(m_attachment.durationMs)
{
    setObjectName(QStringLiteral("audioTile"));
    setAttribute(Qt::WA_StyledBackground);

    m_play = new IconButton(QStringLiteral("play_arrow"), QStringLiteral("Play"), this);
    m_play->setObjectName(QStringLiteral("audioTile.play"));
    m_title = new TextLabel(recordingTitle(m_attachment.label), &TypeScale::titleSmall, &ColorScheme::onSurface, this);
    m_title->setObjectName(QStringLiteral("audioTile.title"));
    m_title->setMaximumLines(2);
    m_title->setWordWrap(true);
    m_time = new TextLabel({}, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, this);
    m_time->setObjectName(QStringLiteral("audioTile.time"));
    m_speed = new Button(rateLabel(1.0), ButtonKind::text, this);
    m_speed->setObjectName(QStringLiteral("audioTile.speed"));
    m_speed->setIconName(QStringLiteral("arrow_drop_down"));
    m_speed->setToolTip(QStringLiteral("Playback speed"));
    m_more = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"), this);
    m_more->setObjectName(QStringLiteral("audioTile.more"));
    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("audioTile.seek"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_play);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(0);
    // A large text scale needs the whole width for the title.
    if (textScaleFactor() > 1.3)
        column->addWidget(m_title);
    else
        middle->addWidget(m_title);
    middle->addWidget(m_time);
    row->addLayout(middle, 1);
    row->addWidget(m_speed);
    row->addWidget(m_more);
    column->addLayout(row);
    column->addWidget(m_seek);

    connect(m_play, &QAbstractButton::clicked, this, [this]() {
        if (m_missing)
            explainMissing();
        else
            toggle();
    });
    connect(m_speed, &QAbstractButton::clicked, this, [this]() { showRates(); });
    connect(m_more, &QAbstractButton::clicked, this, [this]() { showMore(); });
    // sliderMoved comes from the user's dragging and not from setValue(), so the position updates
    // in refresh() do not turn into seeks.
    connect(m_seek, &QSlider::sliderMoved, this, [this](int ms) { m_player->seek(ms); });

    // A length of zero or less is ignored, which keeps the last known one on show.
    connect(m_player.get(), &MediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (ms > 0)
            m_durationMs = ms;
        refresh();
    });
    connect(m_player.get(), &MediaPlayer::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        refresh();
    });
    // The flag makes the next toggle() load the source and play from 0 instead of resuming. Going
    // through onPlayingChanged() also lets go of the screen wake, whether or not the player
    // reports the stop separately.
    connect(m_player.get(), &MediaPlayer::completed, this, [this]() {
        m_completed = true;
        m_positionMs = 0;
        onPlayingChanged(false);
    });
    connect(m_player.get(), &MediaPlayer::playingChanged, this, &AudioPlayerTile::onPlayingChanged);
    followTheme(this, [this]() { refresh(); });
    refresh();
    // Comes last because the coroutine runs at once up to its first real wait and ends in
    // refresh(), which needs the widgets to exist.
    resolvePath();
}

// The signals are cut before the player is disposed. Otherwise a report sent during dispose()
// could reach onPlayingChanged() and take or release the wake hold from a tile that is being
// destroyed.
AudioPlayerTile::~AudioPlayerTile()
{
    ScreenWake::release(m_wake);
    disconnect(m_player.get(), nullptr, this, nullptr);
    m_player->dispose();
}

// Ends in one of two states: the path set, or the path empty and m_missing true. Before that
// neither holds, so isResolved() is false and the play button is disabled without the "other
// device" text.
QCoro::Task<> AudioPlayerTile::resolvePath()
{
    QPointer<AudioPlayerTile> self(this);
    QString path;
    try {
        QCoro::Task<QString> resolving = m_storage.resolve(m_attachment.fileName);
        path = co_await std::move(resolving);
    } catch (...) {
        path.clear(); // a name that is not bare counts as missing
    }
    // The tile can be deleted during the wait, and its members must not be touched then.
    if (!self)
        co_return;
    // isFile() is false for a folder as well as for an absent path, so both count as missing.
    const bool exists = !path.isEmpty() && QFileInfo(path).isFile();
    m_path = exists ? path : QString();
    m_missing = !exists;
    refresh();
}

// Takes or releases the wake hold only when the playing state flips, so holds and releases stay
// paired. When completed has already brought the state to false, a later playingChanged(false)
// releases nothing a second time.
void AudioPlayerTile::onPlayingChanged(bool playing)
{
    if (playing != m_wakeHeld) {
        if (playing)
            ScreenWake::hold(m_wake);
        else
            ScreenWake::release(m_wake);
        m_wakeHeld = playing;
    }
    m_playing = playing;
    refresh();
}

// Has three outcomes: pause while playing, load and play from 0 on the first play or after the
// end, and otherwise resume. It does not set m_playing itself; the button changes when the player
// reports back through onPlayingChanged().
QCoro::Task<> AudioPlayerTile::toggle()
{
    if (m_path.isEmpty())
        co_return;
    if (m_playing) {
        m_player->pause();
        co_return;
    }
    if (!m_started || m_completed) {
        // Both flags change before the first wait, so a press during loading takes the resume
        // branch below and does not load the source twice.
        m_completed = false;
        m_started = true;
        // The rate is kept by the player, so one chosen before the first play applies from the start.
        m_player->setRate(m_rate);
        QPointer<AudioPlayerTile> self(this);
        try {
            QCoro::Task<> source = m_player->setSource(m_path);
            co_await std::move(source);
            if (!self)
                co_return;
            QCoro::Task<> play = m_player->play(0);
            co_await std::move(play);
        } catch (const std::exception& error) {
            // An engine that cannot start leaves the tile paused.
            qWarning("audio tile: %s", error.what());
            // Clearing the flag makes the next press load the source again instead of resuming one
            // that never started.
            if (self)
                m_started = false;
        }
        co_return;
    }
    // Covers a tile that stands at its end without a completed signal, for example after a seek to
    // 5000 of 5000 ms: it starts over from 0. An unknown length of 0 is left out, as any position
    // would pass the comparison.
    if (m_durationMs > 0 && m_positionMs >= m_durationMs)
        m_player->seek(0);
    m_player->resume();
}

// The rate is kept here as well as in the player, because the label and the check mark read it and
// toggle() hands it over again when it loads the source.
void AudioPlayerTile::chooseRate(double rate)
{
    m_rate = rate;
    try {
        m_player->setRate(rate);
    } catch (...) {
        // The chosen rate stays shown.
    }
    refresh();
}

QCoro::Task<> AudioPlayerTile::showRates()
{
    QList<PopupMenuItem> items;
    for (double r : kRates)
        items.append(menuItem(QString::number(r), rateLabel(r), true, r == m_rate));
    QPointer<AudioPlayerTile> self(this);
    QCoro::Task<std::optional<QString>> shown = showPopupMenu(m_speed, items);
    const auto chosen = co_await std::move(shown);
    if (self && chosen)
        chooseRate(chosen->toDouble());
}

// Layer and trim need both a callback and a file that is not missing. While the path is still
// being looked up, m_missing is false, so those two are already listed while sharing is still
// disabled.
QList<PopupMenuItem> AudioPlayerTile::menuItems() const
{
    const bool known = !m_path.isEmpty();
    QList<PopupMenuItem> items;
    if (m_actions.onUseAsLayer && !m_missing)
        items.append(menuItem(QStringLiteral("layer"), QStringLiteral("Use as layer")));
    items.append(menuItem(QStringLiteral("label"), QStringLiteral("Label")));
    if (m_actions.onTrim && !m_missing)
        items.append(menuItem(QStringLiteral("trim"), QStringLiteral("Trim")));
    items.append(menuItem(QStringLiteral("share"), QStringLiteral("Share / save"), known));
    items.append(menuItem(QStringLiteral("delete"), QStringLiteral("Delete")));
    return items;
}

// Lists disabled entries too, so "share" is present even without a path.
QStringList AudioPlayerTile::menuValues() const
{
    QStringList values;
    for (const PopupMenuItem& item : menuItems())
        values.append(item.value);
    return values;
}

QCoro::Task<> AudioPlayerTile::showMore()
{
    QPointer<AudioPlayerTile> self(this);
    QCoro::Task<std::optional<QString>> shown = showPopupMenu(m_more, menuItems());
    const auto chosen = co_await std::move(shown);
    // A menu closed without a choice gives no value, and nothing runs.
    if (self && chosen) {
        QCoro::Task<> run = runMenuValue(*chosen);
        co_await std::move(run);
    }
}

// Tests the callbacks again because it can be called directly with a value the menu would not
// offer. An unknown value, or one whose callback is absent, does nothing.
QCoro::Task<> AudioPlayerTile::runMenuValue(QString value)
{
    if (value == u"layer" && m_actions.onUseAsLayer)
        m_actions.onUseAsLayer();
    else if (value == u"label") {
        QCoro::Task<> asking = rename();
        co_await std::move(asking);
    } else if (value == u"trim" && m_actions.onTrim)
        m_actions.onTrim();
    else if (value == u"share") {
        QCoro::Task<> sharing = share();
        co_await std::move(sharing);
    } else if (value == u"delete" && m_actions.onDelete)
        m_actions.onDelete();
}

// Save and the return key both close the dialog with the typed text, while Cancel gives an invalid
// QVariant. That keeps cancelling apart from saving an empty label, which does reach onRename as
// an empty string.
QCoro::Task<> AudioPlayerTile::rename()
{
    auto* dialog = new AlertDialog(QStringLiteral("labelDialog"));
    dialog->setTitle(QStringLiteral("Label this recording"));
    auto* field = new TextField(QStringLiteral("labelDialog"));
    field->setHint(QStringLiteral("e.g. Chorus hum, riff idea"));
    field->setText(m_attachment.label);
    dialog->setContent(field);
    dialog->setFocusProxy(field->edit());
    QLineEdit* edit = field->edit();
    // Reads the field when it is called, at closing time, so it returns the edited text and not
    // the label set above.
    std::function<QVariant()> typed = [edit]() { return QVariant(edit->text()); };
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("labelDialog.cancel"));
    dialog->addAction(QStringLiteral("Save"), ButtonKind::filled, typed, QStringLiteral("labelDialog.save"));
    connect(edit, &QLineEdit::returnPressed, dialog, [dialog, typed]() { closeRouteOf(dialog, typed()); });
    QPointer<AudioPlayerTile> self(this);
    QCoro::Task<QVariant> shown = showDialog(this, dialog, true, QStringLiteral("labelDialog"));
    const QVariant answer = co_await std::move(shown);
    if (!answer.isValid() || !m_actions.onRename)
        co_return;
    // The tile may be rebuilt by the rename itself; the action belongs to the page.
    auto onRename = m_actions.onRename;
    onRename(answer.toString().trimmed());
    (void)self;
}

QCoro::Task<> AudioPlayerTile::share()
{
    // The menu entry is disabled in this case, but runMenuValue("share") can still get here.
    if (m_path.isEmpty())
        co_return;
    QCoro::Task<> sharing = shareOrSaveFile(this, m_files, m_path, shareFileName(m_attachment.label, m_path));
    co_await std::move(sharing);
}

// Runs in place of toggle() when the play button of a missing recording is pressed. Without a
// snack bar host around the tile it shows nothing.
void AudioPlayerTile::explainMissing()
{
    if (auto* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(kMissingExplained, std::nullopt, 4000);
    }
}

void AudioPlayerTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(uiColours().surfaceContainerHigh);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
}

// Redraws all changing parts from the fields and alters none of them, so it may be called after
// any change and as often as needed.
void AudioPlayerTile::refresh()
{
    const bool known = !m_path.isEmpty();
    if (m_missing) {
        m_play->setGlyph(QStringLiteral("cloud_off"));
        m_play->setToolTip(QStringLiteral("Not on this device"));
        // Stays enabled without a file because a press then explains where the recording is.
        m_play->setEnabled(true);
        m_time->setText(kMissingText);
        m_time->setColour(statusAmber());
    } else {
        m_play->setGlyph(m_playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"));
        m_play->setToolTip(m_playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        m_play->setEnabled(known);
        m_time->setColourRole(&ColorScheme::onSurfaceVariant);
        m_time->setText(formatDuration(std::chrono::milliseconds(m_positionMs)) + QStringLiteral(" / ")
            + formatDuration(std::chrono::milliseconds(m_durationMs)));
    }
    m_speed->setLabel(rateLabel(m_rate));
    m_speed->setEnabled(known);
    const QColor speedColour = m_rate != 1.0 ? uiColours().primary : uiColours().onSurfaceVariant;
    m_speed->setColours(Qt::transparent, speedColour);
    // An unknown length gets a range of 1000, so the slider does not collapse to a single point.
    // The position is clamped to the range: 5200 ms in a recording of 5000 ms shows as 5000.
    const qint64 length = m_durationMs > 0 ? m_durationMs : 1000;
    m_seek->setEnabled(known);
    m_seek->setRange(0, int(length));
    // While the user holds the handle, position reports must not pull it away.
    if (!m_seek->isSliderDown())
        m_seek->setValue(int(std::clamp<qint64>(m_positionMs, 0, length)));
    update();
}
