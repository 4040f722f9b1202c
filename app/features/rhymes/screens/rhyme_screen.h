#pragma once

#include "features/rhymes/rhyme_dictionary.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class Preferences;
class QLineEdit;
class QStackedWidget;
class RhymeResultsView;
class TextField;
class TextLabel;
class ToolLookup;
struct SyllableGroup;

// How the screen asks for rhymes: the engine's find in the app.
using RhymeFinderLookup = std::function<QCoro::Task<RhymeResult>(QString word, QString lang)>;

// The rhyme finder: rhymes of the typed word in the chosen language, grouped by syllables, as the
// user types; only the newest search may change the screen. A tap copies the word, or in pick
// mode closes the page with it. The language is kept under "rhymes.lang".
// Parts: "rhymes.lang" (the menu button), "rhymes.field", "rhymes.intro", "rhymes.noResult",
// "rhymes.results" and its chips.
class RhymeScreen final : public QWidget
{
    Q_OBJECT
public:
    RhymeScreen(const ToolLookup& tools, Preferences& preferences, RhymeFinderLookup lookup, bool pick,
        QWidget* parent = nullptr);

    QString lang() const { return m_lang; }
    QLineEdit* field() const;
    RhymeResultsView* results() const { return m_results; }
    // The body shown: "intro", "noResult" or "results".
    QString body() const;
    // The label of the language menu button.
    QString langLabel() const;

    void setLang(const QString& code);
    // Syllables of a word as the groups count them, 1 … 9.
    static int syllables(const QString& word, const QString& lang);
    static QList<SyllableGroup> bySyllables(const QStringList& words, const QString& lang);

signals:
    // After a search's answer changed the screen (tests and the benchmark wait on it).
    void resultShown(const QString& query);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> search(QString text);
    QCoro::Task<> chooseLang();
    void onWord(const QString& word);
    void showIntro();
    void apply(const QString& text, const RhymeResult& result);
    QString nativeName() const;

    Preferences& m_preferences;
    RhymeFinderLookup m_lookup;
    bool m_pick;
    QString m_lang = QStringLiteral("en");
    quint64 m_requests = 0;
    TextField* m_field;
    QWidget* m_langButton;
    QStackedWidget* m_bodies;
    TextLabel* m_intro;
    TextLabel* m_noResult;
    RhymeResultsView* m_results;
};
