#pragma once

#include "core/backend_options.h"
#include "core/net/http_client.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class AccountService;
class PluginRegistry;
class Preferences;

// Where a feedback document goes and who sends it.
struct FeedbackTarget {
    // The account component; without one (or without a user, or when its token cannot be had)
    // the document goes without authorisation and without e-mail.
    std::shared_ptr<AccountService> accounts{};
    DefaultFirebaseOptions backend{};
    NetworkTimeouts timeouts{};
};

// Sends the message (kind "bug", "idea" or "other") as a new document of the database's
// "feedback" collection. Answers true exactly when the database answered HTTP 200; never throws.
// Without a configured account service (DefaultFirebaseOptions::isConfigured) nothing is sent.
QCoro::Task<bool> submitFeedback(QString message, QString kind, FeedbackTarget target);

// The same with the app's account component ("cloud authentication") and the backend settings
// of preferences.
QCoro::Task<bool> submitFeedback(QString message, QString kind, const PluginRegistry& registry,
    const Preferences& preferences);
