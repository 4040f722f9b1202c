#include "features/lyrics/screens/lyrics_hit_list.h"

#include "kit/theme/qt_colour.h"
#include "kit/ui/corner_radii.h"
#include "kit/ui/focus_visibility.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QCache>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStaticText>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The card's box: padding, the cover tile, the gap to the texts and the trailing mark.
constexpr int kPad = 12;
constexpr int kTile = 48;
constexpr double kTileRadius = 12;
constexpr int kGap = 14;
constexpr int kMark = 24;
constexpr int kTextGap = 2;
constexpr int kMaxLines = 2;
// Between cards, and around the whole column.
constexpr int kCardGap = 10;
constexpr int kTop = 4;
constexpr int kBottom = 16;

const QString kInCovers = QStringLiteral("Already in your Covers");

int textWidth(int cardWidth) { return std::max(1, cardWidth - 2 * kPad - kTile - 2 * kGap - kMark); }

// Whether text surely fits on one line of width without shaping it: text of the font's own
// basic letters is no wider than its widest glyph per character. Anything else (other scripts
// come from fallback fonts) is measured.
bool surelyFits(const QString& text, const QFont& font, const QFontMetrics& metrics, int width)
{
    if (font.letterSpacing() != 0 && font.letterSpacingType() != QFont::AbsoluteSpacing)
        return false;
    const double perChar = metrics.maxWidth() + std::max(0.0, font.letterSpacing());
    if (text.size() * perChar > width)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x250; });
}

// text wrapped at words over at most two lines of width; the second line ends in "…" when
// more is left. Line breaks in the text are kept, as a label shows them.
QStringList wrapped(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    if (surelyFits(text, font, metrics, width)
        || (!text.contains(u'\n') && metrics.horizontalAdvance(text) <= width))
        return {text};
    QString flowing = text;
    flowing.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < kMaxLines; line = layout.createLine()) {
        line.setLineWidth(width);
        const qsizetype end = line.textStart() + line.textLength();
        QString part;
        if (lines.size() == kMaxLines - 1 && end < flowing.size()) {
            const QString rest = flowing.mid(line.textStart()).replace(QChar::LineSeparator, u' ');
            part = metrics.elidedText(rest, Qt::ElideRight, width);
        } else {
            part = flowing.mid(line.textStart(), line.textLength());
        }
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        lines << part;
    }
    layout.endLayout();
    return lines;
}

// A line laid out once in this font (fontKey is its key()); kept across lists, so hits shown again
// are not shaped anew.
QStaticText shaped(const QString& line, const QFont& font, const QString& fontKey)
{
    static QCache<QString, QStaticText> kept(4000);
    const QString key = fontKey + u'\n' + line;
    if (const QStaticText* text = kept.object(key))
        return *text;
    QStaticText text(line);
    text.setTextFormat(Qt::PlainText);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), font);
    kept.insert(key, new QStaticText(text));
    return text;
}

// Lines laid out once, when their card is first painted, then painted from their glyphs.
const QList<QStaticText>& prepared(QList<QStaticText>& texts, const QStringList& lines, const QFont& font,
                                   const QString& fontKey)
{
    if (texts.isEmpty())
        for (const QString& line : lines)
            texts << shaped(line, font, fontKey);
    return texts;
}

// A picture drawn once per look and screen density and then copied onto every card: filling the
// same rounded shapes and drawing the same glyphs for each card took most of the paint. Kept in
// the application's pixmap cache, so a list opened again finds them.
QPixmap stamp(const QString& key, QSize size, qreal dpr, const std::function<void(QPainter&)>& draw)
{
    const QString id = QStringLiteral("lyricsHit ") + key + QStringLiteral(" @") + QString::number(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(id, &pixmap))
        return pixmap;
    pixmap = QPixmap((QSizeF(size) * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter q(&pixmap);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        draw(q);
    }
    QPixmapCache::insert(id, pixmap);
    return pixmap;
}

QString colourKey(const QColor& c) { return QString::number(c.rgba(), 16); }

} // namespace

