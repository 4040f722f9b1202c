/*
 * Hands a file or a text to the user and reports it in a snack bar. Both coroutines hold the page
 * in a QPointer across their co_await, since it may be deleted meanwhile, and pass that to
 * tellIfShown(). File copies run through copyReplacing() on a worker; a failure there ends the
 * task before the message.
 */
#include "kit/ui/share_actions.h"

#include "core/async.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/file_selection.h"
#include "platform/sharing.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace {

// Copies source over target: into a temporary name beside target first, so that a failed copy
// leaves what was there.
void copyReplacing(const QString& source, const QString& target)
{
    const QString part = target + QStringLiteral(".part");
    // QFile::copy() refuses to write over an existing file, so a leftover .part has to go first.
    QFile::remove(part);
    if (!QFile::copy(source, part)) {
        QFile::remove(part);
        throw std::runtime_error(QStringLiteral("Could not copy %1 to %2").arg(source, target).toStdString());
    }
    // QFile::rename() does not replace an existing file either, so the old target goes just before
    // it, once the copy is complete.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        QFile::remove(part);
        throw std::runtime_error(QStringLiteral("Could not replace %1").arg(target).toStdString());
    }
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw std::runtime_error(QStringLiteral("Could not write %1").arg(target).toStdString());
    }
}

void tellIfShown(const QPointer<QWidget>& context, const QString& message)
{
    if (!isStillShown(context))
        return;
    if (SnackBarHost* host = SnackBarHost::of(context)) {
        // Closes the old bar as dismissed; show() alone would report it as replaced.
        host->hideCurrent();
        host->show(message);
    }
}

} // namespace

QCoro::Task<> shareOrSaveFile(QWidget* context, std::shared_ptr<FileSelection> files, QString path,
    QString suggestedName)
{
    QPointer<QWidget> page(context);
    QCoro::Task<std::optional<QString>> asked = files->saveFile(suggestedName);
    const std::optional<QString> chosen = co_await std::move(asked);
    if (!chosen)
        co_return;
    auto copy = [source = path, target = *chosen]() { copyReplacing(source, target); };
    co_await runOnWorker(std::move(copy));
    tellIfShown(page, QStringLiteral("Saved to ") + *chosen);
}

QCoro::Task<> shareOrCopyText(QWidget* context, std::shared_ptr<Sharing> sharing, QString text, QString subject)
{
    Q_UNUSED(subject);
    QPointer<QWidget> page(context);
    QCoro::Task<> copied = sharing->copyText(text);
    co_await std::move(copied);
    tellIfShown(page, QStringLiteral("Copied to clipboard"));
}
