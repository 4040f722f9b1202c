/*
 * Builds the column of chord tiles and action buttons that floats beside the lyrics, and the layer
 * that places it and lets it be dragged. WritingRail compares an incoming state with the one it
 * shows and, on a difference, throws its buttons away and makes new ones wired to the callbacks it
 * was given. RailLayer keeps the rail and an optional panel in one row, turns a fractional
 * position into pixels, and watches the rail's mouse events to tell a tap from a drag. It only
 * reports drag steps; the row follows when setPosition() is called.
 */
#include "features/lyrics/ui/editor/writing_rail.h"

#include "features/lyrics/key_theory.h"
#include "features/lyrics/lyrics_text_ops.h"
#include "features/lyrics/ui/editor/painted_once.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kRailWidth = 56;

// One rail button: a 21-px glyph in a 44-px rounded square tinted 16 % with its colour, the
// label under it at 9.5 px bold; one tap target announced by its label.
class RailButton final : public QAbstractButton
{
public:
    RailButton(const QString& icon, const QString& label, QColor colour, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon), m_colour(colour)
    {
        setText(label);
        setAccessibleName(label);
        setObjectName(QStringLiteral("writingRail.") + label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    // 48 px wide, which is what the 56-px rail leaves between its 4-px side margins. The 44 + 2 is
    // where paintEvent() starts the label, so the two must change together.
    QSize sizeHint() const override { return {kRailWidth - 8, 44 + 2 + labelFont().pixelSize() + 4}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Drawn once per look: the rail beside a typed line paints on every key.
        const QColor ink = uiColours().onSurface;
        const QFont font = labelFont();
        // Colours, pressed state, icon, label and font all shape the drawing, so they belong in
        // its key. The zero bytes keep the strings apart: icon "ab" with label "c" must not give
        // the same key as icon "a" with label "bc".
        const QByteArray key = paintKey({double(m_colour.rgba()), double(ink.rgba()), isDown() ? 1.0 : 0.0})
                               + m_icon.toUtf8() + '\0' + text().toUtf8() + '\0' + font.key().toUtf8();
        QPainter painter(this);
        m_drawing.draw(painter, *this, key, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF square((width() - 44) / 2.0, 0, 44, 44);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(m_colour, isDown() ? 0.28 : 0.16));
            p.drawRoundedRect(square, 14, 14);
            paintIcon(p, square, m_icon, 21, m_colour);
            p.setPen(ink);
            p.setFont(font);
            p.drawText(QRectF(0, 46, width(), height() - 46), Qt::AlignHCenter | Qt::AlignTop, text());
        });
    }

private:
    static QFont labelFont()
    {
        TextStyle style;
        style.size = 9.5;
        style.weight = 700;
        return style.font();
    }

    QString m_icon;
    QColor m_colour;
    PaintedOnce m_drawing;
};

// A chord tile: the chord, bold and primary, on a lightly tinted square of at least 44 × 44.
class ChordTile final : public QAbstractButton
{
public:
    ChordTile(const QString& chord, QWidget* parent) : QAbstractButton(parent)
    {
        setText(chord);
        setObjectName(QStringLiteral("writingRail.tile.") + chord);
        setAccessibleName(QStringLiteral("Insert chord ") + chord);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor primary = uiColours().primary;
        TextStyle style;
        style.size = 13;
        style.weight = 800;
        const QFont font = style.font();
        // Drawn once per look: the tiles beside a typed line paint on every key.
        const QByteArray key =
            paintKey({double(primary.rgba()), isDown() ? 1.0 : 0.0}) + text().toUtf8() + '\0' + font.key().toUtf8();
        QPainter painter(this);
        m_drawing.draw(painter, *this, key, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(primary, isDown() ? 0.22 : 0.10));
            p.drawRoundedRect(QRectF(rect()), 12, 12);
            p.setFont(font);
            p.setPen(primary);
            // A long chord name is cut to the 40 px a 44-px tile has to spare; only the drawing is
            // shortened, text() keeps the whole name.
            const QString shown = p.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 4);
            p.drawText(rect(), Qt::AlignCenter, shown);
        });
    }

