/*
 * Draws the coloured panel at the top of the song editor and turns clicks on it into signals. The
 * constructor lays out the fixed parts, and the set methods fill them from values the editor
 * passes in; clicks go back as signals, while the title is tied both ways to its TextController.
 * The panel and the look's tile are painted together in paintEvent, the tile being only a click
 * target with properties that say what to draw. Dots and pills are rebuilt as a whole, but only
 * when their values differ from those last shown.
 */
#include "features/notes/screens/editor/song_hero_header.h"

#include "kit/furniture/text_controller.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QColor white(double opacity) { return withOpacity(Qt::white, opacity); }

// A rounded translucent pill: icon, one elided line, and a drop-down arrow.
class HeroPill : public QAbstractButton
{
public:
    HeroPill(const QString& icon, const QString& text, QWidget* parent) : QAbstractButton(parent), m_icon(icon)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setToolTip(text);
    }
    void setIcon(const QString& icon)
    {
        m_icon = icon;
        update();
    }
    // Text is measured in the same bold 12 px font that paintEvent uses, and counts for at most
    // 180 px. The other parts add 60, so a text of 40 px asks for a pill 100 wide, and a long one
    // for 240.
    QSize sizeHint() const override
    {
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(12);
        const int w = std::min(QFontMetrics(f).horizontalAdvance(text()), 180);
        return {w + 14 + 6 + 16 + 24, 30};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(white(0.28), 1));
        p.setBrush(white(0.16));
        // The inset of half a pixel centres the 1 px outline on whole pixels and keeps it inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        paintIcon(p, QRectF(10, 8, 14, 14), m_icon, 14, Qt::white);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(Qt::white);
        // The text starts after the icon, which ends at 24, and stops 22 px short of the right
        // edge, where the arrow is drawn. A pill 100 wide leaves 50 px for it; what does not fit
        // is elided, and the tooltip has it in full.
        const QRectF textRect(28, 0, width() - 28 - 22, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textRect.width())));
        paintIcon(p, QRectF(width() - 22, 7, 16, 16), QStringLiteral("arrow_drop_down"), 16, Qt::white);
    }

private:
    QString m_icon;
};

