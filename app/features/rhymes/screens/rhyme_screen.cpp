/*
 * Runs the rhyme tool's screen: a search field, a language button and a stack of three pages for
 * the intro, the empty result and the results. Each edit of the field starts an asynchronous
 * lookup, and apply picks the page once the answer arrives. A request counter drops answers that a
 * later search has overtaken, and a guarded pointer covers the screen closing during a wait.
 * Changing the language stores the choice and repeats the search for the text in the field. A
 * tapped word either closes the screen with that word as its result or goes to the clipboard,
 * depending on the pick flag.
 */
#include "features/rhymes/screens/rhyme_screen.h"

#include "core/async.h"
#include "core/preferences.h"
#include "features/rhymes/rhyme_engine.h"
#include "features/rhymes/screens/rhyme_results_view.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/theme/theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Read in the constructor and written by setLang.
const QString kLangKey = QStringLiteral("rhymes.lang");

// The nullptr for an unlisted code is also the validity test for stored and requested languages.
const RhymeLang* langOf(const QString& code)
{
    for (const RhymeLang& lang : rhymeLangs())
        if (lang.code == code)
            return &lang;
    return nullptr;
}

// The header's language button: a language icon, the native name cut to a quarter of the window
// (72 … 140 px) and a drop-down arrow, in white.
class LangButton final : public QAbstractButton
{
public:
    LangButton()
    {
        setObjectName(QStringLiteral("rhymes.lang"));
        setToolTip(QStringLiteral("Rhyme language"));
        setCursor(Qt::PointingHandCursor);
    }
    // Has to agree with the positions in paintEvent. For a name 50 px wide the hint is 114: the
    // name spans 32 to 82 and the arrow 84 to 106, which leaves 8 px at the right, as at the left.
    QSize sizeHint() const override { return {20 + 6 + nameWidth() + 22 + 16, 40}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(Qt::white, 0.12));
            p.drawRoundedRect(QRectF(rect()), 20, 20);
        }
        paintIcon(p, QRectF(8, 10, 20, 20), QStringLiteral("translate"), 20, Qt::white);
        QFont font = uiTheme().text.labelLarge.font();
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        const QRectF name(32, 0, nameWidth(), height());
        p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(font).elidedText(text(), Qt::ElideRight, name.width()));
        paintIcon(p, QRectF(name.right() + 2, 9, 22, 22), QStringLiteral("arrow_drop_down"), 22, Qt::white);
    }

private:
    // Used by both sizeHint and paintEvent, and measured in the same bold font that is painted. A
    // window 400 px wide allows 100 px, one of 800 px is held to 140 and one of 240 px still gets
    // 72; a shorter name takes just its own width.
    int nameWidth() const
    {
        const int quarter = window() ? window()->width() / 4 : 140;
        QFont font = uiTheme().text.labelLarge.font();
        font.setBold(true);
        const int wanted = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text())));
        return std::min(wanted, std::clamp(quarter, 72, 140));
    }
};

} // namespace