private:
    PaintedOnce m_drawing;
};

// The rail's own background: rounded, slightly translucent, a thin outline and a soft shadow.
class RailPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor outline = uiColours().outlineVariant;
        const QColor fill = withOpacity(uiColours().surfaceContainerHigh, 0.94);
        QPainter painter(this);
        m_backdrop.draw(painter, *this, paintKey({double(outline.rgba()), double(fill.rgba())}), [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            // Leaves room for outline and shadow inside the widget: the box ends 3 px above the
            // bottom, and its shadow, shifted 2 px down, still ends 1 px above it.
            const QRectF box = QRectF(rect()).adjusted(1.5, 1, -1.5, -3);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 28));
            p.drawRoundedRect(box.translated(0, 2), 20, 20);
            p.setPen(QPen(outline, 1));
            p.setBrush(fill);
            p.drawRoundedRect(box, 20, 20);
        });
    }

private:
    PaintedOnce m_backdrop;
};

QColor doneGreen() { return uiTheme().brightness == Brightness::dark ? QColor(0x22C55E) : QColor(0x166534); }

} // namespace

QStringList WritingRail::tilesFor(const QString& text, const QString& songKey)
{
    QStringList tiles = songChordsIn(text, 4);
    // The key's chords only fill the places the text leaves free. If the text gives G and Em and
    // the key offers C, G, Am and F, the tiles are G, Em, C, Am: the second G is skipped and F
    // finds the list full.
    for (const DiatonicChord& chord : quickChordsForSongKey(songKey)) {
        if (tiles.size() >= 4)
            break;
        const bool listed = std::any_of(tiles.cbegin(), tiles.cend(), [&](const QString& t) {
            return t.compare(chord.name, Qt::CaseInsensitive) == 0;
        });
        if (!listed)
            tiles.append(chord.name);
    }
    return tiles.mid(0, 4);
}

