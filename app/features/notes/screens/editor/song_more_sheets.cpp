/*
 * Builds the sheets for versions, section order and writers, with the text helpers they and the
 * editor's actions share. No sheet writes the song directly: Versions reports a deletion through a
 * callback and a restore as its closing result, while the other two close with true and are then
 * asked for their order or writers. Versions and Writers redraw by throwing away their rows and
 * making them anew, because the row handlers hold a position in the list. Any change to the number
 * of entries must therefore be followed by a rebuild.
 */
#include "features/notes/screens/editor/song_more_sheets.h"

#include "features/notes/ui/status_colours.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Drops every closed [...] token: "[Am]Hello [G]world" becomes "Hello world". A bracket that is
// not closed stays in the text.
QString withoutBracketTokens(QString text)
{
    static const QRegularExpression token(QStringLiteral("\\[[^\\]]*\\]"));
    return text.remove(token);
}

TextLabel* sheetTitle(const QString& text, QWidget* parent)
{
    auto* title = new TextLabel(text, &TypeScale::titleLarge, &ColorScheme::onSurface, parent);
    title->setWeight(QFont::Bold);
    return title;
}

} // namespace

// Day/month, then hour:minute in local time, with only the minute padded: 5 March at 9:07 gives
// "5/3 · 9:07".
QString versionTimeLabel(const LocalDateTime& at)
{
    const LocalDateTime::Fields f = at.toLocal().fields();
    return QString::number(f.day) + u'/' + QString::number(f.month) + QStringLiteral(" \u00B7 ") + QString::number(f.hour)
        + u':' + QStringLiteral("%1").arg(f.minute, 2, 10, QLatin1Char('0'));
}

// Takes the first line that is not blank, without its bracket tokens. If that line holds nothing
// but tokens the result is empty, and the arrange row then shows no subtitle.
QString sectionSubtitle(const QString& body)
{
    for (const QString& line : body.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            return withoutBracketTokens(line).trimmed();
    }
    return {};
}

