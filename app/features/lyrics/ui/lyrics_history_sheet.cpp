/*
 * Lists the saved versions of a song's lyrics in a bottom sheet and hands back the text the user
 * wants restored. pickLyricsVersion() runs the whole exchange: showLyricsHistorySheet() reads the
 * entries and opens the sheet, a tile's restore button closes it with that version's text as the
 * result, and the current lyrics are then snapshotted before the chosen text is returned. Nothing
 * here writes the text into the editor; that is left to the caller. Widgets can vanish while a
 * coroutine waits, so the calling widget is held weakly and checked again before it is used.
 */
#include "features/lyrics/ui/lyrics_history_sheet.h"

#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kNoVersions = QStringLiteral(
    "No earlier versions yet — snapshots are saved automatically whenever you rewrite the lyrics.");
constexpr int kFullTextMaxHeight = 260;

// The whole text of a version: as tall as the text up to a cap, then it scrolls.
class FullTextBox final : public QScrollArea
{
public:
    explicit FullTextBox(const QString& text)
    {
        setObjectName(QStringLiteral("lyricsHistory.fullText"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        m_label = new TextLabel(text, &TypeScale::bodyMedium);
        m_label->setObjectName(QStringLiteral("lyricsHistory.fullText.text"));
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_label->setAutoFillBackground(false);
        setWidget(m_label);
        // Only a starting value: the height the text needs depends on the width, which is first
        // known in resizeEvent().
        setFixedHeight(kFullTextMaxHeight);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        const int wanted = m_label->heightForWidth(viewport()->width());
        // A text that needs 90 px gets a box of 90; one that needs 900 gets 260 and scrolls. The
        // lower bound catches the -1 that heightForWidth() can give.
        setFixedHeight(std::clamp(wanted, 0, kFullTextMaxHeight));
    }

private:
    TextLabel* m_label;
};

// The first lines of a version, each cut with an ellipsis to the width: lines stay lines.
class PreviewLabel final : public TextLabel
{
public:
    explicit PreviewLabel(QString lines)
        : TextLabel(QString(), &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant), m_lines(std::move(lines))
    {
        setWordWrap(false);
        setMinimumWidth(1);
        // The text's own width must not widen the card, so the label takes whatever width it is
        // given and resizeEvent() cuts the lines to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(m_lines);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        TextLabel::resizeEvent(event);
        QStringList shown;
        const QFontMetrics metrics(font());
        // Cuts from the stored lines, not from the text shown, so that words cut off earlier come
        // back when the label grows wider.
        for (const QString& line : m_lines.split(QLatin1Char('\n')))
            shown << metrics.elidedText(line, Qt::ElideRight, width());
        const QString text = shown.join(QLatin1Char('\n'));
        // Setting the text asks for a new layout, so an unchanged text is left alone.
        if (text != this->text())
            setText(text);
    }

private:
    QString m_lines;
};

// One version: its time and a preview; a tap anywhere shows the whole text and the restore button.
class SnapshotTile final : public Card
{
public:
    SnapshotTile(const LyricsSnapshot& snapshot, int index, QWidget* parent = nullptr) : Card(parent), m_text(snapshot.text)
    {
        setObjectName(QStringLiteral("lyricsHistory.tile.%1").arg(index));
        setClickable(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(8);

        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(new IconLabel(QStringLiteral("history"), 20, &ColorScheme::primary));
        auto* time = new TextLabel(LyricsHistorySheet::formatTime(snapshot.at), &TypeScale::titleSmall);
        time->setObjectName(QStringLiteral("lyricsHistory.time"));
        head->addWidget(time, 1);
        m_arrow = new IconLabel(QStringLiteral("expand_more"), 22, &ColorScheme::onSurfaceVariant);
        m_arrow->setObjectName(QStringLiteral("lyricsHistory.arrow"));
        head->addWidget(m_arrow);
        column->addLayout(head);

        m_preview = new PreviewLabel(LyricsHistorySheet::preview(m_text));
        m_preview->setObjectName(QStringLiteral("lyricsHistory.preview"));
        column->addWidget(m_preview);
        m_column = column;
        // Lets presses on the labels and icons fall through to the card, so that the whole tile is
        // one tap target. This has to run before buildFull(): the restore button and the scrolling
        // text are added later and must keep their own mouse events.
        for (QWidget* w : findChildren<QWidget*>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(this, &Card::clicked, this, [this]() { toggle(); });
    }

private:
    void toggle()
    {
        m_expanded = !m_expanded;
        m_arrow->setName(m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
        m_preview->setVisible(!m_expanded);
        // The full text is built on the first opening only; after that it is just hidden and
        // shown, so unopened tiles cost no layout of long texts.
        if (m_expanded && !m_full)
            buildFull();
        if (m_full)
            m_full->setVisible(m_expanded);
    }
    void buildFull()
    {
        m_full = new QWidget;
        auto* column = new QVBoxLayout(m_full);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(new FullTextBox(m_text));
        auto* restore = new Button(QStringLiteral("Restore this version"), ButtonKind::tonal);
        restore->setObjectName(QStringLiteral("lyricsHistory.restore"));
        restore->setIconName(QStringLiteral("restore"));
        restore->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QString text = m_text;
        // The text travels as the route's result and ends the wait in showLyricsHistorySheet().
        connect(restore, &QAbstractButton::clicked, this, [this, text]() { closeRouteOf(this, text); });
        column->addWidget(restore);
        m_column->addWidget(m_full);
    }

    QString m_text;
    bool m_expanded = false;
    IconLabel* m_arrow;
    PreviewLabel* m_preview;
    QVBoxLayout* m_column;
    QWidget* m_full = nullptr;
};

} // namespace

LyricsHistorySheet::LyricsHistorySheet(const QList<LyricsSnapshot>& entries, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lyricsHistory.list"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(0);
    auto* heading = new TextLabel(QStringLiteral("Version history"), &TypeScale::titleLarge);
    heading->setObjectName(QStringLiteral("lyricsHistory.title"));
    heading->setWeight(800);
    column->addWidget(heading);
    column->addSpacing(4);
    auto* subtitle = new TextLabel(QStringLiteral("Tap a version to read it in full, then restore it from there. "
                                                  "The current text is snapshotted first, so nothing is lost."),
                                   &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    subtitle->setObjectName(QStringLiteral("lyricsHistory.subtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(16);
    for (int i = 0; i < entries.size(); ++i) {
        if (i > 0)
            column->addSpacing(10);
        column->addWidget(new SnapshotTile(entries[i], i));
    }
    // Takes up the spare height, so that a short list stays at the top of the sheet.
    column->addStretch(1);
}

QString LyricsHistorySheet::formatTime(const LocalDateTime& at)
{
    const LocalDateTime::Fields f = at.fields();
    // The fields are taken as wall-clock time without conversion. The format is US English
    // whatever the system language, and leaves out the year: Tuesday 5 March, 14:07 reads "Tue 5
    // Mar, 14:07".
    const QDateTime wall(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second));
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(wall, QStringLiteral("ddd d MMM, HH:mm"));
}

QString LyricsHistorySheet::preview(const QString& text)
{
    QStringList lines;
    // Takes the first three lines that are not blank, with their indentation kept. Lines "one",
    // "", "two", "three", "four" give "one", "two", "three"; a blank text gives an empty preview.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        lines.append(line);
        if (lines.size() == 3)
            break;
    }
    return lines.join(QLatin1Char('\n'));
}

// The id is taken by value because the coroutine outlives the call that started it. The history is
// only referenced and must live until the task ends. The result is empty when there are no
// versions, the sheet is dismissed or the caller is gone.
QCoro::Task<std::optional<QString>> showLyricsHistorySheet(QWidget* context, LyricsHistory& history, QString id)
{
    QPointer<QWidget> caller = context;
    QCoro::Task<QList<LyricsSnapshot>> reading = history.entries(id);
    const QList<LyricsSnapshot> entries = co_await std::move(reading);
    // The caller may have been closed while the entries were read; without it there is nothing to
    // show a sheet or a message on.
    if (!isStillShown(caller))
        co_return std::nullopt;
    if (entries.isEmpty()) {
        if (auto* host = SnackBarHost::of(caller)) {
            host->hideCurrent();
            host->show(kNoVersions, std::nullopt, 4000);
        }
        co_return std::nullopt;
    }
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.height = SheetHeight::fraction(0.7);
    options.name = QStringLiteral("lyricsHistory");
    QWidget* const host = caller;
    auto showing = showBottomSheet(host, new LyricsHistorySheet(entries), options);
    const QVariant result = co_await std::move(showing);
    // A sheet dismissed without a choice gives an invalid value. That differs from an empty
    // string, which would count as a chosen text.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<std::optional<QString>> pickLyricsVersion(QWidget* context, LyricsHistory& history, QString id,
                                                      QString currentLyrics)
{
    QPointer<QWidget> caller = context;
    QCoro::Task<std::optional<QString>> picking = showLyricsHistorySheet(context, history, id);
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!chosen || !isStillShown(caller))
        co_return std::nullopt;
    // Blank lyrics are not worth a version, and lyrics equal to the chosen text would only
    // duplicate it. Otherwise the snapshot is awaited before the function returns, so it is done
    // before the caller can replace the text.
    if (!currentLyrics.trimmed().isEmpty() && currentLyrics != *chosen) {
        try {
            QCoro::Task<> keeping = history.snapshot(id, currentLyrics);
            co_await std::move(keeping);
        } catch (const std::exception& error) {
            // The history keeps the snapshot in memory; a file that cannot be written does not
            // stop the restore.
            qWarning("lyrics history: keeping the replaced lyrics: %s", error.what());
        }
        // Waiting for the snapshot is another chance for the caller to vanish, so the check is
        // repeated on this path.
        if (!isStillShown(caller))
            co_return std::nullopt;
    }
    co_return chosen;
}
