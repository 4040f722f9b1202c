#pragma once

#include "platform/speech_to_text.h"

#include <optional>

class QWidget;

// The "Dictation language" sheet of the lyrics editor and the settings page: "Device default",
// then the languages in the order given, the current one ticked. Answers the chosen id ("" for
// the device default), none when dismissed.
QCoro::Task<std::optional<QString>> chooseDictationLanguage(QWidget* context, QList<SpeechLanguage> languages,
                                                            QString currentId);
