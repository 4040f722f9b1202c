/*
 * Converts between the text of gig fields and optional numbers, where an empty optional stands for
 * no value.
 */
#include "features/setlist/gig_inputs.h"

#include <cmath>

std::optional<double> parseFee(const QString& text)
{
    const QString cleaned = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString feeFieldText(std::optional<double> fee)
{
    if (!fee)
        return {};
    // Fifteen significant digits hide binary rounding noise: 80.1 stays "80.1", and 150 gives
    // "150", then gains ".0".
    QString text = QString::number(*fee, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<std::optional<qint64>> parseBudget(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::optional<qint64>();
    // isDigit also takes digits of other scripts, hence the limit of 127. Signs are refused too.
    for (const QChar c : trimmed)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    bool ok = false;
    const qint64 minutes = trimmed.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return minutes == 0 ? std::optional<qint64>() : std::optional<qint64>(minutes);
}
