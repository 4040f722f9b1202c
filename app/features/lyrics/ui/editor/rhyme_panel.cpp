/*
 * Shows a search field, a row of target words to choose from and the rhymes of the word in the
 * field. A change of the field's text, typed or set by tapping a target chip, re-marks the chips
 * and starts an asynchronous lookup, whose answer replaces the result box and sets the panel's
 * height anew. New targets from outside touch the chips alone and leave the field and the shown
 * rhymes as they are. Chips and panel keep cached backdrops, so whatever changes their look, apart
 * from size, has to be in the key.
 */
#include "features/lyrics/ui/editor/rhyme_panel.h"

#include "core/async.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

namespace {

// A small rounded word: a target (selected: primary fill) or a rhyme (12 % primary tint).
class WordChip final : public QWidget
{
public:
    enum class Kind { target, rhyme };

    WordChip(const QString& label, Kind kind, bool selected, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_label(label), m_kind(kind), m_selected(selected), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Both caches depend on the font, which the theme may change, so the layout is asked to
        // measure again once they are dropped.
        followTheme(this, [this] {
            m_font.reset();
            m_hint = QSize();
            updateGeometry();
        });
    }

    void setLabel(const QString& label, bool selected)
    {
        if (label != m_label) {
            // Read while m_label still holds the old word: sizeHint() measures whatever the label
            // is once m_hint is cleared.
            const QSize before = sizeHint();
            m_label = label;
            m_hint = QSize();
            setAccessibleName(label);
            // A label as wide as the last keeps the row as it is laid out.
            if (sizeHint() != before)
                updateGeometry();
        } else if (selected == m_selected) {
            return;
        }
        m_selected = selected;
        update();
    }

    // Measured once per label: the wrapping row asks on every layout, and the caret's line
    // relabels a chip on every keystroke.
    QSize sizeHint() const override
    {
        if (!m_hint.isValid()) {
            const QFontMetrics metrics(font());
            // Ten pixels of room on either side and five above and below: a word 34 wide in a font
            // 15 high gives 54 by 25.
            m_hint = QSize(metrics.horizontalAdvance(m_label) + 20, metrics.height() + 10);
        }
        return m_hint;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = uiColours();
        QPainter painter(this);
        QColor fill = withOpacity(c.primary, 0.12), ink = c.onSurface, border = Qt::transparent;
        if (m_kind == Kind::target) {
            fill = m_selected ? c.primary : c.surfaceContainerHighest;
            ink = m_selected ? c.onPrimary : c.onSurfaceVariant;
            border = m_selected ? Qt::transparent : c.outlineVariant;
        }
        // The label goes into the copy too: the chips beside a typed line paint on every key.
        const QByteArray key = paintKey({double(fill.rgba()), double(border.rgba()), double(ink.rgba())})
                               + m_label.toUtf8() + '\0' + font().key().toUtf8();
        // Selection needs no entry of its own in the key, as it shows only through the three
        // colours. The zero byte keeps the end of the label from running into the font's key.
        m_backdrop.draw(painter, *this, key, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(border == Qt::transparent ? QPen(Qt::NoPen) : QPen(border, 1));
            p.setBrush(fill);
            // A one-pixel line is centred on its path, so half a pixel inwards keeps the whole
            // outline inside the widget.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            p.setPen(ink);
            p.setFont(font());
            p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label);
        });
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    // Made once per theme: the chips under the typed line paint on every keystroke.
    QFont font() const
    {
        if (!m_font) {
            TextStyle style;
            style.size = m_kind == Kind::target ? 12 : 12.5;
            style.weight = 600;
            m_font = style.font();
        }
        return *m_font;
    }

    QString m_label;
    Kind m_kind;
    bool m_selected;
    std::function<void()> m_onTap;
    // An invalid size or an empty font means not worked out yet; both are filled from const
    // methods, hence mutable.
    mutable QSize m_hint;
    mutable std::optional<QFont> m_font;
    PaintedOnce m_backdrop;
};

} // namespace