// One hit as shown, with its lines wrapped for the width they were last asked at.
struct LyricsHitRow {
    LyricsHit hit;
    QString subtitle;
    bool inCovers = false;
    int wrappedWidth = -1;
    QStringList titleLines{};
    QStringList subtitleLines{};
    QList<QStaticText> titleTexts{};
    QList<QStaticText> subtitleTexts{};
};

class LyricsHitModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size())
            return {};
        const LyricsHitRow& row = rows[index.row()];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.hit.trackName;
        case LyricsHitList::subtitleRole:
            return row.subtitle;
        case LyricsHitList::inCoversRole:
            return row.inCovers;
        case Qt::AccessibleDescriptionRole:
            return row.inCovers ? row.subtitle + QStringLiteral(". ") + kInCovers : row.subtitle;
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // The row with its lines wrapped for a card of width.
    LyricsHitRow& laidOut(int r, int cardWidth, const QFont& titleFont, const QFont& subtitleFont)
    {
        LyricsHitRow& row = rows[r];
        if (row.wrappedWidth != cardWidth) {
            row.wrappedWidth = cardWidth;
            row.titleLines = wrapped(row.hit.trackName, titleFont, textWidth(cardWidth));
            row.subtitleLines = wrapped(row.subtitle, subtitleFont, textWidth(cardWidth));
            row.titleTexts.clear();
            row.subtitleTexts.clear();
        }
        return row;
    }
    void reset(QList<LyricsHitRow> fresh)
    {
        beginResetModel();
        rows = std::move(fresh);
        endResetModel();
    }
    void forgetWrapping()
    {
        for (LyricsHitRow& row : rows)
            row.wrappedWidth = -1;
    }

    QList<LyricsHitRow> rows;
};

class LyricsHitDelegate final : public QAbstractItemDelegate
{
public:
    explicit LyricsHitDelegate(LyricsHitList* list) : QAbstractItemDelegate(list), m_list(list) {}

    // The card's height for its lines: the texts, or the tile when taller, inside the padding.
    int cardHeight(const LyricsHitRow& row) const
    {
        return std::max(kTile, textsHeight(row)) + 2 * kPad;
    }
    QRect cardRect(const QRect& itemRect, int row) const
    {
        const LyricsHitRow& hit = laidOut(row);
        return QRect(itemRect.left(), itemRect.top() + (row == 0 ? kTop : 0), itemRect.width(), cardHeight(hit));
    }
    static QRect markRect(const QRect& card)
    {
        return QRect(card.right() + 1 - kPad - kMark, card.top() + (card.height() - kMark) / 2, kMark, kMark);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int row = index.row();
        const bool last = row == m_list->m_model->rowCount() - 1;
        // Until the list is shown its width is a guess, and lines wrapped for it would be laid
        // out again at the real one: count one line each meanwhile.
        int card = kTile + 2 * kPad;
        if (m_list->isVisible())
            card = cardHeight(laidOut(row));
        else
            m_list->m_guessed = true;
        return QSize(cardWidth(), (row == 0 ? kTop : 0) + card + (last ? kBottom : kCardGap));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Theme& theme = themeOf(m_list);
        const ColorScheme& colours = theme.colors;
        LyricsHitRow& row = laidOut(index.row());
        const QRect card = cardRect(option.rect, index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::TextAntialiasing);
        const qreal dpr = p->device()->devicePixelRatioF();
        const double radius = theme.components.card.radius;
        paintBox(*p, card, radius, theme.components.card.background, dpr);
        if (const double layer = m_list->layerOpacity(index.row()); layer > 0)
            paintBox(*p, card, radius, withOpacity(colours.onSurface, layer), dpr);

        const QPoint tile(card.left() + kPad, card.top() + kPad);
        p->drawPixmap(tile, kept(Stamp::tile, colours.secondary, colours.primary, 0, dpr, [&] {
            const QString key = QStringLiteral("tile ") + colourKey(colours.secondary) + u' ' + colourKey(colours.primary);
            return stamp(key, QSize(kTile, kTile), dpr, [&](QPainter& q) {
                const QRectF box(0, 0, kTile, kTile);
                LinearGradient gradient;
                gradient.colors = {toArgb(colours.secondary), toArgb(colours.primary)};
                q.fillPath(roundedPath(box, CornerRadii::all(kTileRadius)), QBrush(toQLinearGradient(gradient, box)));
                paintIcon(q, box, QStringLiteral("music_note"), 24, Qt::white);
            });
        }));

        // Like two labels in a column: the room left over beside the taller tile is shared
        // between them and each centres its lines in its share.
        const int left = tile.x() + kTile + kGap;
        const int width = textWidth(card.width());
        const int titleHeight = linesHeight(row.titleLines, m_list->m_titleFont);
        const int subtitleHeight = linesHeight(row.subtitleLines, m_list->m_subtitleFont);
        const int spare = std::max(0, kTile - (titleHeight + kTextGap + subtitleHeight));
        const int titleTop = card.top() + kPad + spare / 4;
        const int subtitleTop = card.top() + kPad + titleHeight + spare / 2 + kTextGap + (spare - spare / 2) / 2;
        const QFont& titleFont = m_list->m_titleFont;
        const QFont& subtitleFont = m_list->m_subtitleFont;
        paintLines(*p, prepared(row.titleTexts, row.titleLines, titleFont, m_list->m_titleFontKey), titleFont,
                   colours.onSurface, left, titleTop, width);
        paintLines(*p, prepared(row.subtitleTexts, row.subtitleLines, subtitleFont, m_list->m_subtitleFontKey),
                   subtitleFont, colours.onSurfaceVariant, left, subtitleTop, width);

        const QColor tint = row.inCovers ? colours.primary : colours.onSurfaceVariant;
        p->drawPixmap(markRect(card).topLeft(),
                      kept(row.inCovers ? Stamp::check : Stamp::chevron, tint, tint, 0, dpr, [&] {
                          const QString glyph =
                              row.inCovers ? QStringLiteral("check_circle") : QStringLiteral("chevron_right");
                          return stamp(QStringLiteral("mark ") + glyph + u' ' + colourKey(tint), QSize(kMark, kMark),
                                       dpr, [&](QPainter& q) { paintIcon(q, QRectF(0, 0, kMark, kMark), glyph, 24, tint); });
                      }));
        p->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return false;
        const QRect mark = markRect(cardRect(option.rect, index.row()));
        if (!laidOut(index.row()).inCovers || !mark.contains(event->pos())) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), kInCovers, view->viewport(), mark);
        return true;
    }

