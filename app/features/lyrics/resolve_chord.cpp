/*
 * Splits a chord symbol by position into root and suffix, then maps each through a lookup that
 * passes unlisted spellings on unchanged.
 */
#include "features/lyrics/resolve_chord.h"

#include <QHash>

namespace {

QString sharpRoot(const QString& root)
{
    static const QHash<QString, QString> flats{
        {QStringLiteral("Db"), QStringLiteral("C#")}, {QStringLiteral("Eb"), QStringLiteral("D#")},
        {QStringLiteral("Gb"), QStringLiteral("F#")}, {QStringLiteral("Ab"), QStringLiteral("G#")},
        {QStringLiteral("Bb"), QStringLiteral("A#")}, {QStringLiteral("Cb"), QStringLiteral("B")},
        {QStringLiteral("Fb"), QStringLiteral("E")}};
    return flats.value(root, root);
}

QString suffixName(const QString& suffix)
{
    if (suffix.isEmpty() || suffix == u"maj")
        return QStringLiteral("major");
    if (suffix == u"m" || suffix == u"min")
        return QStringLiteral("minor");
    if (suffix == u"min7")
        return QStringLiteral("m7");
    // Other suffixes are not checked, so a result does not prove the suffix exists: "Cfoo" gives
    // "C" and "foo".
    return suffix;
}

} // namespace

std::optional<ResolvedChord> resolveChord(QStringView chord)
{
    QStringView symbol = chord.trimmed();
    // Cutting the bass before the empty check makes "/G" yield no chord.
    if (const qsizetype slash = symbol.indexOf(u'/'); slash >= 0)
        symbol = symbol.left(slash);
    if (symbol.isEmpty() || symbol[0] < u'A' || symbol[0] > u'G')
        return std::nullopt;
    qsizetype rootLength = 1;
    // The accidental belongs to the root, so "Bbm7" splits into "Bb" and "m7" and returns "A#" and
    // "m7".
    if (symbol.size() > 1 && (symbol[1] == u'#' || symbol[1] == u'b'))
        rootLength = 2;
    return ResolvedChord{sharpRoot(symbol.left(rootLength).toString()),
                         suffixName(symbol.mid(rootLength).toString())};
}
