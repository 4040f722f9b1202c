#pragma once

#include "platform/speech_to_text.h"

#include <QString>

// One installed recogniser model: a folder per language holding an acoustic model folder, a
// language model and a pronunciation dictionary.
struct SpeechModel {
    SpeechLanguage language;
    QString acousticModel;
    QString languageModel;
    QString dictionary;
};

// Where the packaged English model lives.
inline constexpr const char* kDefaultSpeechModelsFolder = "/usr/share/pocketsphinx/model";

// The complete models under folder, sorted by folder name; incomplete folders are left out.
QList<SpeechModel> findSpeechModels(const QString& folder);