WritingRail::WritingRail(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("writingRail"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_tiles = new RailPanel(this);
    new QVBoxLayout(m_tiles);
    m_tiles->layout()->setContentsMargins(6, 8, 6, 10);
    m_tiles->layout()->setSpacing(6);
    row->addWidget(m_tiles, 0, Qt::AlignTop);
    m_rail = new RailPanel(this);
    m_rail->setObjectName(QStringLiteral("writingRail.rail"));
    m_rail->setFixedWidth(kRailWidth);
    new QVBoxLayout(m_rail);
    m_rail->layout()->setContentsMargins(4, 10, 4, 12);
    m_rail->layout()->setSpacing(6);
    row->addWidget(m_rail, 0, Qt::AlignTop);
    // The buttons hold their colour from construction, so a theme change needs new buttons, not
    // just a repaint.
    followTheme(this, [this] { rebuild(); });
}

bool WritingRail::setState(const State& state)
{
    // The lyrics notify on every keystroke; the rail only changes when what it shows does.
    if (m_built && state.dictating == m_state.dictating && state.expanded == m_state.expanded
        && state.rhymeOpen == m_state.rhymeOpen && state.tiles == m_state.tiles)
        return false;
    m_state = state;
    // Until this is set, setState() skips its comparison, so that a first state equal to the
    // default one still builds the buttons.
    m_built = true;
    rebuild();
    return true;
}

QStringList WritingRail::buttonLabels() const { return m_labels; }

void WritingRail::rebuild()
{
    for (QWidget* box : {m_tiles, m_rail}) {
        while (QLayoutItem* item = box->layout()->takeAt(0)) {
            // A rebuild can be started by the click of one of these very buttons, for example when
            // "more" changes the state, so the widget must outlive the current call. The layout
            // item is ours after takeAt() and goes at once, which also keeps the old buttons out
            // of the height sum below.
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
    }
    m_tiles->setVisible(!m_state.tiles.isEmpty());
    for (const QString& chord : std::as_const(m_state.tiles)) {
        auto* tile = new ChordTile(chord, m_tiles);
        // A fixed size takes effect at once, so the height sum at the end can read it before any
        // layout pass has run.
        tile->setFixedSize(tile->sizeHint());
        // The chord is captured by value because the tile list may be replaced while the tile
        // lives. onRecent is called without a check, so it has to be set whenever the state has
        // tiles.
        connect(tile, &QAbstractButton::clicked, this, [this, chord] { m_actions.onRecent(chord); });
        m_tiles->layout()->addWidget(tile);
    }

    const ColorScheme& c = uiColours();
    m_labels.clear();
    // Adds one button at the bottom of the rail and records its label, so m_labels follows the
    // order of these calls. An empty action still gives a button, which then does nothing.
    auto add = [this](const QString& icon, const QString& label, const QColor& colour,
                      const std::function<void()>& action) {
        auto* button = new RailButton(icon, label, colour, m_rail);
        button->setFixedSize(button->sizeHint());
        connect(button, &QAbstractButton::clicked, this, [action] {
            if (action)
                action();
        });
        m_rail->layout()->addWidget(button);
        m_labels.append(label);
    };
    if (m_actions.onDone)
        add(QStringLiteral("check"), QStringLiteral("done"), doneGreen(), m_actions.onDone);
    add(QStringLiteral("music_note"), QStringLiteral("chord"), c.primary, m_actions.onChord);
    add(QStringLiteral("short_text"), QStringLiteral("section"), c.tertiary.isValid() ? c.tertiary : c.secondary,
        m_actions.onSection);
    // An open rhyme panel keeps its button in the collapsed rail too. Collapsed with the panel
    // open and no dictation running, the rail reads done, chord, section, rhyme, more, with "done"
    // only if it has an action.
    if (m_state.expanded || m_state.rhymeOpen)
        add(QStringLiteral("format_quote"), QStringLiteral("rhyme"), c.secondary, m_actions.onRhyme);
    // A running dictation keeps "stop" in reach even when the rail is collapsed. Both labels call
    // the same onDictate, which has to tell starting from stopping itself.
    if (m_actions.onDictate && (m_state.expanded || m_state.dictating)) {
        if (m_state.dictating)
            add(QStringLiteral("graphic_eq"), QStringLiteral("stop"), c.error, m_actions.onDictate);
        else
            add(QStringLiteral("mic"), QStringLiteral("speak"), c.secondary, m_actions.onDictate);
    }
    add(m_state.expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
        m_state.expanded ? QStringLiteral("less") : QStringLiteral("more"), c.onSurfaceVariant,
        m_actions.onToggleExpanded);
    // Sized by hand: a layout asked in the middle of the row's own layout pass answers stale hints.
    for (QWidget* box : {m_tiles, m_rail}) {
        QLayout* layout = box->layout();
        const QMargins margins = layout->contentsMargins();
        // Four tiles, for example, need margins of 8 + 10, four times 44 and three gaps of 6,
        // which makes 212 px.
        int height = margins.top() + margins.bottom();
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget* w = layout->itemAt(i)->widget())
                height += w->height() + (i > 0 ? layout->spacing() : 0);
        }
        box->setFixedHeight(height);
    }
    adjustSize();
}

