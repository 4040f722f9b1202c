#pragma once

#include <QString>

#include <stdexcept>

// Record file names (recordings, photos) and trash entry ids arrive from restores and imports;
// they become paths only when they cannot leave their folder.

// Why name is not a bare file name, or an empty string when it is one: it must be non-empty,
// hold no "/", "\" or NUL, not be "." or "..", and be at most 255 bytes in UTF-8.
QString bareNameProblem(const QString& name);
inline bool isBareName(const QString& name) { return bareNameProblem(name).isEmpty(); }

// A name refused as a bare file name; the message quotes the name and says why.
class BareNameError : public std::runtime_error
{
public:
    BareNameError(const QString& name, const QString& problem);
    const QString& name() const { return m_name; }

private:
    QString m_name;
};

// Throws BareNameError unless name is a bare file name.
void requireBareName(const QString& name);

// An id that may name a file of its own (trash entries): 1 to 128 ASCII letters, digits, "-"
// and "_".
bool isSafeRecordId(const QString& id);
