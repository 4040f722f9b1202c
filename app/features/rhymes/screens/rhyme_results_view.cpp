/*
 * Shows a rhyme result as headings, syllable labels and wrapping word pills, all painted by one
 * widget. setResult flattens the groups into a single item list, arrange gives each item its
 * rectangle, and painting, hit testing and chip lookup then read those rectangles. The layout is
 * cached by width and marked stale with -1, so code that reads rectangles calls arrange first.
 * Chip widths are cached separately and last until the theme changes. Hovering is kept as an index
 * into the item list, so it is reset whenever the list is replaced.
 */
#include "features/rhymes/screens/rhyme_results_view.h"

#include "kit/theme/theme.h"
#include "kit/ui/ui_theme.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kGap = 8;
constexpr int kChipHeight = 36;
constexpr double kChipPadding = 14;

QFont chipFont()
{
    QFont font = uiTheme().text.labelLarge.font();
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont headingFont()
{
    QFont font = uiTheme().text.labelMedium.font();
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

QFont groupFont() { return uiTheme().text.labelSmall.font(); }

} // namespace

RhymeResultsView::RhymeResultsView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rhymes.results"));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followTheme(this, [this] {
        // A new theme may bring another font, which makes the measured chip widths wrong as well
        // as the layout.
        m_widths.clear();
        m_laidOutWidth = -1;
        updateGeometry();
        update();
    });
}

// Perfect rhymes are appended before near ones, so a word found in both sections resolves to its
// perfect chip in indexOfWord. A section without groups adds no heading.
void RhymeResultsView::setResult(const QList<SyllableGroup>& perfect, const QList<SyllableGroup>& near)
{
    m_items.clear();
    const auto section = [this](const QString& heading, const QList<SyllableGroup>& groups, bool isPerfect) {
        if (groups.isEmpty())
            return;
        m_items.append({Item::heading, heading.toUpper(), isPerfect, {}});
        for (const SyllableGroup& group : groups) {
            m_items.append({Item::group,
                QStringLiteral("%1 syllable%2").arg(group.syllables).arg(group.syllables == 1 ? "" : "s"), isPerfect, {}});
            for (const QString& word : group.words)
                m_items.append({Item::word, word, isPerfect, {}});
        }
    };
    section(QStringLiteral("Rhymes"), perfect, true);
    section(QStringLiteral("Near rhymes"), near, false);
    // The old index would point into the new list at an unrelated item.
    m_hovered = -1;
    m_laidOutWidth = -1;
    updateGeometry();
    update();
}

double RhymeResultsView::wordWidth(const QString& word) const
{
    auto it = m_widths.constFind(word);
    if (it != m_widths.constEnd())
        return *it;
    // Rounded up so the text is not short of a fraction of a pixel: an advance of 41.3 gives 42 +
    // 28 = 70.
    const double w = std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(word)) + 2 * kChipPadding;
    m_widths.insert(word, w);
    return w;
}

// Walks the items with a cursor (x, y), where y stays at the top of the current chip row until
// that row is closed. With apply false it measures without touching rectangles or the cached
// layout, so a trial width from the layout system cannot disturb what is on screen.
int RhymeResultsView::arrange(int width, bool apply) const
{
    if (apply && width == m_laidOutWidth)
        return m_height;
    const double headingH = QFontMetricsF(headingFont()).height();
    const double groupH = QFontMetricsF(groupFont()).height();
    double y = 0, x = 0;
    bool inRow = false, first = true;
    for (Item& item : m_items) {
        if (item.kind == Item::word) {
            // A word wider than the view gets a chip of exactly the view's width.
            const double w = std::min<double>(wordWidth(item.text), width);
            // For width 200 and chips of 70, the third would start at 156 and end at 226, so it
            // moves to x = 0, 44 px lower.
            if (inRow && x + w > width) {
                y += kChipHeight + kGap;
                x = 0;
            }
            if (apply)
                item.rect = QRectF(x, y, w, kChipHeight);
            x += w + kGap;
            inRow = true;
            continue;
        }
        // A heading or label after chips has to clear the open row first, as y still marks its
        // top.
        if (inRow)
            y += kChipHeight;
        inRow = false;
        x = 0;
        if (item.kind == Item::heading) {
            if (!first)
                y += 24;
            if (apply)
                item.rect = QRectF(0, y, width, headingH);
            y += headingH + 4;
        } else {
            y += 10;
            if (apply)
                item.rect = QRectF(0, y, width, groupH);
            y += groupH + 6;
        }
        first = false;
    }
    // The last row has no following item to close it, so its height is added here.
    if (inRow)
        y += kChipHeight;
    const int height = int(std::ceil(y));
    if (apply) {
        m_laidOutWidth = width;
        m_height = height;
    }
    return height;
}

