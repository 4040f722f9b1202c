/*
 * Builds the bottom sheets that ask for a song's details. The chip and album sheets follow one
 * path: a button closes the sheet's route with a value, the waiting coroutine receives it as a
 * QVariant, and it is translated into the typed answer. An invalid QVariant stands for closing
 * without a choice, which is kept apart from an empty string. The tags sheet differs in that it
 * reports each edit through callbacks while it is open and ignores the closing value.
 */
#include "features/notes/screens/editor/song_detail_sheets.h"

#include "kit/furniture/icon_button.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Travels the same way as a chip's text, so it must never equal an option. The leading control
// character keeps it apart from entries such as "Am" or "7/8".
const QString kExtra = QStringLiteral("\u0001extra");

QStringList roots()
{
    return {QStringLiteral("C"), QStringLiteral("Db"), QStringLiteral("D"), QStringLiteral("Eb"), QStringLiteral("E"),
        QStringLiteral("F"), QStringLiteral("F#"), QStringLiteral("G"), QStringLiteral("Ab"), QStringLiteral("A"),
        QStringLiteral("Bb"), QStringLiteral("B")};
}

// Hands back two things, the content widget as the result and its layout through the reference.
// The widget has no parent yet; the caller passes it on to showBottomSheet.
QWidget* sheetColumn(QVBoxLayout*& column, const QString& name)
{
    auto* content = new QWidget;
    content->setObjectName(name);
    column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    return content;
}

// The tag editor: a tag icon, one chip per tag with a remove control, and the add field.
class TagsEditor : public QWidget
{
public:
    // Creates the field and the add button once, then lets rebuild() place them. The tag list
    // itself is not stored here: it is asked for through the tags callback at each rebuild.
    TagsEditor(std::function<QStringList()> tags, std::function<void(QString)> onAdd,
        std::function<void(QString)> onRemove, QWidget* parent)
        : QWidget(parent), m_tags(std::move(tags)), m_onAdd(std::move(onAdd)), m_onRemove(std::move(onRemove))
    {
        setObjectName(QStringLiteral("songEditor.tagsEditor"));
        m_layout = new WrapLayout(8, this);
        m_field = new TextField(QStringLiteral("songEditor.tagInput"));
        m_field->setHint(QStringLiteral("Add tag\u2026"));
        // Room for a tag of a few words while it is typed.
        m_field->setMinimumWidth(kTagFieldMinWidth);
        connect(m_field->edit(), &QLineEdit::returnPressed, this, [this]() { submit(); });
        m_add = new IconButton(QStringLiteral("add"), QStringLiteral("Add tag"));
        m_add->setObjectName(QStringLiteral("songEditor.tagsEditor.add"));
        connect(m_add, &QAbstractButton::clicked, this, [this]() { submit(); });
        rebuild();
    }

    void rebuild()
    {
        // takeAt hands over the layout item, which has to be deleted here. The icon and chips are
        // deleted with it, but the field and the add button are kept, since they are reused and
        // their connections were made only once.
        while (auto* item = m_layout->takeAt(0)) {
            if (item->widget() != m_field && item->widget() != m_add)
                delete item->widget();
            delete item;
        }
        m_layout->addWidget(new IconLabel(QStringLiteral("sell"), 18, &ColorScheme::onSurfaceVariant, this));
        // Reading the list afresh shows what the callbacks really did, so a duplicate that was
        // refused does not appear as a chip.
        for (const QString& tag : m_tags()) {
            auto* chip = new Chip(tag + QStringLiteral("  \u2715"), this);
            chip->setObjectName(QStringLiteral("songEditor.tag.") + tag);
            chip->setToolTip(QStringLiteral("Remove ") + tag);
            connect(chip, &QAbstractButton::clicked, this, [this, tag]() {
                m_onRemove(tag);
                // rebuild() deletes the very chip whose clicked signal is still being delivered,
                // so it is queued until control is back in the event loop. With this as the
                // context, the call is dropped if the editor is destroyed first.
                QMetaObject::invokeMethod(this, [this]() { rebuild(); }, Qt::QueuedConnection);
            });
            m_layout->addWidget(chip);
        }
        m_layout->addWidget(m_field);
        m_layout->addWidget(m_add);
        // Both widgets were made without a parent. Qt hides a widget when its parent changes,
        // which is why show() follows.
        m_field->setParent(this);
        m_add->setParent(this);
        m_field->show();
        m_add->show();
        updateGeometry();
    }

private:
    // Shared by Enter and the add button. It can rebuild directly, unlike a chip's click, because
    // neither sender is deleted by rebuild(). The field is emptied even when the tag was refused,
    // and it gets the focus back so that several tags can be typed in a row.
    void submit()
    {
        m_onAdd(m_field->text());
        m_field->edit()->clear();
        rebuild();
        m_field->setFocus();
    }