RhymePanel::RhymePanel(QStringList targets, RhymeLookup lookup, std::function<void(const QString&)> onPick,
                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_targets(std::move(targets)), m_lookup(std::move(lookup)), m_onPick(std::move(onPick)),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("rhymePanel"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 8, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    top->addWidget(new IconLabel(QStringLiteral("search"), 18, &ColorScheme::onSurfaceVariant, this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("rhymePanel.field"));
    m_field->setPlaceholderText(QStringLiteral("Rhyme with…"));
    m_field->setFrame(false);
    // Set before textChanged is connected, so the first word starts no lookup here; the closing
    // refresh() does that. With no targets, value(0) gives an empty string.
    m_field->setText(m_targets.value(0));
    top->addWidget(m_field, 1);
    auto* close = new IconButton(QStringLiteral("close"), QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("rhymePanel.close"));
    close->setGlyphSize(18);
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, [this] { m_onClose(); });
    top->addWidget(close);
    column->addLayout(top);

    m_chips = new QWidget(this);
    new WrapLayout(6, m_chips);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the card painted by the panel show behind the rhymes; rebuildResult() keeps the box
    // inside unfilled to match.
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    connect(m_field, &QLineEdit::textChanged, this, [this] {
        rebuildChips();
        refresh();
    });
    followTheme(this, [this] { update(); });
    rebuildChips();
    rebuildResult();
    refresh();
}

void RhymePanel::setTargets(const QStringList& targets)
{
    if (targets == m_targets)
        return;
    m_targets = targets;
    rebuildChips();
}

// The targets follow every keystroke on the caret's line: the chips are relabelled in place.
void RhymePanel::rebuildChips()
{
    auto* layout = m_chips->layout();
    // A single target leaves nothing to choose: one word gives 0 chips and a hidden row, two words
    // give 2.
    const qsizetype wanted = m_targets.size() >= 2 ? m_targets.size() : 0;
    m_chips->setVisible(wanted > 0);
    // Surplus chips go from the end, so chip i still stands for target i. A tap on a target
    // changes the field but not m_targets, so the rebuild it causes does not delete the tapped
    // chip.
    while (layout->count() > wanted) {
        QLayoutItem* item = layout->takeAt(layout->count() - 1);
        delete item->widget();
        delete item;
    }
    const QString typed = m_field->text().trimmed();
    for (qsizetype i = 0; i < wanted; ++i) {
        const QString& target = m_targets[i];
        const bool selected = target.compare(typed, Qt::CaseInsensitive) == 0;
        if (i < layout->count()) {
            static_cast<WordChip*>(layout->itemAt(int(i))->widget())->setLabel(target, selected);
        } else {
            // The tap looks its word up by position when it happens; a captured word would go
            // stale once the chip is relabelled.
            auto* chip = new WordChip(target, WordChip::Kind::target, selected,
                                      [this, i] { m_field->setText(m_targets.value(i)); }, m_chips);
            layout->addWidget(chip);
        }
        layout->itemAt(int(i))->widget()->setObjectName(QStringLiteral("rhymePanel.target.") + target);
    }
}

void RhymePanel::refresh()
{
    // Numbers the lookups so that a late answer is dropped: if "ra" was request 4 and "rain" is 5,
    // the answer to 4 finds m_request at 5 and is ignored. The old rhymes stay up until the
    // current answer arrives.
    const int request = ++m_request;
    QPointer<RhymePanel> self = this;
    // The lambda captures nothing: its parameters are copied into the coroutine's frame and last
    // through the wait, while captures would go with the temporary lambda.
    fireAndForget([](QPointer<RhymePanel> self, int request, RhymeLookup lookup, QString word) -> QCoro::Task<> {
        auto looking = lookup(word);
        RhymeResult result = co_await std::move(looking);
        if (!self || self->m_request != request)
            co_return;
        self->m_result = std::move(result);
        self->rebuildResult();
    }(self, request, m_lookup, m_field->text()));
}

void RhymePanel::rebuildResult()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rhymePanel.result"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (m_result.isEmpty()) {
        auto* note = new TextLabel(m_field->text().trimmed().isEmpty() ? QStringLiteral("Type a word to rhyme.")
                                                                        : QStringLiteral("Nothing found — try a simpler word."),
                                   &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, box);
        note->setObjectName(QStringLiteral("rhymePanel.empty"));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    auto group = [&](const QString& label, const QStringList& words) {
        if (words.isEmpty())
            return;
        auto* title = new TextLabel(label, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, box);
        title->setWeight(800);
        title->setLetterSpacing(1.1);
        column->addWidget(title);
        auto* row = new QWidget(box);
        auto* wrap = new WrapLayout(6, row);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (const QString& word : words) {
            auto* chip = new WordChip(word, WordChip::Kind::rhyme, false, [this, word] { m_onPick(word); }, row);
            chip->setObjectName(QStringLiteral("rhymePanel.word.") + word);
            wrap->addWidget(chip);
        }
        column->addWidget(row);
    };
    group(QStringLiteral("PERFECT"), m_result.perfect());
    group(QStringLiteral("NEAR"), m_result.near());
    // Takes up the spare height, so a few rhymes stay together at the top.
    column->addStretch(1);
    // takeWidget() gives up ownership of the old box, so it is deleted here with its chips; on the
    // first call it returns null, which delete accepts.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(box);
    // setWidget() turns the box's background filling on, so this has to come after it.
    box->setAutoFillBackground(false);
    setFixedHeight(sizeHint().height());
}

QSize RhymePanel::sizeHint() const
{
    if (!m_scroll || !layout())
        return {kWidth, 120};
    int content = 0;
    if (QWidget* box = m_scroll->widget()) {
        // Wrapped chip rows: as tall as they are at the panel's inner width.
        const int inner = kWidth - 20;
        content = box->hasHeightForWidth() ? box->heightForWidth(inner) : box->sizeHint().height();
    }
    // The layout's hint counts the scroll area at its own hint; that share is swapped for the
    // content's height. A layout of 200 with a scroll area of 70 and content of 30 gives 200 - 70
    // + 30 + 4 = 164.
    const int height = layout()->sizeHint().height() - m_scroll->sizeHint().height() + content + 4;
    // With answers the panel takes its full height: wrapped rows measure short before they are laid out.
    return {kWidth, m_result.isEmpty() ? std::min(kMaxHeight, height) : kMaxHeight};
}

void RhymePanel::paintEvent(QPaintEvent*)
{
    const QColor outline = uiColours().outlineVariant;
    const QColor fill = withOpacity(uiColours().surface, 0.98);
    QPainter painter(this);
    // The key holds just the colours: PaintedOnce notices a new height itself by comparing the
    // pixmap's size with the widget's.
    m_backdrop.draw(painter, *this, paintKey({double(outline.rgba()), double(fill.rgba())}), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(outline, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    });
}
