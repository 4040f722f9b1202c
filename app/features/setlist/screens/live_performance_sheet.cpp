/*
 * Builds the sheet's widgets once, then refreshes the subtitle and recording tiles whenever the
 * setlist controller signals a change. The gig and its row are looked up by id and index each time
 * they are needed, so a deleted row shows the empty placeholder instead. Notes go to the
 * controller through a delayed save, or through the destructor when the sheet closes first.
 * Adding, trimming and deleting recordings run as coroutines that can outlast the sheet, so after
 * a wait they test a QPointer before touching members. They change the row through the controller,
 * whose signal leads back to the tiles.
 */
#include "features/setlist/screens/live_performance_sheet.h"

#include "core/async.h"
#include "data/audio_storage.h"
#include "features/notes/ui/audio_player_tile.h"
#include "features/notes/ui/trim_recording_screen.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/setlist_controller.h"
#include "kit/theme/type_scale.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "platform/file_selection.h"
#include "platform/playback/media_player.h"
#include "platform/plugin_registry.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Delay between a change to the notes and their saving. The destructor covers a sheet closed
// within it.
constexpr qint64 kSaveDelayMs = 900;

TextLabel* heading(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    label->setWeight(800);
    label->setLetterSpacing(1.1);
    return label;
}

// Gives "Live at Harbour Fest · 7 Jun 2025", or just "Live at Harbour Fest" for a gig without a
// date. The locale is fixed, so the month name stays English whatever the system language is.
QString gigLine(const Setlist& gig)
{
    QString line = QStringLiteral("Live at ") + gig.name;
    if (gig.date) {
        const LocalDateTime::Fields f = gig.date->fields();
        line += QStringLiteral(" · ")
            + QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate(f.year, f.month, f.day), QStringLiteral("d MMM yyyy"));
    }
    return line;
}

} // namespace