    std::function<QStringList()> m_tags;
    std::function<void(QString)> m_onAdd;
    std::function<void(QString)> m_onRemove;
    WrapLayout* m_layout;
    TextField* m_field;
    IconButton* m_add;
};

} // namespace

const QList<DetailRow>& keyRows()
{
    // Built on the first call and shared afterwards. Each of the 12 roots gives one major and one
    // minor option, so the rows read "C|Db|...|B" and "Cm|Dbm|...|Bm".
    static const QList<DetailRow> rows = [] {
        const QStringList r = roots();
        QStringList minor;
        for (const QString& root : r)
            minor.append(root + u'm');
        return QList<DetailRow>{{QStringLiteral("MAJOR"), r.join(u'|')}, {QStringLiteral("MINOR"), minor.join(u'|')}};
    }();
    return rows;
}

const QList<DetailRow>& capoRows()
{
    // There is no option for fret 0, since going without a capo is chosen with "Clear". The empty
    // heading makes the sheet leave out the heading label.
    static const QList<DetailRow> rows{{QString(), QStringLiteral("1|2|3|4|5|6|7|8|9|10|11")}};
    return rows;
}

const QList<DetailRow>& timeSignatureRows()
{
    static const QList<DetailRow> rows{{QString(), QStringLiteral("4/4|3/4|6/8|2/4|12/8|5/4|7/8")}};
    return rows;
}

