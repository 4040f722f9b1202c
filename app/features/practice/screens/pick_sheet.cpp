/*
 * Asks the user to choose one entry from a list and gives the caller its index through a
 * coroutine. The sheet's rows each close the route with their own position, and that value resumes
 * the waiting function. A second, independent helper flattens lyrics into one plain line.
 */
#include "features/practice/screens/pick_sheet.h"

#include "kit/ui/bottom_sheet.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

QString lyricsWithoutChords(const QString& lyrics)
{
    // The match ends at the first closing bracket, so "[Am]Hello [G]world" becomes "Hello world";
    // a "[" that is never closed stays in the text.
    static const QRegularExpression chord(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString text = lyrics;
    text.remove(chord);
    // Trimming comes first, otherwise a leading or trailing line break would turn into a stray
    // space.
    return text.trimmed().replace(breaks, QStringLiteral(" "));
}

QCoro::Task<std::optional<int>> showPickSheet(QWidget* context, QString title, QString emptyText, QList<PickItem> items)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 16);
    auto* heading = new TextLabel(title, &TypeScale::titleLarge, &ColorScheme::onSurface);
    heading->setObjectName(QStringLiteral("pickSheet.title"));
    heading->setWeight(800);
    heading->setContentsMargins(16, 0, 16, 8);
    column->addWidget(heading);
    if (items.isEmpty()) {
        auto* empty = new TextLabel(emptyText, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        empty->setObjectName(QStringLiteral("pickSheet.empty"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(24, 32, 24, 32);
        column->addWidget(empty);
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* row = new ListTile(QStringLiteral("music_note"), items[i].title, items[i].subtitle);
        row->setObjectName(QStringLiteral("pickSheet.item.%1").arg(i));
        row->setClickable(true);
        // The index is captured by value, since the loop variable is gone when the click arrives.
        QObject::connect(row, &ListTile::clicked, row, [row, i]() { closeRouteOf(row, i); });
        column->addWidget(row);
    }
    column->addStretch(1);
    BottomSheetOptions options{.showDragHandle = true, .height = SheetHeight::fraction(0.7), .name = QStringLiteral("pickSheet")};
    QCoro::Task<QVariant> shown = showBottomSheet(context, content, options);
    const QVariant picked = co_await std::move(shown);
    // An invalid variant means the sheet closed without a choice; testing it first keeps that
    // apart from row 0.
    if (!picked.isValid())
        co_return std::nullopt;
    co_return picked.toInt();
}