private:
    int cardWidth() const { return m_list->viewport()->width(); }
    LyricsHitRow& laidOut(int row) const
    {
        return m_list->m_model->laidOut(row, cardWidth(), m_list->m_titleFont, m_list->m_subtitleFont);
    }
    int textsHeight(const LyricsHitRow& row) const
    {
        return linesHeight(row.titleLines, m_list->m_titleFont) + kTextGap
            + linesHeight(row.subtitleLines, m_list->m_subtitleFont);
    }
    // As a wrapping label measures its lines, at most two lines' worth.
    static int linesHeight(const QStringList& lines, const QFont& font)
    {
        const qsizetype count = std::max<qsizetype>(1, lines.size());
        const int measured = int(std::ceil(count * QFontMetricsF(font).height()));
        return std::min(measured, kMaxLines * QFontMetrics(font).lineSpacing());
    }
    static void paintLines(QPainter& p, const QList<QStaticText>& lines, const QFont& font, const QColor& colour,
                           int left, int top, int width)
    {
        const QFontMetricsF metrics(font);
        p.setFont(font);
        p.setPen(colour);
        double y = top;
        for (const QStaticText& line : lines) {
            // A right-to-left name reads from the card's far edge, as a label sets it.
            const QString text = line.text();
            const double x = text.isRightToLeft() ? left + width - metrics.horizontalAdvance(text) : left;
            p.drawStaticText(QPointF(x, y), line);
            y += metrics.height();
        }
    }

    // A rounded box: its four corners from a stamp, the straight-edged rest as plain fills.
    void paintBox(QPainter& p, const QRect& box, double radius, const QColor& colour, qreal dpr) const
    {
        const int corner = int(std::ceil(radius));
        if (dpr != std::floor(dpr) || 2 * corner >= box.width() || 2 * corner >= box.height()) {
            p.fillPath(roundedPath(QRectF(box), CornerRadii::all(radius)), colour);
            return;
        }
        const int side = 2 * corner + 1;
        const QPixmap corners = kept(Stamp::box, colour, colour, radius, dpr, [&] {
            const QString key = QStringLiteral("box ") + colourKey(colour) + u' ' + QString::number(radius);
            return stamp(key, QSize(side, side), dpr, [&](QPainter& q) {
                q.fillPath(roundedPath(QRectF(0, 0, side, side), CornerRadii::all(radius)), colour);
            });
        });
        const int right = box.right() + 1 - corner;
        const int bottom = box.bottom() + 1 - corner;
        const auto piece = [&](int x, int y) { return QRectF(x * dpr, y * dpr, corner * dpr, corner * dpr); };
        p.drawPixmap(QRectF(box.left(), box.top(), corner, corner), corners, piece(0, 0));
        p.drawPixmap(QRectF(right, box.top(), corner, corner), corners, piece(side - corner, 0));
        p.drawPixmap(QRectF(box.left(), bottom, corner, corner), corners, piece(0, side - corner));
        p.drawPixmap(QRectF(right, bottom, corner, corner), corners, piece(side - corner, side - corner));
        // Whole pixels at a whole-number density: smoothing adds nothing to these edges, and
        // the smoothed fill scans every row of the card.
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(box.left() + corner, box.top(), box.width() - 2 * corner, box.height()), colour);
        p.fillRect(QRect(box.left(), box.top() + corner, corner, box.height() - 2 * corner), colour);
        p.fillRect(QRect(right, box.top() + corner, corner, box.height() - 2 * corner), colour);
        p.restore();
    }

    // The stamps this list used, by what they are drawn from: the same few serve every card, and
    // naming one for the application's cache took longer than copying it.
    enum class Stamp { tile, check, chevron, box };
    struct Kept {
        Stamp stamp;
        QRgb first;
        QRgb second;
        double radius;
        qreal dpr;
        QPixmap pixmap;
    };
    template<class Make>
    QPixmap kept(Stamp stamp, const QColor& first, const QColor& second, double radius, qreal dpr, Make make) const
    {
        for (const Kept& k : m_kept)
            if (k.stamp == stamp && k.first == first.rgba() && k.second == second.rgba() && k.radius == radius
                && k.dpr == dpr)
                return k.pixmap;
        if (m_kept.size() >= 16) // a few themes' worth
            m_kept.clear();
        m_kept.push_back({stamp, first.rgba(), second.rgba(), radius, dpr, make()});
        return m_kept.back().pixmap;
    }

    LyricsHitList* m_list;
    mutable std::vector<Kept> m_kept;
};

