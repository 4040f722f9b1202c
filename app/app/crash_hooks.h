#pragma once

// The crash hooks of the start-up, on top of the diagnostics log's own (AppLog::init first):
// - a toolkit error (a Qt critical or fatal message) keeps the log's lines and adds one "crash"
//   line "viewkit: <description>";
// - the uncaught-error hook of fireAndForget is replaced: one "crash" line "uncaught: <what>"
//   ("unknown error" for anything that is not a std::exception), and the process goes on.
void installCrashHooks();

// The hook handed to the host for an exception its event dispatch caught: the log's viewkit
// lines for it, then the "crash" line. what may be null.
void reportToolkitError(const char* what);