int RhymeResultsView::heightForWidth(int width) const
{
    // Answers from the cache when the width is the one laid out; otherwise measures without
    // applying.
    if (width == m_laidOutWidth)
        return m_height;
    return arrange(width, false);
}

QSize RhymeResultsView::sizeHint() const { return {600, heightForWidth(600)}; }

void RhymeResultsView::resizeEvent(QResizeEvent*) { arrange(width(), true); }

void RhymeResultsView::paintEvent(QPaintEvent* event)
{
    // setResult and a theme change mark the layout stale without a resize, so it is brought up to
    // date before drawing.
    arrange(width(), true);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    const QRectF dirty(event->rect());
    const QFont chip = chipFont(), heading = headingFont(), group = groupFont();
    for (int i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        // Keeps a hover repaint or a scroll step of a long result down to the items in the exposed
        // area.
        if (!item.rect.intersects(dirty))
            continue;
        if (item.kind == Item::word) {
            QColor fill = item.perfect ? c.primaryContainer : c.surfaceContainerHighest;
            if (i == m_hovered)
                fill = fill.darker(item.perfect ? 106 : 104);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(item.rect, kChipHeight / 2.0, kChipHeight / 2.0);
            p.setFont(chip);
            p.setPen(item.perfect ? c.onPrimaryContainer : c.onSurface);
            p.drawText(item.rect, Qt::AlignCenter, item.text);
        } else {
            p.setFont(item.kind == Item::heading ? heading : group);
            p.setPen(c.onSurfaceVariant);
            p.drawText(item.rect, Qt::AlignLeft | Qt::AlignVCenter, item.text);
        }
    }
}

// A linear search over the chips; headings, labels and the gaps between chips give an empty text.
QString RhymeResultsView::wordAt(const QPoint& point) const
{
    arrange(width(), true);
    for (const Item& item : m_items)
        if (item.kind == Item::word && item.rect.contains(point))
            return item.text;
    return {};
}

void RhymeResultsView::mouseMoveEvent(QMouseEvent* event)
{
    const QString word = wordAt(event->position().toPoint());
    const int hovered = word.isEmpty() ? -1 : indexOfWord(word);
    setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hovered != m_hovered) {
        // Only the chip losing the hover and the one gaining it are repainted. toAlignedRect
        // rounds outwards, so chips at fractional positions are covered to their edges.
        if (m_hovered >= 0 && m_hovered < m_items.size())
            update(m_items[m_hovered].rect.toAlignedRect());
        m_hovered = hovered;
        if (m_hovered >= 0)
            update(m_items[m_hovered].rect.toAlignedRect());
    }
}

void RhymeResultsView::leaveEvent(QEvent*)
{
    if (m_hovered >= 0 && m_hovered < m_items.size())
        update(m_items[m_hovered].rect.toAlignedRect());
    m_hovered = -1;
}

void RhymeResultsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QString word = wordAt(event->position().toPoint());
    if (!word.isEmpty())
        emit wordTapped(word);
}

// Compares word items only, so a search text that equals a heading or label does not match it.
int RhymeResultsView::indexOfWord(const QString& word) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].kind == Item::word && m_items[i].text == word)
            return i;
    return -1;
}

std::optional<QRect> RhymeResultsView::chipRect(const QString& word) const
{
    arrange(width(), true);
    const int i = indexOfWord(word);
    if (i < 0)
        return std::nullopt;
    return m_items[i].rect.toAlignedRect();
}

// Needs no layout, as the flag is set in setResult; a word that is not shown gives false.
bool RhymeResultsView::isPerfect(const QString& word) const
{
    const int i = indexOfWord(word);
    return i >= 0 && m_items[i].perfect;
}

QStringList RhymeResultsView::labels() const
{
    QStringList out;
    for (const Item& item : m_items)
        if (item.kind != Item::word)
            out << item.text;
    return out;
}