RailLayer::RailLayer(QWidget* page) : PassThroughLayer(page)
{
    m_row = new QWidget(this);
    m_row->show(); // counts as content before the layer itself first shows
    m_row->installEventFilter(this);
    setObjectName(QStringLiteral("railLayer"));
    auto* layout = new QHBoxLayout(m_row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    setGeometry(page->rect());
    raise();
}

// The rail must not be null; a null panel removes the one shown. The layer owns the panel it is
// given and deletes it once another takes its place. Passing the same widgets again leaves them
// where they are and only sizes and places the row anew.
void RailLayer::setContent(WritingRail* rail, QWidget* panel)
{
    auto* layout = static_cast<QHBoxLayout*>(m_row->layout());
    if (m_panel != panel) {
        if (m_panel)
            m_panel->deleteLater();
        m_panel = panel;
        if (panel) {
            panel->setParent(m_row);
            layout->insertWidget(0, panel, 0, Qt::AlignTop);
            panel->show();
        }
    }
    if (m_rail != rail) {
        m_rail = rail;
        rail->setParent(m_row);
        layout->addWidget(rail, 0, Qt::AlignTop);
        rail->show();
    }
    watchDrags(rail->rail());
    m_row->adjustSize();
    place(false);
    refresh();
}

void RailLayer::setPosition(std::optional<QPointF> position)
{
    m_position = position;
    // During a drag the row has to stay under the pointer, so it jumps to each position; otherwise
    // it glides there.
    place(!m_dragging);
}

void RailLayer::setWanted(bool wanted)
{
    m_wanted = wanted;
    refresh();
}

QRect RailLayer::area() const { return rect().adjusted(6, 0, -6, 0); }

void RailLayer::place(bool animated)
{
    if (!m_row)
        return;
    m_row->adjustSize();
    const QRect a = area();
    const QSize size = m_row->size();
    const QPointF f = m_position.value_or(QPointF(1.0, 0.5));
    // The fractions apply to the space the row leaves free, so 1.0 puts it flush with the far
    // edge. In a layer of 412 × 800 the area is 400 wide, and a row of 56 × 300 without a position
    // lands at x = 6 + 344 = 350 and y = 250. A row larger than the area starts at its left or top
    // edge.
    const QPoint target(a.left() + static_cast<int>(f.x() * std::max(0, a.width() - size.width())),
                        a.top() + static_cast<int>(f.y() * std::max(0, a.height() - size.height())));
    if (!animated || m_row->pos() == target) {
        m_row->move(target);
        return;
    }
    const QPoint from = m_row->pos();
    QPointer<QWidget> row = m_row;
    animate(m_row, 200, QEasingCurve::OutCubic, [row, from, target](double t) {
        if (row)
            row->move(from + (target - from) * t);
    });
}

void RailLayer::resizeEvent(QResizeEvent* event)
{
    PassThroughLayer::resizeEvent(event);
    place(false);
}

void RailLayer::watchDrags(QWidget* root)
{
    if (!root || root->property("railDragWatched").toBool())
        return;
    root->setProperty("railDragWatched", true);
    root->installEventFilter(this);
    // Buttons appear on every rebuild; watch them as they are added.
    for (QWidget* child : root->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool RailLayer::eventFilter(QObject* watched, QEvent* event)
{
    // The rhyme panel grows with its answers; the row keeps its place.
    if (watched == m_row && event->type() == QEvent::LayoutRequest) {
        // The base class handles the request before the row is measured and moved; its answer is
        // passed on unchanged.
        const bool result = PassThroughLayer::eventFilter(watched, event);
        place(false);
        refresh();
        return result;
    }
    if (event->type() == QEvent::ChildAdded && watched == (m_rail ? m_rail->rail() : nullptr)) {
        // The event arrives while the child is still being constructed, so it is treated as a
        // plain QWidget and only gets the filter.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->installEventFilter(this);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            // Global positions, because the row moves under the pointer during a drag and local
            // ones would shift with it. The press itself is passed on, so the button still reacts
            // to a tap.
            m_pressGlobal = m_lastGlobal = mouse->globalPosition();
        }
    } else if (event->type() == QEvent::MouseMove && m_pressed) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Below the start distance the press remains a tap. With a distance of 10, a move by 4 and
        // 5 px is not yet a drag, one by 4 and 6 px is.
        if (!m_dragging &&
            (mouse->globalPosition() - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                button->setDown(false);
        }
        if (m_dragging) {
            // m_lastGlobal still holds the press position at the first step, so the distance
            // covered before the drag began is not lost.
            const QPointF delta = mouse->globalPosition() - m_lastGlobal;
            m_lastGlobal = mouse->globalPosition();
            if (onDrag)
                onDrag(delta, area().size());
            // Kept from the button, which would otherwise show itself pressed again while the
            // pointer is over it.
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
        m_pressed = false;
        if (m_dragging) {
            // Cleared before onDragEnd, so that a setPosition() made from that callback glides
            // instead of jumping.
            m_dragging = false;
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                button->setDown(false);
            if (onDragEnd)
                onDragEnd();
            return true; // a drag is no tap
        }
    }
    return PassThroughLayer::eventFilter(watched, event);
}