LivePerformanceSheet::LivePerformanceSheet(SetlistScope& scope, QString setlistId, int index, QString title, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_setlistId(std::move(setlistId))
    , m_index(index)
    , m_title(std::move(title))
{
    setObjectName(QStringLiteral("liveSheet"));
    // Null when the gig or row is already gone; the sheet is still built then, with empty notes. A
    // row without a song leaves m_songId unset, and addRecording then checks the row by index
    // alone.
    const SetlistItem* row = item();
    if (row && row->songId)
        m_songId = row->songId;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // m_gone and m_body share the outer layout, and rebuild shows exactly one of them. The fixed
    // height keeps the sheet from collapsing when the row disappears while it is open.
    m_gone = new QWidget;
    m_gone->setObjectName(QStringLiteral("liveSheet.gone"));
    m_gone->setFixedHeight(120);
    outer->addWidget(m_gone);

    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(10);
    auto* titleLabel = new TextLabel(m_title, &TypeScale::headlineSmall);
    titleLabel->setObjectName(QStringLiteral("liveSheet.title"));
    titleLabel->setWeight(800);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    auto* subtitle = new TextLabel({}, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    subtitle->setObjectName(QStringLiteral("liveSheet.subtitle"));
    column->addWidget(subtitle);
    column->addSpacing(6);
    column->addWidget(heading(QStringLiteral("HOW IT WENT")));
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("liveSheet.notes"));
    m_notes->setPlaceholderText(
        QStringLiteral("“Crowd sang the chorus”, “started too fast”, “try it acoustic next time”…"));
    // Filled before textChanged is connected, so that opening the sheet does not schedule a save.
    // rebuild leaves this field alone, so a controller change never overwrites what is being
    // typed.
    m_notes->setPlainText(row ? row->liveNotes : QString());
    // Room for a little over three lines: with a line spacing of 20 px, 20 × 3.2 + 16 gives 80 px.
    m_notes->setFixedHeight(int(QFontMetrics(m_notes->font()).lineSpacing() * 3.2 + 16));
    connect(m_notes, &QPlainTextEdit::textChanged, this, &LivePerformanceSheet::scheduleSave);
    column->addWidget(m_notes);
    column->addSpacing(6);
    auto* recordingsRow = new QHBoxLayout;
    recordingsRow->addWidget(heading(QStringLiteral("LIVE RECORDINGS")));
    recordingsRow->addStretch();
    m_add = new Button(QStringLiteral("Add file"), ButtonKind::text);
    m_add->setObjectName(QStringLiteral("liveSheet.add"));
    m_add->setIconName(QStringLiteral("add"));
    connect(m_add, &QAbstractButton::clicked, this, [this] { fireAndForget(addRecording()); });
    recordingsRow->addWidget(m_add);
    column->addLayout(recordingsRow);
    auto* recordings = new QWidget;
    m_recordings = new QVBoxLayout(recordings);
    m_recordings->setContentsMargins(0, 0, 0, 0);
    m_recordings->setSpacing(8);
    column->addWidget(recordings);
    auto* footnote = new TextLabel(QStringLiteral("Got one file of the whole gig? Add it to each song — WAV files can "
                                                  "then be trimmed down to just that song (⋮ → Trim)."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    footnote->setWordWrap(true);
    column->addWidget(footnote);
    outer->addWidget(m_body);

    // The direct call below fills the sheet the first time; later fills come from this signal. It
    // must stay after the widgets are created, since rebuild uses m_gone, m_body and m_recordings
    // unchecked.
    connect(&scope.setlists(), &SetlistController::changed, this, &LivePerformanceSheet::rebuild);
    rebuild();
}

LivePerformanceSheet::~LivePerformanceSheet()
{
    // The delayed save is dropped because the text is compared and stored right here.
    m_saveTimer.cancel();
    const std::shared_ptr<Setlist> gig = setlist();
    const SetlistItem* row = item();
    const QString text = m_notes->toPlainText();
    // Nothing is written if the row is gone or the notes are unchanged. The stored notes are
    // compared with the trimmed text, so adding only a trailing space or newline causes no write.
    if (!gig || !row || row->liveNotes == text.trimmed())
        return;
    // Stored after the frame that closes the sheet, so nothing typed just before is lost.
    SetlistController& controller = m_scope.setlists();
    // The lambda holds copies and the controller, nothing of this sheet, which no longer exists
    // when it runs. With the controller as context object, Qt drops the call if the controller is
    // destroyed first.
    QTimer::singleShot(0, &controller, [&controller, gig, index = m_index, text, songId = m_songId] {
        fireAndForget(controller.setLiveNotes(gig, index, text, songId));
    });
}

std::shared_ptr<Setlist> LivePerformanceSheet::setlist() const
{
    return m_scope.setlists().setlistById(m_setlistId);
}

// Returns a pointer into the gig's item list that does not keep the gig alive. Fetch it again
// after a co_await or a change to the list instead of storing it.
const SetlistItem* LivePerformanceSheet::item() const
{
    const std::shared_ptr<Setlist> gig = setlist();
    if (!gig || m_index < 0 || m_index >= gig->items.size())
        return nullptr;
    return &gig->items.at(m_index);
}

void LivePerformanceSheet::rebuild()
{
    const std::shared_ptr<Setlist> gig = setlist();
    const SetlistItem* row = item();
    const bool gone = !gig || !row;
    m_gone->setVisible(gone);
    m_body->setVisible(!gone);
    if (gone)
        return;
    findChild<TextLabel*>(QStringLiteral("liveSheet.subtitle"))->setText(gigLine(*gig));

    // Tiles stay while the recordings are the same, so a playing one is not cut off.
    QStringList shown;
    for (const AudioAttachment& recording : row->liveRecordings)
        shown << recording.id + QLatin1Char('\n') + recording.label + QLatin1Char('\n') + recording.fileName;
    // The count check matters on the first run: with no recordings, both lists are empty and
    // therefore equal, yet the layout still needs its hint text. Only id, label and file name are
    // compared, so a change to another field, such as the duration, keeps the old tiles.
    if (shown == m_shownRecordings && m_recordings->count() > 0)
        return;
    m_shownRecordings = shown;
    // takeAt hands over the layout item but not its widget, so both are deleted. Deleting only the
    // item would leave the old tile visible as a child of the container.
    while (QLayoutItem* old = m_recordings->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    if (row->liveRecordings.isEmpty()) {
        auto* empty = new TextLabel(QStringLiteral("When someone sends you a recording of this song from the night, add "
                                                   "it here — it stays with the gig forever."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        empty->setObjectName(QStringLiteral("liveSheet.empty"));
        empty->setWordWrap(true);
        m_recordings->addWidget(empty);
        return;
    }
    for (const AudioAttachment& recording : row->liveRecordings) {
        AudioPlayerTile::Actions actions;
        // The callbacks hold a guarded pointer and their own copy of the recording, because the
        // row's list may change or the sheet may close before the user picks an action.
        QPointer<LivePerformanceSheet> self(this);
        actions.onRename = [self, recording](QString label) {
            if (!self)
                return;
            if (const std::shared_ptr<Setlist> gig = self->setlist())
                fireAndForget(self->m_scope.setlists().renameLiveRecording(gig, self->m_index, recording, label, self->m_songId));
        };
        actions.onDelete = [self, recording] {
            if (self)
                fireAndForget(self->remove(recording));
        };
        // Trimming is offered by file extension, ignoring case: "night.WAV" gets the action,
        // "night.mp3" does not.
        if (recording.fileName.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive)) {
            actions.onTrim = [self, recording] {
                if (self)
                    fireAndForget(self->trim(recording));
            };
        }
        auto engine = m_scope.registry().get<PlaybackEngine>(QStringLiteral("audio playback"));
        auto* tile = new AudioPlayerTile(recording, m_scope.audioStorage(), m_scope.fileSelection(),
            std::make_unique<MediaPlayer>(std::move(engine), m_scope.clock(), MediaPlayer::EngineStart::OnPlay), actions);
        tile->setObjectName(QStringLiteral("liveSheet.tile.") + recording.id);
        m_recordings->addWidget(tile);
    }
}

void LivePerformanceSheet::scheduleSave()
{
    // Runs on every text change. The guarded pointer turns a late timer call into a no-op once the
    // sheet is gone.
    m_saveTimer.start(kSaveDelayMs, [self = QPointer<LivePerformanceSheet>(this)] {
        if (self)
            self->saveNotes();
    });
}

void LivePerformanceSheet::saveNotes()
{
    if (const std::shared_ptr<Setlist> gig = setlist())
        fireAndForget(m_scope.setlists().setLiveNotes(gig, m_index, m_notes->toPlainText(), m_songId));
}

QCoro::Task<> LivePerformanceSheet::addRecording()
{
    // The button is disabled during a copy, but this method is public, so the flag also stops
    // direct calls.
    if (m_adding)
        co_return;
    // Everything needed after the waits is copied here, since the members go away with the sheet.
    // The scope is held by reference and has to outlive the copy.
    QPointer<LivePerformanceSheet> self(this);
    SetlistScope& scope = m_scope;
    const QString setlistId = m_setlistId;
    const int index = m_index;
    const std::optional<QString> songId = m_songId;
    const QString label = m_title + QStringLiteral(" — live");
    std::shared_ptr<FileSelection> files = scope.fileSelection();
    const FileTypeGroup audio{QStringLiteral("Audio"),
        {QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
            QStringLiteral("ogg"), QStringLiteral("flac"), QStringLiteral("opus")}};
    QCoro::Task<QStringList> picking = files->openFiles(audio, false);
    const QStringList picked = co_await std::move(picking);
    // self is tested before the calls that use this, as the sheet may have been destroyed while
    // the picker was open. Keep that order.
    if (picked.isEmpty() || !self || !isStillShown(QPointer<QWidget>(this)) || !setlist())
        co_return;
    const QString source = picked.first();
    const qint64 bytes = QFileInfo(source).size();
    // The limit itself passes without a question: 52,428,800 bytes is exactly 50 MB of 1,048,576
    // bytes. A file of 60,000,000 bytes does ask, and is shown as 57 MB.
    if (bytes > kBigFileBytes) {
        const qint64 mb = std::llround(double(bytes) / 1048576.0);
        auto* dialog = new AlertDialog(QStringLiteral("bigFileDialog"));
        dialog->setTitle(QStringLiteral("Big file"));
        dialog->setMessage(QStringLiteral("This copies the whole %1 MB file into the app for this song. Adding it to "
                                          "several songs stores a full copy each time — attach, then trim it down to "
                                          "just this song’s part to free the space.")
                .arg(mb));
        dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("bigFileDialog.cancel"));
        dialog->addAction(QStringLiteral("Add (%1 MB)").arg(mb), ButtonKind::filled, true, QStringLiteral("bigFileDialog.add"));
        QCoro::Task<QVariant> asked = showDialog(this, dialog, true, QStringLiteral("bigFileDialog"));
        const QVariant answer = co_await std::move(asked);
        // Any answer other than true, including a dismissed dialog's, ends here before anything is
        // copied.
        if (answer != QVariant(true) || !self || !isStillShown(QPointer<QWidget>(this)))
            co_return;
    }
    m_adding = true;
    m_add->setEnabled(false);
    m_add->setLabel(QStringLiteral("Adding…"));
    AudioStorage& storage = scope.audioStorage();
    // Stays empty if the import throws. The error is reported, the button is restored below, and
    // only then does the method end, so a failed copy does not leave the button disabled.
    QString name;
    try {
        QCoro::Task<QString> importing = storage.importFile(source);
        name = co_await std::move(importing);
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
    if (self) {
        m_adding = false;
        m_add->setEnabled(true);
        m_add->setLabel(QStringLiteral("Add file"));
    }
    if (name.isEmpty())
        co_return;
    // The copy may end after the sheet closed: it still goes to the song's row, and nowhere else.
    SetlistController& controller = scope.setlists();
    const std::shared_ptr<Setlist> gig = controller.setlistById(setlistId);
    // The row may have moved or gone during the copy. With index 2 and only two rows left, 2 < 2
    // fails; a row now holding another song fails on the id.
    const bool rowHoldsSong = gig && index >= 0 && index < gig->items.size()
        && (!songId || gig->items.at(index).songId == songId);
    if (!rowHoldsSong) {
        // No row will refer to the copied file, so it is removed rather than left in storage.
        QCoro::Task<> dropping = storage.deleteFile(name);
        co_await std::move(dropping);
        co_return;
    }
    AudioAttachment recording;
    recording.createdAt = scope.clock().now();
    recording.fileName = name;
    recording.durationMs = 0;
    recording.label = label;
    QCoro::Task<> adding = controller.addLiveRecording(gig, index, recording, songId);
    co_await std::move(adding);
}

// Opens the trim page and adds its result to the row as a further recording; the source recording
// stays. The label gains a suffix each time, so trimming "Intro — live" gives "Intro — live
// (trim)".
QCoro::Task<> LivePerformanceSheet::trim(AudioAttachment recording)
{
    QPointer<LivePerformanceSheet> self(this);
    Navigator* navigator = Navigator::of(this, true);
    if (!navigator)
        co_return;
    auto engine = m_scope.registry().get<PlaybackEngine>(QStringLiteral("audio playback"));
    auto* page = new TrimRecordingScreen(recording, m_scope.audioStorage(),
        std::make_unique<MediaPlayer>(std::move(engine), m_scope.clock(), MediaPlayer::EngineStart::OnPlay));
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("trimPage"));
    const QVariant result = co_await std::move(pushed);
    // An invalid result means there is no trimmed file to add. Otherwise it is a map holding the
    // new file's name and duration.
    if (!self || !result.isValid() || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    const std::shared_ptr<Setlist> gig = setlist();
    if (!gig)
        co_return;
    const QVariantMap copy = result.toMap();
    AudioAttachment trimmed;
    trimmed.createdAt = m_scope.clock().now();
    trimmed.fileName = copy.value(QStringLiteral("fileName")).toString();
    trimmed.durationMs = copy.value(QStringLiteral("durationMs")).toLongLong();
    trimmed.label = recording.label + QStringLiteral(" (trim)");
    QCoro::Task<> adding = m_scope.setlists().addLiveRecording(gig, m_index, trimmed, m_songId);
    co_await std::move(adding);
}

QCoro::Task<> LivePerformanceSheet::remove(AudioAttachment recording)
{
    QPointer<LivePerformanceSheet> self(this);
    auto* dialog = new AlertDialog(QStringLiteral("deleteLiveDialog"));
    dialog->setTitle(QStringLiteral("Delete this live recording?"));
    dialog->setMessage(QStringLiteral("The audio file is deleted with it."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("deleteLiveDialog.cancel"));
    Button* confirm = dialog->addAction(QStringLiteral("Delete"), ButtonKind::filled, true,
        QStringLiteral("deleteLiveDialog.delete"));
    confirm->setColours(uiColours().error, uiColours().onError);
    QCoro::Task<QVariant> asked = showDialog(this, dialog, true, QStringLiteral("deleteLiveDialog"));
    const QVariant answer = co_await std::move(asked);
    if (answer != QVariant(true) || !self || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    const std::shared_ptr<Setlist> gig = setlist();
    if (!gig)
        co_return;
    // Taken while the sheet is known to exist: it may close during the next wait, and the file
    // deletion after it must not go through m_scope.
    SetlistScope& scope = m_scope;
    // The row is updated before the file is deleted. If the deletion fails, a stray file remains;
    // the other order could leave the row pointing at a missing file.
    QCoro::Task<> removing = scope.setlists().removeLiveRecording(gig, m_index, recording, m_songId);
    co_await std::move(removing);
    try {
        QCoro::Task<> deleting = scope.audioStorage().deleteFile(recording.fileName);
        co_await std::move(deleting);
    } catch (...) {
        // The row no longer points at it; a file left behind harms nothing.
    }
}

QCoro::Task<> showLivePerformanceSheet(QWidget* context, SetlistScope& scope, QString setlistId, int index,
    QString title)
{
    auto* sheet = new LivePerformanceSheet(scope, std::move(setlistId), index, std::move(title));
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    options.height = std::nullopt;
    options.name = QStringLiteral("liveSheet");
    // The sheet's result is ignored, because its changes are already stored through the controller
    // while it is open and as it is destroyed.
    QCoro::Task<QVariant> shown = showBottomSheet(context, sheet, options);
    co_await std::move(shown);
}