RhymeScreen::RhymeScreen(const ToolLookup& tools, Preferences& preferences, RhymeFinderLookup lookup, bool pick,
    QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_lookup(std::move(lookup))
    , m_pick(pick)
{
    setObjectName(QStringLiteral("rhymeScreen"));
    // A stored code that is no longer listed is ignored, which leaves m_lang at its initial value.
    if (const auto stored = preferences.getString(kLangKey); stored && langOf(*stored))
        m_lang = *stored;

    auto* langButton = new LangButton;
    m_langButton = langButton;
    connect(langButton, &QAbstractButton::clicked, this, [this] { fireAndForget(chooseLang()); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 32);
    column->setSpacing(16);
    m_field = new TextField(QStringLiteral("rhymes.search"));
    m_field->setHint(QStringLiteral("Type a word to rhyme…"));
    m_field->setIconName(QStringLiteral("search"));
    m_field->edit()->setObjectName(QStringLiteral("rhymes.field"));
    m_field->edit()->setClearButtonEnabled(true);
    // Also fires when the clear button empties the field, which brings the intro back through
    // apply.
    connect(m_field->edit(), &QLineEdit::textChanged, this, [this](const QString& text) { fireAndForget(search(text)); });
    column->addWidget(m_field);

    m_bodies = new QStackedWidget;
    m_intro = new TextLabel(QString(), &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant);
    m_intro->setObjectName(QStringLiteral("rhymes.intro"));
    m_intro->setWordWrap(true);
    m_intro->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_noResult = new TextLabel(QString(), &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant);
    m_noResult->setObjectName(QStringLiteral("rhymes.noResult"));
    m_noResult->setWordWrap(true);
    m_noResult->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_results = new RhymeResultsView;
    connect(m_results, &RhymeResultsView::wordTapped, this, &RhymeScreen::onWord);
    m_bodies->addWidget(m_intro);
    m_bodies->addWidget(m_noResult);
    m_bodies->addWidget(m_results);
    column->addWidget(m_bodies);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("rhymes.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width, which is the width the chips wrap to; the page
    // then scrolls vertically only.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);

    ToolHeaderParts parts;
    parts.actions = {langButton};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ToolScaffold(tools, QStringLiteral("rhymes"), scroll, parts, nullptr, this));
    // Fills the language button and the intro label, so both must exist by now.
    showIntro();
    // Focus given to the screen goes on to the input line.
    setFocusProxy(m_field->edit());
    m_field->edit()->setFocus();
}

QLineEdit* RhymeScreen::field() const { return m_field->edit(); }

void RhymeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The menu and the Greek list show letters the UI font lacks; the faces they fall back to are
    // found now, off the UI thread, rather than at the first Greek keystroke. The fonts are taken
    // as shown (the theme sets them at polish), since the faces found are kept per family.
    static bool facesPrepared = false;
    // The flag is shared by all instances, so the work is done once per run, at the first show.
    if (facesPrepared)
        return;
    facesPrepared = true;
    QString names;
    for (const RhymeLang& lang : rhymeLangs())
        names += lang.nativeName + u' ';
    prepareFallbackFaces({field()->font(), uiTheme().text.labelLarge.font().resolve(font())}, names);
}

QString RhymeScreen::body() const
{
    const QWidget* shown = m_bodies->currentWidget();
    return shown == m_intro ? QStringLiteral("intro") : shown == m_noResult ? QStringLiteral("noResult")
                                                                              : QStringLiteral("results");
}

QString RhymeScreen::langLabel() const { return static_cast<QAbstractButton*>(m_langButton)->text(); }

// Falls back to the first listed language when m_lang is not in the list.
QString RhymeScreen::nativeName() const
{
    const RhymeLang* lang = langOf(m_lang);
    return lang ? lang->nativeName : rhymeLangs().first().nativeName;
}

// Refreshes the texts that name the language but does not switch pages, so results stay visible
// during a language change until the new search answers.
void RhymeScreen::showIntro()
{
    static_cast<QAbstractButton*>(m_langButton)->setText(nativeName());
    // The button's width depends on its text, so the header has to ask for the size again.
    m_langButton->updateGeometry();
    m_intro->setText(m_pick ? QStringLiteral("Rhyming in ") + nativeName()
                                  + QStringLiteral(", offline. Switch languages up top. Tap any result to drop it into your lyrics.")
                            : QStringLiteral("Rhyming in ") + nativeName()
                                  + QStringLiteral(", offline — switch languages up top. Tap any result to copy it."));
}

// The text is taken by value because the coroutine outlives the caller's string once it suspends.
QCoro::Task<> RhymeScreen::search(QString text)
{
    // Each call takes the next number. If "li" is request 1 and "lig" is request 2, an answer to 1
    // that comes in late finds m_requests at 2 and is dropped.
    const quint64 request = ++m_requests;
    const QString lang = m_lang;
    QPointer<QWidget> self = this;
    RhymeResult result;
    try {
        result = co_await m_lookup(text, lang);
    } catch (const std::exception&) {
        // An unreadable word list leaves the screen as it was; other languages go on working.
        co_return;
    }
    // The order matters: the screen may have been destroyed during the wait, so it is checked
    // before the member m_requests is read.
    if (!isStillShown(self) || request != m_requests)
        co_return;
    apply(text, result);
}

// Chooses the page: blank text shows the intro whatever the result holds, and the no-result page
// needs both lists to be empty.
void RhymeScreen::apply(const QString& text, const RhymeResult& result)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        m_bodies->setCurrentWidget(m_intro);
    } else if (result.perfect().isEmpty() && result.near().isEmpty()) {
        // A very long word would not wrap; the query is cut instead.
        constexpr qsizetype kShownQuery = 40;
        // A query of 40 characters is shown whole; one of 45 becomes its first 39 and an ellipsis,
        // again 40.
        const QString shown = trimmed.size() > kShownQuery ? trimmed.left(kShownQuery - 1) + QChar(0x2026) : trimmed;
        m_noResult->setText(QStringLiteral("No rhymes found for \u201C") + shown
            + QStringLiteral("\u201D. Try the last syllable on its own (e.g. \u201Clight\u201D instead of "
                             "\u201Cmoonlight\u201D)."));
        m_bodies->setCurrentWidget(m_noResult);
    } else {
        m_results->setResult(bySyllables(result.perfect(), m_lang), bySyllables(result.near(), m_lang));
        m_bodies->setCurrentWidget(m_results);
    }
    // Sent after the page is in place, with the text as typed, untrimmed. Overtaken and failed
    // searches do not get here.
    emit resultShown(text);
}