LyricsHitList::LyricsHitList(QWidget* parent) : QListView(parent), m_model(new LyricsHitModel(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setModel(m_model);
    setItemDelegate(new LyricsHitDelegate(this));
    followTheme(this, [this] {
        m_titleFont = themeOf(this).text.titleMedium.font();
        m_subtitleFont = themeOf(this).text.bodyMedium.font();
        m_titleFontKey = m_titleFont.key();
        m_subtitleFontKey = m_subtitleFont.key();
        m_model->forgetWrapping();
        scheduleDelayedItemsLayout();
        viewport()->update();
    });
}

void LyricsHitList::setHits(const QList<LyricsHit>& hits, const std::vector<bool>& inCovers)
{
    const auto sameHits = [&] {
        if (hits.size() != m_model->rows.size())
            return false;
        for (qsizetype i = 0; i < hits.size(); ++i)
            if (!(hits[i] == m_model->rows[i].hit))
                return false;
        return true;
    };
    if (sameHits()) {
        for (qsizetype i = 0; i < hits.size(); ++i)
            m_model->rows[i].inCovers = i < qsizetype(inCovers.size()) && inCovers[i];
        if (!hits.isEmpty())
            emit m_model->dataChanged(m_model->index(0), m_model->index(int(hits.size()) - 1));
        return;
    }
    QList<LyricsHitRow> rows;
    rows.reserve(hits.size());
    for (qsizetype i = 0; i < hits.size(); ++i) {
        const LyricsHit& hit = hits[i];
        QString by = hit.artistName;
        if (hit.albumName && !hit.albumName->isEmpty())
            by += QStringLiteral(" · ") + *hit.albumName;
        const bool covered = i < qsizetype(inCovers.size()) && inCovers[i];
        rows.append(LyricsHitRow{.hit = hit, .subtitle = by, .inCovers = covered});
    }
    m_model->reset(std::move(rows));
    m_hovered = -1;
    m_pressed = -1;
}

const LyricsHit& LyricsHitList::hit(int row) const { return m_model->rows[row].hit; }

int LyricsHitList::count() const { return int(m_model->rows.size()); }

QRect LyricsHitList::markRect(int row) const
{
    if (row < 0 || row >= count())
        return {};
    auto* delegate = static_cast<LyricsHitDelegate*>(itemDelegate());
    return LyricsHitDelegate::markRect(delegate->cardRect(visualRect(m_model->index(row)), row));
}

void LyricsHitList::doItemsLayout()
{
    // Hidden, the width is a guess and nothing shows: moving the page into its window restyles the
    // list, which would lay every card out there only to do it again once shown.
    if (!isVisible()) {
        m_guessed = true;
        return;
    }
    m_guessed = false;
    QListView::doItemsLayout();
}

void LyricsHitList::updateRow(int row)
{
    if (row >= 0 && row < count())
        viewport()->update(visualRect(m_model->index(row)));
}

void LyricsHitList::setHovered(int row)
{
    if (row == m_hovered)
        return;
    updateRow(m_hovered);
    m_hovered = row;
    updateRow(m_hovered);
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LyricsHitList::setPressed(int row)
{
    if (row == m_pressed)
        return;
    updateRow(m_pressed);
    m_pressed = row;
    updateRow(m_pressed);
}

double LyricsHitList::layerOpacity(int row) const
{
    // As on a clickable card: hover 8 %, press and keyboard focus 10 %.
    if (row == m_pressed || (m_focusShown && hasFocus() && currentIndex().row() == row))
        return 0.10;
    return row == m_hovered ? 0.08 : 0;
}

void LyricsHitList::mousePressEvent(QMouseEvent* event)
{
    m_focusShown = false;
    if (event->button() == Qt::LeftButton)
        setPressed(indexAt(event->position().toPoint()).row());
    QListView::mousePressEvent(event);
}

void LyricsHitList::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int pressed = m_pressed;
    setPressed(-1);
    if (pressed >= 0 && indexAt(event->position().toPoint()).row() == pressed)
        emit opened(pressed);
}

void LyricsHitList::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(indexAt(event->position().toPoint()).row());
    QListView::mouseMoveEvent(event);
}

