/*
 * Shows rhymes as clickable pills under section headings and syllable labels, wrapped into rows.
 * setResult flattens both lists of groups into m_items, one entry per heading, label and word, and
 * gives the texts to widgets from three pools that grow but never shrink. arrange then walks
 * m_items with one counter per pool, so the nth item of a kind must belong to the nth widget of
 * that pool. The same walk measures for heightForWidth and places the widgets for setResult and
 * resizeEvent.
 */
#include "features/rhymes/ui/rhyme_results_view.h"

#include "core/theme/theme.h"
#include "core/ui/text_label.h"
#include "core/ui/ui_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kGap = 8;
constexpr int kChipHeight = 36;

QFont chipFont()
{
    QFont font = uiTheme().text.labelLarge.font();
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

WordChip::WordChip(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void WordChip::setWord(const QString& word, bool perfect)
{
    if (word == m_word && perfect == m_perfect && m_size.isValid())
        return;
    m_word = word;
    m_perfect = perfect;
    setObjectName(QStringLiteral("rhymes.chip.") + word);
    setAccessibleName(word);
    // The text advance is rounded up so that a fractional width is not cut off, and 28 px leaves
    // 14 on each side of the centred word: an advance of 40.2 gives 41 + 28 = 69.
    m_size = QSize(int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(word))) + 28, kChipHeight);
    update();
}

void WordChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    QColor fill = m_perfect ? c.primaryContainer : c.surfaceContainerHighest;
    // darker(106) divides the brightness by 1.06. Focus needs no handler here, because QWidget
    // itself repaints a focusable widget when focus comes or goes.
    if (m_hovered || hasFocus())
        fill = fill.darker(m_perfect ? 106 : 104);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Half the height as radius makes the ends semicircles, 18 px at a height of 36.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(chipFont());
    p.setPen(m_perfect ? c.onPrimaryContainer : c.onSurface);
    p.drawText(box, Qt::AlignCenter, m_word);
}

void WordChip::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has moved off it, so
    // the position check lets the user cancel a tap by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped(m_word);
}

void WordChip::keyPressEvent(QKeyEvent* event)
{
    // Other keys go to the base class, which ignores them so that the parent can handle them.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        emit tapped(m_word);
    else
        QWidget::keyPressEvent(event);
}

void WordChip::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void WordChip::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

RhymeResultsView::RhymeResultsView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rhymes.results"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RhymeResultsView::setResult(const QList<SyllableGroup>& perfect, const QList<SyllableGroup>& near)
{
    m_items.clear();
    // An empty list adds no items at all, so its heading disappears with it.
    const auto section = [this](const QString& heading, const QList<SyllableGroup>& groups, bool isPerfect) {
        if (groups.isEmpty())
            return;
        m_items.append({Item::heading, heading.toUpper(), isPerfect});
        for (const SyllableGroup& group : groups) {
            m_items.append({Item::group,
                QStringLiteral("%1 syllable%2").arg(group.syllables).arg(group.syllables == 1 ? "" : "s"), isPerfect});
            for (const QString& word : group.words)
                m_items.append({Item::word, word, isPerfect});
        }
    };
    section(QStringLiteral("Rhymes"), perfect, true);
    section(QStringLiteral("Near rhymes"), near, false);

    int headings = 0, groups = 0, chips = 0;
    for (const Item& item : std::as_const(m_items)) {
        if (item.kind == Item::heading) {
            TextLabel* l = label(headings++, true);
            l->setText(item.text);
            // The name is set on each result because the first pooled heading shows "Near rhymes"
            // when there are no perfect ones.
            l->setObjectName(item.perfect ? QStringLiteral("rhymes.section.perfect") : QStringLiteral("rhymes.section.near"));
        } else if (item.kind == Item::group) {
            label(groups++, false)->setText(item.text);
        } else {
            wordChip(chips++)->setWord(item.text, item.perfect);
        }
    }
    // Widgets beyond the current counts stay in the pool but hidden. The explicit show matters
    // too: a child created after its parent became visible stays hidden until told otherwise.
    for (int i = 0; i < m_headings.size(); ++i)
        m_headings[i]->setVisible(i < headings);
    for (int i = 0; i < m_groupLabels.size(); ++i)
        m_groupLabels[i]->setVisible(i < groups);
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setVisible(i < chips);
        if (i >= chips)
            m_chips[i]->setObjectName(QString());
    }
    // updateGeometry only tells the parent layout that the height may have changed. The children
    // are placed right away as well, since no resize event comes if the view keeps its size.
    updateGeometry();
    arrange(width(), true);
}