// A click target drawn by its parent (the look's tile is painted with the panel).
class ClickArea : public QAbstractButton
{
public:
    explicit ClickArea(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    // Left empty so that the button does not paint over the tile that its parent has drawn beneath
    // it.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

QString albumPillLabel(const QString& albumName) { return albumName.isEmpty() ? QStringLiteral("Album") : albumName; }
QString keyPillLabel(const QString& key) { return key.trimmed().isEmpty() ? QStringLiteral("Key") : key.trimmed(); }
QString capoPillLabel(const QString& capo)
{
    return capo.trimmed().isEmpty() ? QStringLiteral("Capo") : QStringLiteral("Capo ") + capo.trimmed();
}
QString timePillLabel(const QString& time) { return time.trimmed().isEmpty() ? QStringLiteral("Time") : time.trimmed(); }
QString tagsPillLabel(const QStringList& tags)
{
    if (tags.isEmpty())
        return QStringLiteral("Tags");
    if (tags.size() <= 2)
        return tags.join(QStringLiteral(" \u00B7 "));
    // Counts the tags that are not shown: "folk", "slow" and "live" give "folk +2".
    return tags.first() + QStringLiteral(" +") + QString::number(tags.size() - 1);
}

SongHeroHeader::SongHeroHeader(TextController& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("songEditor.header"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* tile = new ClickArea(this);
    tile->setObjectName(QStringLiteral("songEditor.lookTile"));
    tile->setToolTip(QStringLiteral("Change appearance"));
    tile->setFixedSize(52, 52);
    connect(tile, &QAbstractButton::clicked, this, &SongHeroHeader::lookClicked);
    m_tile = tile;
    top->addWidget(m_tile);

    m_titleEdit = new QLineEdit(this);
    m_titleEdit->setObjectName(QStringLiteral("songEditor.title"));
    m_titleEdit->setPlaceholderText(QStringLiteral("Song title"));
    m_titleEdit->setText(title.text());
    m_titleEdit->setStyleSheet(QStringLiteral(
        "QLineEdit{background:rgba(255,255,255,36);color:white;border:none;border-radius:12px;"
        "padding:8px 12px;font-size:20px;font-weight:bold;}"));
    // textEdited comes from typing alone, not from setText, so a title set by code is not sent
    // back to the controller.
    connect(m_titleEdit, &QLineEdit::textEdited, &title, &TextController::setText);
    connect(&title, &TextController::textChanged, m_titleEdit, [this](const QString& text) {
        // While typing, the controller's signal arrives with the text the field already has.
        // Setting it again would move the caret to the end, so equal text is skipped.
        if (m_titleEdit->text() != text)
            m_titleEdit->setText(text);
    });
    top->addWidget(m_titleEdit, 1);
    column->addLayout(top);

    m_statusArea = new QWidget(this);
    auto* statusColumn = new QVBoxLayout(m_statusArea);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(8);
    m_status = new HeroPill(QStringLiteral("timelapse"), QStringLiteral("In progress"), m_statusArea);
    m_status->setObjectName(QStringLiteral("songEditor.status"));
    // The member is a plain QWidget pointer because HeroPill is known only in this source file;
    // the cast gives back the button whose signal is needed.
    connect(static_cast<QAbstractButton*>(m_status), &QAbstractButton::clicked, this, &SongHeroHeader::statusClicked);
    statusColumn->addWidget(m_status, 0, Qt::AlignLeft);
    m_dots = new QWidget(m_statusArea);
    m_dots->setObjectName(QStringLiteral("songEditor.dots"));
    new WrapLayout(12, m_dots);
    statusColumn->addWidget(m_dots);
    column->addWidget(m_statusArea);

    m_pills = new QWidget(this);
    m_pills->setObjectName(QStringLiteral("songEditor.pills"));
    new WrapLayout(8, m_pills);
    column->addWidget(m_pills);
    // The theme's colour serves until setLook is called.
    m_colour = uiColours().primary;
}

// Takes the song's own colour, or the theme's primary when it has none, and makes it more vivid
// for the panel. Without an icon of its own the song shows a glyph that depends on whether it has
// recordings.
void SongHeroHeader::setLook(const Appearance& appearance, const QString& photoPath, bool hasRecordings)
{
    const QColor base = appearance.color() ? QColor::fromRgba(*appearance.color()) : uiColours().primary;
    m_colour = toQColor(vividize(Argb(base.rgba())));
    // The tile paints itself from these properties.
    m_tile->setProperty("photo", photoPath);
    m_tile->setProperty("glyph", appearance.icon().value_or(
        hasRecordings ? QStringLiteral("graphic_eq") : QStringLiteral("lyrics")));
    m_tile->update();
    // The repaint of the header is what shows the new tile, since paintEvent here reads the photo
    // and glyph properties.
    update();
}

void SongHeroHeader::setStatus(bool finished, bool shown)
{
    m_statusArea->setVisible(shown);
    // Valid because the constructor puts nothing but a HeroPill in this member.
    auto* pill = static_cast<HeroPill*>(m_status);
    pill->setText(finished ? QStringLiteral("Finished") : QStringLiteral("In progress"));
    pill->setIcon(finished ? QStringLiteral("check_circle") : QStringLiteral("timelapse"));
    pill->setProperty("finished", finished);
    // The two texts differ in width and sizeHint follows the text, so the layout has to ask again.
    pill->updateGeometry();
}

void SongHeroHeader::setMarks(const JourneyMarks& marks)
{
    // Typing asks on every key; the dots change only when a milestone does.
    if (m_marks && *m_marks == marks)
        return;
    m_marks = marks;
    auto* layout = m_dots->layout();
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::pair<const char*, bool> items[] = {{"Words", marks.words}, {"Chords", marks.chords},
        {"Audio", marks.audio}, {"Demo", marks.demo}, {"Gig", marks.gig}};
    // The label also names the dot: "Words" becomes "songEditor.dot.words", and the reached
    // property carries its state.
    for (const auto& [label, reached] : items) {
        auto* dot = new QWidget(m_dots);
        dot->setObjectName(QStringLiteral("songEditor.dot.") + QString::fromLatin1(label).toLower());
        dot->setProperty("reached", reached);
        auto* row = new QHBoxLayout(dot);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(new IconLabel(reached ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
            16, reached ? white(1.0) : white(0.45), dot));
        auto* text = new TextLabel(QString::fromLatin1(label), &TypeScale::labelMedium, &ColorScheme::onSurface, dot);
        text->setColour(reached ? white(1.0) : white(0.6));
        text->setWeight(reached ? QFont::Black : QFont::Normal);
        row->addWidget(text);
        layout->addWidget(dot);
    }
}

void SongHeroHeader::setPills(const QList<Pill>& pills)
{
    // Compares name, icon and text in order, so a change in any pill, or in their order, rebuilds
    // the row. As with the marks, the first call builds even an empty list.
    if (m_pillList && *m_pillList == pills)
        return;
    m_pillList = pills;
    auto* layout = m_pills->layout();
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& p : pills) {
        auto* pill = new HeroPill(p.icon, p.text, m_pills);
        pill->setObjectName(QStringLiteral("songEditor.pill.") + p.name);
        // The name is copied into the lambda because p refers to an element of the caller's list.
        connect(pill, &QAbstractButton::clicked, this, [this, name = p.name]() { emit pillClicked(name); });
        layout->addWidget(pill);
    }
}

// Fills the panel with a diagonal gradient from the look's colour to the same colour at 68 % of
// each channel, so that 200 becomes 136. Then it draws the tile over it, at the place the layout
// gave the click area.
void SongHeroHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, m_colour);
    const QColor darker = QColor::fromRgbF(m_colour.redF() * 0.68, m_colour.greenF() * 0.68, m_colour.blueF() * 0.68);
    g.setColorAt(1, darker);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), 24, 24);

    // The look's tile.
    const QRectF tile = QRectF(m_tile->geometry());
    QPainterPath clip;
    clip.addRoundedRect(tile, 12, 12);
    const QString photo = m_tile->property("photo").toString();
    QImage image;
    if (!photo.isEmpty())
        image.load(photo);
    // An empty path and a photo that cannot be loaded both leave the image null and lead to the
    // glyph.
    if (!image.isNull()) {
        p.save();
        p.setClipPath(clip);
        // Scaled to cover the tile and then centred, with the clip cutting off the rest: a photo
        // of 200 x 100 becomes 104 x 52 for the 52 px tile and is drawn 26 px to the left.
        const QImage scaled = image.scaled(tile.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(tile.topLeft() - QPointF((scaled.width() - tile.width()) / 2, (scaled.height() - tile.height()) / 2), scaled);
        p.restore();
    } else {
        p.setBrush(white(0.2));
        p.setPen(QPen(white(0.35), 1));
        p.drawPath(clip);
        paintIcon(p, tile, m_tile->property("glyph").toString(), 26, Qt::white);
    }
}