void LyricsHitList::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const int row = currentIndex().row();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && row >= 0) {
        emit opened(row);
        return;
    }
    const int before = row;
    QListView::keyPressEvent(event);
    if (currentIndex().row() != before || !m_focusShown) {
        m_focusShown = true;
        updateRow(before);
        updateRow(currentIndex().row());
    }
}

void LyricsHitList::focusInEvent(QFocusEvent* event)
{
    m_focusShown = showsFocus(event->reason());
    QListView::focusInEvent(event);
    updateRow(currentIndex().row());
}

void LyricsHitList::focusOutEvent(QFocusEvent* event)
{
    m_focusShown = false;
    QListView::focusOutEvent(event);
    updateRow(currentIndex().row());
}

void LyricsHitList::resizeEvent(QResizeEvent* event)
{
    // Lines wrap with the width, so the cards' heights follow it; the list lays out again before
    // its next paint rather than after the view's usual pause.
    if (event->size().width() != event->oldSize().width()) {
        m_model->forgetWrapping();
        scheduleDelayedItemsLayout();
    }
    QListView::resizeEvent(event);
}

void LyricsHitList::showEvent(QShowEvent* event)
{
    if (std::exchange(m_guessed, false))
        scheduleDelayedItemsLayout();
    QListView::showEvent(event);
}

bool LyricsHitList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Enter) // also when the list appears under a resting pointer
        setHovered(indexAt(static_cast<QEnterEvent*>(event)->position().toPoint()).row());
    if (event->type() == QEvent::Leave) {
        setHovered(-1);
        setPressed(-1);
    }
    return QListView::viewportEvent(event);
}