// The title and rows are taken by value, so the coroutine keeps its own copies while it waits for
// the sheet.
QCoro::Task<DetailSheetAnswer> showDetailSheet(QWidget* context, QString title, QList<DetailRow> rows, QString extraLabel)
{
    QVBoxLayout* column = nullptr;
    QWidget* content = sheetColumn(column, QStringLiteral("detailSheet"));
    auto* heading = new TextLabel(title, &TypeScale::titleLarge, &ColorScheme::onSurface);
    heading->setObjectName(QStringLiteral("detailSheet.title"));
    heading->setWeight(QFont::Bold);
    column->addWidget(heading);
    for (const DetailRow& row : rows) {
        if (!row.heading.isEmpty()) {
            auto* h = new TextLabel(row.heading, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
            h->setWeight(QFont::Bold);
            h->setLetterSpacing(1.2);
            column->addWidget(h);
        }
        auto* chips = new QWidget;
        auto* wrap = new WrapLayout(8, chips);
        // Splitting on "|" leaves the slash free for the options: "4/4|3/4" gives the chips "4/4"
        // and "3/4".
        for (const QString& option : row.options.split(u'|')) {
            auto* chip = new Chip(option, chips);
            chip->setObjectName(QStringLiteral("detailSheet.option.") + option);
            QObject::connect(chip, &QAbstractButton::clicked, chip, [chip, option]() { closeRouteOf(chip, option); });
            wrap->addWidget(chip);
        }
        column->addWidget(chips);
    }
    auto* last = new QHBoxLayout;
    auto* clear = new Button(QStringLiteral("Clear"), ButtonKind::text);
    clear->setObjectName(QStringLiteral("detailSheet.clear"));
    // A QVariant holding an empty QString is still valid, which is what tells "Clear" apart from a
    // dismissed sheet.
    QObject::connect(clear, &QAbstractButton::clicked, clear, [clear]() { closeRouteOf(clear, QString()); });
    last->addWidget(clear);
    last->addStretch(1);
    if (!extraLabel.isEmpty()) {
        auto* extra = new Button(extraLabel, ButtonKind::text);
        extra->setIconName(QStringLiteral("calculate"));
        extra->setObjectName(QStringLiteral("detailSheet.extra"));
        QObject::connect(extra, &QAbstractButton::clicked, extra, [extra]() { closeRouteOf(extra, kExtra); });
        last->addWidget(extra);
    }
    column->addLayout(last);
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.name = QStringLiteral("detailSheet");
    QCoro::Task<QVariant> shown = showBottomSheet(context, content, options);
    const QVariant answer = co_await std::move(shown);
    if (!answer.isValid())
        co_return DetailSheetAnswer{};
    // Has to come before the general case, or the marker would be returned as a chosen text. So
    // "Am" gives the value "Am", "Clear" gives "", and the extra button gives no value with
    // extraChosen set.
    if (answer.toString() == kExtra)
        co_return DetailSheetAnswer{.value = std::nullopt, .extraChosen = true};
    co_return DetailSheetAnswer{.value = answer.toString(), .extraChosen = false};
}

QCoro::Task<std::optional<QString>> showAlbumSheet(QWidget* context, RecordList<Folder> albums,
    std::optional<QString> current)
{
    QVBoxLayout* column = nullptr;
    QWidget* content = sheetColumn(column, QStringLiteral("albumSheet"));
    column->setSpacing(2);
    // Captures by reference, which works because it is called only before the first wait. The
    // click handler inside runs later and therefore copies the row and its value.
    auto addRow = [&](const QString& icon, const QString& label, const QString& value, bool checked) {
        auto* row = new Button(label, ButtonKind::text);
        row->setIconName(icon);
        row->setObjectName(QStringLiteral("albumSheet.row.") + (value.isEmpty() ? QStringLiteral("singles") : value));
        row->setProperty("checked", checked);
        if (checked)
            row->setLabel(label + QStringLiteral("  \u2713"));
        QObject::connect(row, &QAbstractButton::clicked, row, [row, value]() { closeRouteOf(row, value); });
        column->addWidget(row, 0, Qt::AlignLeft);
    };
    // The empty value stands for no album and is ticked when the song has no folder.
    addRow(QStringLiteral("folder_off"), QStringLiteral("Singles (no album)"), QString(), !current.has_value());
    for (const auto& album : albums)
        addRow(QStringLiteral("album"), album->name, album->id, current && *current == album->id);
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.name = QStringLiteral("albumSheet");
    QCoro::Task<QVariant> shown = showBottomSheet(context, content, options);
    const QVariant answer = co_await std::move(shown);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<> showTagsSheet(QWidget* context, std::function<QStringList()> tags, std::function<void(QString)> onAdd,
    std::function<void(QString)> onRemove)
{
    QVBoxLayout* column = nullptr;
    QWidget* content = sheetColumn(column, QStringLiteral("tagsSheet"));
    auto* heading = new TextLabel(QStringLiteral("Tags"), &TypeScale::headlineSmall, &ColorScheme::onSurface);
    heading->setWeight(QFont::Bold);
    column->addWidget(heading);
    // The content widget is the editor's parent, so the editor and the callbacks moved into it are
    // destroyed together with the content.
    column->addWidget(new TagsEditor(std::move(tags), std::move(onAdd), std::move(onRemove), content));
    auto* done = new Button(QStringLiteral("Done"), ButtonKind::filled);
    done->setObjectName(QStringLiteral("tagsSheet.done"));
    QObject::connect(done, &QAbstractButton::clicked, done, [done]() { closeRouteOf(done, true); });
    column->addWidget(done, 0, Qt::AlignRight);
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    options.name = QStringLiteral("tagsSheet");
    QCoro::Task<QVariant> shown = showBottomSheet(context, content, options);
    // The closing value is dropped because the edits were already reported one by one; "Done" and
    // dismissing the sheet end the same way.
    co_await std::move(shown);
}
