/*
 * Builds the texts under which a recording is shown and shared, from the arguments alone.
 */
#include "features/notes/ui/recording_names.h"

#include <QFileInfo>

QString rateLabel(double rate)
{
    QString text = QString::number(rate, 'f', 2);
    // The point ends this loop, so 10.00 keeps the zero of its 10; 2.00 becomes "2." here and "2"
    // below.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text + QChar(0x00D7);
}

QString shareFileName(const QString& label, const QString& path)
{
    QString base = label.trimmed();
    if (base.isEmpty()) {
        base = QStringLiteral("recording");
    } else {
        QString kept;
        for (const QChar c : base) {
            if (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u' ')
                kept.append(c);
        }
        base = kept.trimmed();
    }
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name that ends in its point, such as "take.", counts as having no extension.
    const QString extension = dot >= 0 && dot + 1 < name.size() ? name.mid(dot + 1) : QStringLiteral("wav");
    return base + u'.' + extension;
}

QString recordingTitle(const QString& label) { return label.isEmpty() ? QStringLiteral("Recording") : label; }
