#pragma once

#include "core/json_read.h"
#include "core/write_chain.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// The app's key-value settings: typed values in one JSON object, written whole and atomically
// after every change. Memory changes at once; the returned task completes when the file holds
// that state (writes are chained, the last state wins). A value of another type reads as absent.
class Preferences : public QObject
{
    Q_OBJECT
public:
    // The default file: <config>/melvarra/preferences.json.
    static QString defaultPath();

    // Reads the file now; an unreadable file starts empty and is kept aside before the first write.
    explicit Preferences(QString path = defaultPath(), QObject* parent = nullptr);
    ~Preferences() override;

    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const; // an int reads as a double too
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    QCoro::Task<> setBool(const QString& key, bool value);
    QCoro::Task<> setInt(const QString& key, qint64 value);
    QCoro::Task<> setDouble(const QString& key, double value);
    QCoro::Task<> setString(const QString& key, const QString& value);
    QCoro::Task<> setStringList(const QString& key, const QStringList& value);
    QCoro::Task<> remove(const QString& key);

    // Re-reads the file, replacing what is in memory.
    QCoro::Task<> reload();

    // Why the file could not be read at start or on the last reload; empty when it could.
    QString loadError() const { return m_loadError; }
    // The name the unreadable file gets when it is kept aside (at the first write); empty when
    // the file was readable.
    QString unreadableAsideName() const;
    QString path() const { return m_path; }

signals:
    void changed(const QString& key);

protected:
    struct InMemoryTag {};
    explicit Preferences(InMemoryTag, QObject* parent);

private:
    QCoro::Task<> set(const QString& key, Json value);
    QCoro::Task<> persist();
    void readFile();
    const Json* value(const QString& key) const;

    QString m_path; // empty: memory only
    Json m_values = Json::object();
    QString m_loadError;
    QString m_unreadableAside; // set while an unreadable file still has to be moved aside
    QString m_asideName;       // the file name of that kept-aside copy
    WriteChain m_chain;
};

// Preferences that never touch a file; for tests.
class InMemoryPreferences final : public Preferences
{
    Q_OBJECT
public:
    explicit InMemoryPreferences(QObject* parent = nullptr) : Preferences(InMemoryTag{}, parent) {}
};
