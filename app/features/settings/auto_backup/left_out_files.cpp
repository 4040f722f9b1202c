/*
 * Counts the files that could not go into an archive and words them as one sentence, storing only
 * the first few names.
 */
#include "features/settings/auto_backup/left_out_files.h"

void LeftOutFiles::add(const QString& name)
{
    // The count keeps growing after the name list is full, and summary derives its "more" figure
    // from the difference.
    ++count;
    if (firstNames.size() < kNamed)
        firstNames << name;
}

QString LeftOutFiles::summary(const QString& participle) const
{
    if (count == 0)
        return {};
    QString text = count == 1 ? QStringLiteral("1 file could not be %1 and was left out: ").arg(participle)
                              : QStringLiteral("%1 files could not be %2 and were left out: ").arg(count).arg(participle);
    text += firstNames.join(QStringLiteral(", "));
    if (count > firstNames.size())
        text += QStringLiteral(" and %1 more").arg(count - firstNames.size());
    return text;
}
