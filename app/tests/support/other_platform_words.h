#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The words of a text that send a user to another platform's facilities: Windows, its settings
// pages, keys and installers, or a phone and its apps. "microphone" is no phone.
inline QStringList otherPlatformWords(const QString& text)
{
    static const QRegularExpression words(QStringLiteral(
        "Windows|Win\\+H|\\bphones?\\b|\\bphone’s|Privacy & security|Audio enhancements|ms-settings|Settings → Apps|"
        "voice-input app|Realtek|installer|\\.exe\\b"), QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (auto it = words.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}