void RhymeScreen::setLang(const QString& code)
{
    if (code == m_lang || !langOf(code))
        return;
    // Set before the calls below, since showIntro and search both read it.
    m_lang = code;
    showIntro();
    fireAndForget(m_preferences.setString(kLangKey, code));
    // Besides fetching the new rhymes, this raises the request number, so an answer still under
    // way for the previous language is not shown.
    if (!m_field->text().trimmed().isEmpty())
        fireAndForget(search(m_field->text()));
}

QCoro::Task<> RhymeScreen::chooseLang()
{
    QList<PopupMenuItem> items;
    for (const RhymeLang& lang : rhymeLangs()) {
        PopupMenuItem item;
        item.value = lang.code;
        item.label = lang.nativeName + QStringLiteral("  ·  ") + lang.englishName;
        item.checked = lang.code == m_lang;
        items << item;
    }
    QPointer<QWidget> self = this;
    // The wait lasts as long as the menu is open, and the screen may go away meanwhile. No choice
    // leaves the language as it is.
    const std::optional<QString> chosen = co_await showPopupMenu(m_langButton, items);
    if (chosen && isStillShown(self))
        setLang(*chosen);
}

void RhymeScreen::onWord(const QString& word)
{
    if (m_pick) {
        // In pick mode the word is handed back as the route's result and the clipboard is left
        // alone.
        closeRouteOf(this, word);
        return;
    }
    QGuiApplication::clipboard()->setText(word);
    // The copy is already made, so a missing host costs only the message.
    if (SnackBarHost* bars = SnackBarHost::of(this)) {
        bars->hideCurrent();
        bars->show(QStringLiteral("Copied \u201C") + word + QStringLiteral("\u201D"), std::nullopt, 2000);
    }
}

// Estimates syllables by counting vowels, for grouping and not for exact hyphenation. The script
// is decided by the letters of the word itself; lang matters only for the silent e of English. The
// patterns are static because this runs for every word of a result.
int RhymeScreen::syllables(const QString& word, const QString& lang)
{
    static const QRegularExpression greekLetter(QStringLiteral("[α-ωάέήίόύώϊϋΐΰς]"));
    static const QRegularExpression notGreek(QStringLiteral("[^α-ωάέήίόύώϊϋΐΰ]"));
    static const QRegularExpression diphthong(QStringLiteral("ου|αι|ει|οι|υι|αυ|ευ"));
    static const QRegularExpression greekVowel(QStringLiteral("[αεηιουωάέήίόύώϊϋΐΰ]"));
    static const QRegularExpression latinVowels(QStringLiteral("[aeiouyáàâãäéèêëíìîïóòôõöúùûüı]+"));
    const QString lower = word.toLower();
    int count = 0;
    if (lower.contains(greekLetter)) {
        QString letters = lower;
        letters.remove(notGreek);
        // Each listed pair becomes a single vowel before the count, so "και" turns into "κα" and
        // gives 1. Neighbouring vowels outside the list count separately: "νέα" gives 2.
        letters.replace(diphthong, QStringLiteral("α"));
        count = int(letters.count(greekVowel));
    } else {
        // A run of vowels counts once, so "moonlight" gives 2, for "oo" and "i".
        auto it = latinVowels.globalMatch(lower);
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        // "make" has two runs but drops to 1, while "table" keeps 2 because of its "le" ending.
        // The test for more than one run keeps the only vowel of "the".
        if (lang == QLatin1String("en") && count > 1 && lower.endsWith(QLatin1Char('e'))
            && !lower.endsWith(QLatin1String("le")))
            --count;
    }
    // A word without vowels such as "hmm" still lands in group 1, and words of nine or more share
    // group 9.
    return std::clamp(count, 1, 9);
}

// QMap iterates by ascending key, so the groups come out from fewest syllables to most, while
// words keep their incoming order within a group. "light", "moonlight", "night" becomes 1:
// "light", "night" and 2: "moonlight". Counts without words produce no group.
QList<SyllableGroup> RhymeScreen::bySyllables(const QStringList& words, const QString& lang)
{
    QMap<int, QStringList> groups;
    for (const QString& word : words)
        groups[syllables(word, lang)] << word;
    QList<SyllableGroup> out;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        out << SyllableGroup{it.key(), it.value()};
    return out;
}
