/*
 * Finds the installed speech models by what each subfolder of a folder contains, and derives the
 * language from the subfolder's name. A subfolder counts only when it holds all three parts a
 * decoder is loaded from: acoustic model, language model and dictionary.
 */
#include "platform/speech_models.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

// "en-us" → ("en-US", "English (United States)"); a name Qt does not know stays the id.
SpeechLanguage languageOf(const QString& folderName)
{
    QStringList parts = folderName.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    // A name made only of separators, such as "-", leaves no parts and is used as it stands.
    if (parts.isEmpty())
        return {folderName, folderName};
    parts[0] = parts[0].toLower();
    for (qsizetype i = 1; i < parts.size(); ++i)
        parts[i] = parts[i].toUpper();
    const QString id = parts.join(QLatin1Char('-'));
    // QLocale falls back to the C locale for a name it cannot read, which the next check catches.
    const QLocale locale(parts.join(QLatin1Char('_')));
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {id, id};
    QString name = QLocale::languageToString(locale.language());
    // A bare "de" gets no territory, since QLocale would fill in one the folder does not name.
    if (parts.size() > 1)
        name += QStringLiteral(" (") + QLocale::territoryToString(locale.territory()) + QLatin1Char(')');
    return {id, name};
}

} // namespace

QList<SpeechModel> findSpeechModels(const QString& folder)
{
    QList<SpeechModel> models;
    const QDir root(folder);
    // Sorting by name gives a fixed order; a folder that does not exist gives an empty list.
    for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(entry.absoluteFilePath());
        SpeechModel model;
        model.language = languageOf(entry.fileName());
        // An acoustic model is a directory, recognised by its "mdef" file; with several, the first
        // by name is kept.
        for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (QFileInfo::exists(sub.absoluteFilePath() + QStringLiteral("/mdef")) && model.acousticModel.isEmpty())
                model.acousticModel = sub.absoluteFilePath();
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name)) {
            const QString name = file.fileName();
            // The phonetic language model decodes phones, not words.
            if (model.languageModel.isEmpty() && name.endsWith(QLatin1String(".lm.bin"))
                && !name.contains(QLatin1String("-phone")))
                model.languageModel = file.absoluteFilePath();
            if (model.dictionary.isEmpty() && name.endsWith(QLatin1String(".dict")))
                model.dictionary = file.absoluteFilePath();
        }
        // Incomplete folders are left out without an error.
        if (!model.acousticModel.isEmpty() && !model.languageModel.isEmpty() && !model.dictionary.isEmpty())
            models.append(model);
    }
    return models;
}
