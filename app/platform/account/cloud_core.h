#pragma once

#include "core/backend_options.h"

#include <qcoro/qcorotask.h>

#include <optional>

// The backend set-up ("cloud core"): takes the backend options once, checks them and hands them
// to the account and database clients.
class CloudCore
{
public:
    // Fails (std::runtime_error) when the options cannot work: no key, no project, or an
    // address that is not http(s).
    QCoro::Task<> initializeApp(DefaultFirebaseOptions options);
    // The options of the last successful initializeApp.
    std::optional<DefaultFirebaseOptions> options() const { return m_options; }

private:
    std::optional<DefaultFirebaseOptions> m_options;
};
