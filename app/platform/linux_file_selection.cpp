/*
 * Shows a Qt file dialog without blocking the event loop: each method configures a dialog, turns
 * its closing into a future and suspends until that future completes. The selection is read from
 * the dialog after resuming, so the dialog has to outlive its own closing and is deleted by the
 * method afterwards.
 */
#include "platform/linux_file_selection.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

QFileDialog* makeDialog()
{
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Deleting on close would lose the selection before the waiting coroutine reads it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

// Completes with the dialog's answer; a dialog destroyed without one counts as cancelled.
QFuture<int> answerOf(QFileDialog* dialog)
{
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    auto settle = [promise](int code) {
        // A normally closed dialog reports twice, on finishing and later on destruction; the first
        // answer stands.
        if (promise->future().isFinished())
            return;
        promise->addResult(code);
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, settle);
    // Covers a dialog destroyed with its parent window, which would otherwise leave the coroutine
    // waiting; the lambda touches just the shared promise.
    QObject::connect(dialog, &QObject::destroyed, [settle]() { settle(QDialog::Rejected); });
    return promise->future();
}

} // namespace

QCoro::Task<QStringList> LinuxFileSelection::openFiles(FileTypeGroup group, bool multiple)
{
    QPointer<QFileDialog> dialog = makeDialog();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QStringList patterns;
    // Both cases are listed: "jpg" gives "*.jpg *.JPG". Without extensions no name filter is set.
    for (const QString& ext : group.extensions)
        patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    if (!patterns.isEmpty())
        dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(group.label, patterns.join(QLatin1Char(' '))));
    QFuture<int> answer = answerOf(dialog);
    dialog->open();
    const int code = co_await answer;
    QStringList chosen;
    // The QPointer is null if the dialog was destroyed during the wait; the result then stays
    // empty.
    if (dialog) {
        if (code == QDialog::Accepted)
            chosen = dialog->selectedFiles();
        dialog->deleteLater();
    }
    co_return chosen;
}

QCoro::Task<std::optional<QString>> LinuxFileSelection::saveFile(QString suggestedName)
{
    QPointer<QFileDialog> dialog = makeDialog();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(suggestedName);
    QFuture<int> answer = answerOf(dialog);
    dialog->open();
    const int code = co_await answer;
    std::optional<QString> chosen;
    if (dialog) {
        // front() needs a non-empty list, so an accepted dialog without a selection also yields
        // nullopt.
        if (code == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().front();
        dialog->deleteLater();
    }
    co_return chosen;
}
