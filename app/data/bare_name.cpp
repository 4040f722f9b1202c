/*
 * Decides whether text from outside may become part of a path. bareNameProblem finds the first
 * broken rule, and requireBareName turns it into an exception; isSafeRecordId is a separate,
 * stricter check.
 */
#include "data/bare_name.h"

namespace {

constexpr qsizetype kMaxNameBytes = 255;
constexpr qsizetype kMaxIdLength = 128;

} // namespace

QString bareNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    // Only the whole name counts; "a..b" passes.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("the name stands for a folder");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("the name holds a path separator");
    if (name.contains(QChar(u'\0')))
        return QStringLiteral("the name holds a NUL character");
    // Counts UTF-8 bytes, not characters: 128 times "é" is 256 bytes and is refused.
    if (name.toUtf8().size() > kMaxNameBytes)
        return QStringLiteral("the name is longer than 255 bytes");
    return {};
}

BareNameError::BareNameError(const QString& name, const QString& problem)
    : std::runtime_error(QStringLiteral("Refused file name \"%1\": %2").arg(name, problem).toStdString()), m_name(name)
{
}

void requireBareName(const QString& name)
{
    const QString problem = bareNameProblem(name);
    if (!problem.isEmpty())
        throw BareNameError(name, problem);
}

bool isSafeRecordId(const QString& id)
{
    if (id.isEmpty() || id.size() > kMaxIdLength)
        return false;
    // An allow list: dots, separators and non-ASCII letters all fail.
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
                        u == u'_';
        if (!ok)
            return false;
    }
    return true;
}