TextLabel* RhymeResultsView::label(int index, bool heading)
{
    QList<TextLabel*>& pool = heading ? m_headings : m_groupLabels;
    // The view is the parent and owns what it adds here. setResult asks for rising indexes, so a
    // call creates one widget at most.
    while (pool.size() <= index) {
        auto* l = heading ? new TextLabel(QString(), &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant, this)
                          : new TextLabel(QString(), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, this);
        if (heading) {
            l->setWeight(800);
            l->setLetterSpacing(1.2);
        } else {
            l->setObjectName(QStringLiteral("rhymes.group"));
        }
        pool << l;
    }
    return pool[index];
}

WordChip* RhymeResultsView::wordChip(int index)
{
    while (m_chips.size() <= index) {
        auto* chip = new WordChip(this);
        // Connected once, at creation; a reused chip emits whatever word it holds at that moment.
        connect(chip, &WordChip::tapped, this, &RhymeResultsView::wordTapped);
        m_chips << chip;
    }
    return m_chips[index];
}

// Returns the total height for a width and moves the children only when apply is true. The pools
// must already cover m_items, which setResult ensures before calling this.
int RhymeResultsView::arrange(int width, bool apply) const
{
    int y = 0, x = 0, rowHeight = 0, headings = 0, groups = 0, chips = 0;
    bool inRow = false;
    const auto endRow = [&] {
        if (inRow)
            y += rowHeight;
        x = 0;
        rowHeight = 0;
        inRow = false;
    };
    bool first = true;
    for (const Item& item : m_items) {
        if (item.kind == Item::word) {
            WordChip* chip = m_chips[chips++];
            const QSize size = chip->sizeHint();
            // Without the inRow test a chip wider than the view would wrap before its own row and
            // leave a blank one. With width 200 and chips of 90, 80 and 60, the second starts at
            // 98 and ends at 178; the third would end at 186 + 60 = 246, so it moves down by 36 +
            // 8.
            if (inRow && x + size.width() > width) {
                y += rowHeight + kGap;
                x = 0;
                rowHeight = 0;
            }
            if (apply)
                chip->setGeometry(x, y, std::min(size.width(), width), size.height());
            x += size.width() + kGap;
            rowHeight = std::max(rowHeight, size.height());
            inRow = true;
            continue;
        }
        endRow();
        TextLabel* l = item.kind == Item::heading ? m_headings[headings++] : m_groupLabels[groups++];
        // Only a later section gets the 24 px gap, so the first heading sits at the top edge.
        if (item.kind == Item::heading && !first)
            y += 24;
        y += item.kind == Item::heading ? 0 : 10;
        const int h = l->sizeHint().height();
        if (apply)
            l->setGeometry(0, y, width, h);
        // With labels 16 px high, the first heading ends its block at 20, its group label sits at
        // 30 and the chips start at 30 + 16 + 6 = 52.
        y += h + (item.kind == Item::heading ? 4 : 6);
        first = false;
    }
    // The last row has no label after it to close it, so its height is added here; with no items
    // the result is 0.
    endRow();
    return y;
}

int RhymeResultsView::heightForWidth(int width) const { return arrange(width, false); }

QSize RhymeResultsView::sizeHint() const { return {600, heightForWidth(600)}; }

void RhymeResultsView::resizeEvent(QResizeEvent*) { arrange(width(), true); }

WordChip* RhymeResultsView::chip(const QString& word) const
{
    // Hidden pool chips still hold words of earlier results and must not match. isVisibleTo
    // ignores whether the view itself is on screen.
    for (WordChip* c : m_chips)
        if (c->isVisibleTo(this) && c->word() == word)
            return c;
    return nullptr;
}

QStringList RhymeResultsView::labels() const
{
    QStringList out;
    int headings = 0, groups = 0;
    for (const Item& item : m_items) {
        if (item.kind == Item::heading)
            out << m_headings[headings++]->text();
        else if (item.kind == Item::group)
            out << m_groupLabels[groups++]->text();
    }
    return out;
}