// Rebuilds the text with a blank line between sections. Verse 1 with body "a" and Chorus with body
// "b", in order {1, 0}, give "[Chorus]\nb\n\n[Verse 1]\na". The positions are not checked, so each
// must lie within sections.
QString arrangedLyrics(const QList<LyricSection>& sections, const QList<int>& order)
{
    QStringList parts;
    for (int index : order) {
        const LyricSection& s = sections[index];
        // A section without a label, such as text before the first header, goes back without a
        // header line.
        parts.append(s.label ? u'[' + *s.label + QStringLiteral("]\n") + s.body : s.body);
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Joins the parts that are not blank, with an empty line between them: title "Home", no concepts
// and lyrics "la la" give "Home\n\nla la". When all three are blank the result is empty, which
// shareIdea takes as nothing to share.
QString songShareText(const QString& title, const QString& concepts, const QString& lyrics)
{
    QStringList lines;
    if (!title.trimmed().isEmpty())
        lines.append(title.trimmed());
    for (const QString& part : {concepts, lyrics}) {
        if (part.trimmed().isEmpty())
            continue;
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(part.trimmed());
    }
    return lines.join(u'\n').trimmed();
}

// Adds up the whole numbers and passes over the rest, so a half-typed field does not spoil the
// sum: "50", " 25 " and "x" make 75. An entry such as "33.5" is not a whole number and adds
// nothing.
qint64 writersTotal(const QStringList& percents)
{
    qint64 total = 0;
    for (const QString& p : percents) {
        bool ok = false;
        const qint64 value = p.trimmed().toLongLong(&ok);
        if (ok)
            total += value;
    }
    return total;
}

// ---- versions

VersionsSheet::VersionsSheet(std::function<QList<NoteVersion>()> versions, std::function<void(int)> onDelete,
    QWidget* parent)
    : QWidget(parent), m_versions(std::move(versions)), m_onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("versionsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(8);
    column->addWidget(sheetTitle(QStringLiteral("Versions"), this));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(4);
    column->addLayout(m_rows);
    rebuild();
}

// Makes all rows again from a fresh list. After a deletion the later versions move up by one, so
// rows made earlier would hold the wrong positions.
void VersionsSheet::rebuild()
{
    // takeAt hands over the layout item but not its widget, so both are deleted here. The row's
    // labels and buttons are its children and go with it.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<NoteVersion> versions = m_versions();
    for (int i = 0; i < versions.size(); ++i) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("versionsSheet.row.%1").arg(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(12);
        line->addWidget(new IconLabel(QStringLiteral("history"), 22, &ColorScheme::onSurfaceVariant, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* label = new TextLabel(versions[i].label, &TypeScale::bodyLarge, &ColorScheme::onSurface, row);
        label->setObjectName(QStringLiteral("versionsSheet.label"));
        label->setMaximumLines(1);
        texts->addWidget(label);
        texts->addWidget(new TextLabel(versionTimeLabel(versions[i].savedAt), &TypeScale::bodySmall,
            &ColorScheme::onSurfaceVariant, row));
        line->addLayout(texts, 1);
        auto* remove = new IconButton(QStringLiteral("delete_outline"), QStringLiteral("Delete this version"), row);
        remove->setObjectName(QStringLiteral("versionsSheet.delete"));
        connect(remove, &QAbstractButton::clicked, this, [this, i]() {
            m_onDelete(i);
            // With no version left there is nothing to list, so the sheet closes with no position
            // to restore.
            if (m_versions().isEmpty()) {
                closeRouteOf(this);
                return;
            }
            // Queued, because rebuild deletes the very button whose click is still being handled.
            QMetaObject::invokeMethod(this, [this]() { rebuild(); }, Qt::QueuedConnection);
        });
        line->addWidget(remove);
        auto* restore = new Button(QStringLiteral("Restore"), ButtonKind::tonal, row);
        restore->setObjectName(QStringLiteral("versionsSheet.restore"));
        // The position is the sheet's result; showVersions does the restoring after the sheet has
        // closed.
        connect(restore, &QAbstractButton::clicked, this, [this, i]() { closeRouteOf(this, i); });
        line->addWidget(restore);
        m_rows->addWidget(row);
    }
}

// ---- arrange

ArrangeSheet::ArrangeSheet(QList<LyricSection> sections, QWidget* parent)
    : QWidget(parent), m_sections(std::move(sections))
{
    setObjectName(QStringLiteral("arrangeSheet"));
    // Starts as 0, 1, 2 and so on. m_sections keeps its original order throughout, and only this
    // list of positions changes.
    for (int i = 0; i < m_sections.size(); ++i)
        m_order.append(i);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(10);
    column->addWidget(sheetTitle(QStringLiteral("Arrange sections"), this));
    auto* hint = new TextLabel(QStringLiteral("Drag to restructure the song \u2014 the lyrics rebuild in the new order."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    m_list = new ReorderableList(Qt::Vertical);
    m_list->setObjectName(QStringLiteral("arrangeSheet.list"));
    // 56 for each section plus 8, kept between 112 and 380: two sections give 120, while seven
    // would give 400 and are held to 380.
    m_list->setFixedHeight(std::clamp(int(m_sections.size()) * 56 + 8, 112, 380));
    for (int i = 0; i < m_sections.size(); ++i) {
        const LyricSection& s = m_sections[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("arrangeSheet.row.%1").arg(i));
        row->setFixedHeight(52);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 0, 4, 0);
        line->setSpacing(12);
        auto* grip = new IconLabel(QStringLiteral("drag_handle"), 24, &ColorScheme::onSurfaceVariant, row);
        grip->setObjectName(QStringLiteral("arrangeSheet.handle.%1").arg(i));
        grip->setCursor(Qt::SizeVerCursor);
        line->addWidget(grip);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* label = new TextLabel(s.label ? *s.label : QStringLiteral("Intro (no header)"), &TypeScale::bodyLarge,
            &ColorScheme::onSurface, row);
        label->setObjectName(QStringLiteral("arrangeSheet.label"));
        label->setWeight(QFont::Bold);
        label->setMaximumLines(1);
        texts->addWidget(label);
        if (const QString sub = sectionSubtitle(s.body); !sub.isEmpty()) {
            auto* subtitle = new TextLabel(sub, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, row);
            subtitle->setMaximumLines(1);
            // The width of a long line is ignored, so it cannot push the row wider than the sheet.
            subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(subtitle);
        }
        line->addLayout(texts, 1);
        // The grip is passed along with the row as its drag handle.
        m_list->addRow(row, grip);
    }
    // Repeats the list's move on the positions: from 0 to 2 turns {0, 1, 2} into {1, 2, 0}.
    // Missing one move would make the applied order differ from the one on screen.
    connect(m_list, &ReorderableList::reordered, this, [this](int from, int to) { m_order.move(from, to); });
    column->addWidget(m_list);
    auto* apply = new Button(QStringLiteral("Apply new order"), ButtonKind::filled, this);
    apply->setIconName(QStringLiteral("check"));
    apply->setObjectName(QStringLiteral("arrangeSheet.apply"));
    apply->setSizePolicy(QSizePolicy::Expanding, apply->sizePolicy().verticalPolicy());
    // The result only says that the order was accepted; the caller reads the order itself from the
    // sheet.
    connect(apply, &QAbstractButton::clicked, this, [this]() { closeRouteOf(this, true); });
    column->addWidget(apply);
}

// ---- writers

WritersSheet::WritersSheet(const QList<WriterSplit>& writers, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("writersSheet"));
    // The shares are kept as typed text, not numbers, so that an empty or unfinished field can be
    // held as it is.
    for (const WriterSplit& w : writers)
        m_rows.append({w.name, QString::number(w.percent)});
    // A song without writers starts with one nameless row at 100. Saved untouched it still yields
    // no writers, because writers() leaves out blank names.
    if (m_rows.isEmpty())
        m_rows.append({QString(), QStringLiteral("100")});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(10);
    column->addWidget(sheetTitle(QStringLiteral("Writers & splits"), this));
    auto* hint = new TextLabel(QStringLiteral("Write the shares down the day they\u2019re agreed \u2014 future you (and the "
                                              "royalties) will thank you."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    m_list = new QVBoxLayout;
    m_list->setSpacing(8);
    column->addLayout(m_list);
    auto* foot = new QHBoxLayout;
    auto* add = new Button(QStringLiteral("Add writer"), ButtonKind::text, this);
    add->setObjectName(QStringLiteral("writersSheet.add"));
    connect(add, &QAbstractButton::clicked, this, [this]() { addRow({}, {}); });
    foot->addWidget(add);
    foot->addStretch(1);
    m_total = new TextLabel({}, &TypeScale::titleSmall, &ColorScheme::onSurface, this);
    m_total->setObjectName(QStringLiteral("writersSheet.total"));
    m_total->setWeight(QFont::Bold);
    foot->addWidget(m_total);
    column->addLayout(foot);
    auto* save = new Button(QStringLiteral("Save"), ButtonKind::filled, this);
    save->setObjectName(QStringLiteral("writersSheet.save"));
    save->setSizePolicy(QSizePolicy::Expanding, save->sizePolicy().verticalPolicy());
    connect(save, &QAbstractButton::clicked, this, [this]() { closeRouteOf(this, true); });
    column->addWidget(save);
    // The total's colour is worked out in refreshTotal, unlike the other labels' theme roles, so
    // it has to be set again when the theme changes. This comes after m_total is made, as the
    // callback uses it.
    followTheme(this, [this]() { refreshTotal(); });
    rebuild();
}

void WritersSheet::addRow(const QString& name, const QString& percent)
{
    m_rows.append({name, percent});
    rebuild();
}

// Runs queued after the click, when the rows may already have changed, so the position is checked
// again. The last row stays.
void WritersSheet::removeRow(int index)
{
    if (m_rows.size() <= 1 || index < 0 || index >= m_rows.size())
        return;
    m_rows.removeAt(index);
    rebuild();
}

// Makes the fields again from m_rows. The handlers below copy each edit there as it is typed, so
// nothing entered is lost when a row is added or removed.
void WritersSheet::rebuild()
{
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("writersSheet.row.%1").arg(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* name = new TextField(QStringLiteral("writersSheet.name"), row);
        name->setLabel(QStringLiteral("Name"));
        name->setText(m_rows[i].first);
        // textEdited comes only from the user's typing, so the setText calls here do not set it
        // off again. "mary ann" becomes "Mary Ann"; letters inside a word are left alone, so
        // "McCoy" stays as typed.
        connect(name->edit(), &QLineEdit::textEdited, this, [this, i, edit = name->edit()](const QString& text) {
            // Each word capitalised as it is typed.
            QString words = text;
            for (qsizetype k = 0; k < words.size(); ++k) {
                if (words[k].isLetter() && (k == 0 || words[k - 1].isSpace()))
                    words[k] = words[k].toUpper();
            }
            m_rows[i].first = words;
            if (words != text) {
                // setText moves the caret to the end, which would disturb typing in the middle of
                // a name. Capitalising replaces one character with one, so the old position still
                // fits.
                const int caret = edit->cursorPosition();
                edit->setText(words);
                edit->setCursorPosition(caret);
            }
        });
        line->addWidget(name, 1);
        auto* percent = new TextField(QStringLiteral("writersSheet.percent"), row);
        percent->setLabel(QStringLiteral("%"));
        percent->setFixedWidth(76);
        // Only a hint to on-screen keyboards. Other characters can still arrive, which is why the
        // text is parsed with a check wherever it is used.
        percent->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
        percent->setText(m_rows[i].second);
        connect(percent->edit(), &QLineEdit::textEdited, this, [this, i](const QString& text) {
            m_rows[i].second = text;
            refreshTotal();
        });
        line->addWidget(percent);
        auto* remove = new IconButton(QStringLiteral("remove_circle_outline"), QStringLiteral("Remove"), row);
        remove->setObjectName(QStringLiteral("writersSheet.remove"));
        remove->setEnabled(m_rows.size() > 1);
        connect(remove, &QAbstractButton::clicked, this, [this, i]() {
            // Queued, since removeRow rebuilds the list and so deletes this button during its own
            // click.
            QMetaObject::invokeMethod(this, [this, i]() { removeRow(i); }, Qt::QueuedConnection);
        });
        line->addWidget(remove);
        m_list->addWidget(row);
    }
    refreshTotal();
}

// Works from m_rows rather than the fields, so a handler must store its text before calling this.
void WritersSheet::refreshTotal()
{
    QStringList percents;
    for (const auto& row : m_rows)
        percents.append(row.second);
    const qint64 total = writersTotal(percents);
    m_total->setText(QStringLiteral("Total: ") + QString::number(total) + u'%');
    // Green at exactly 100 and the error colour on either side, so 99 and 101 look alike. The
    // total does not affect the Save button.
    m_total->setColour(total == 100 ? statusGreen() : uiColours().error);
}

// Turns the rows into writers, leaving out those without a name. A share that is not a whole
// number becomes 0 but its writer is kept: " Ann " with "x" gives Ann at 0.
QList<WriterSplit> WritersSheet::writers() const
{
    QList<WriterSplit> out;
    for (const auto& [name, percent] : m_rows) {
        if (name.trimmed().isEmpty())
            continue;
        bool ok = false;
        const qint64 value = percent.trimmed().toLongLong(&ok);
        out.append(WriterSplit{.name = name.trimmed(), .percent = ok ? value : 0});
    }
    return out;
}
