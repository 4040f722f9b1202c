#pragma once

// The offline rhyme engine: rhymes and near rhymes of one word in seven languages. English uses
// the sound groups of its word list, then the built-in dictionary; es it pt de tr and Greek derive
// rhyme keys from the letters of every entry of their lists. Each list is read and indexed once,
// on one of the engine's own workers, the first time its language is asked for: a Greek list takes
// over half a second, and Qt's shared pool must stay free for the painting that waits on it.

#include "features/rhymes/rhyme_dictionary.h"

#include <QByteArray>
#include <QException>
#include <QFuture>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct RhymeLang {
    QString code;
    QString englishName;
    QString nativeName;

    bool operator==(const RhymeLang&) const = default;
};

// The seven languages in menu order: en es it pt de tr el.
const QList<RhymeLang>& rhymeLangs();

// A word list that cannot be read, is not UTF-8 or cannot be indexed. Kept by the language's
// loading future, so every later search in that language fails the same way.
class RhymeListException : public QException
{
public:
    RhymeListException(QString asset, QString reason);

    QString asset() const { return m_asset; }
    QString reason() const { return m_reason; }
    const char* what() const noexcept override { return m_what.c_str(); }
    void raise() const override { throw *this; }
    RhymeListException* clone() const override { return new RhymeListException(*this); }

private:
    QString m_asset;
    QString m_reason;
    std::string m_what;
};

struct EnIndex;
struct LatinIndex;
struct ElIndex;

class RhymeEngine
{
public:
    // Reads an asset whole, by its name under the asset folder ("rhymes/es_words.txt"); throws
    // when it cannot. Called on a worker thread.
    using AssetReader = std::function<QByteArray(const QString& relativeName)>;

    // An engine reading its lists through read (tests and benchmarks root it at their own folder).
    explicit RhymeEngine(AssetReader read);
    RhymeEngine(const RhymeEngine&) = delete;
    RhymeEngine& operator=(const RhymeEngine&) = delete;

    // The process-wide engine, reading the application's assets.
    static RhymeEngine& instance();

    // Rhymes of word (trimmed and lower-cased here). A word with a Greek letter is searched in
    // Greek whatever lang says; a Latin-script word asked in "el" gives the empty result; a code
    // outside the seven searches English. Fails with RhymeListException when the list it needs
    // cannot be loaded. Call on the thread that owns the engine (the UI thread).
    QCoro::Task<RhymeResult> find(QString word, QString lang = QStringLiteral("en"));

private:
    QFuture<std::shared_ptr<const EnIndex>> enIndex();
    QFuture<std::shared_ptr<const ElIndex>> elIndex();
    QFuture<std::shared_ptr<const LatinIndex>> latinIndex(const QString& code);

    AssetReader m_read;
    std::optional<QFuture<std::shared_ptr<const EnIndex>>> m_en;
    std::optional<QFuture<std::shared_ptr<const ElIndex>>> m_el;
    std::map<QString, QFuture<std::shared_ptr<const LatinIndex>>> m_latin;
    // Last, so it is the first to go: it waits for the loads still running.
    QThreadPool m_workers;
};
