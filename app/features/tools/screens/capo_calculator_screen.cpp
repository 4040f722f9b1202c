/*
 * Works out at which fret each of five open-shape families sounds in the target key, and shows the
 * results as cards sorted by fret. The target comes from the song key or a key chip; setTarget
 * stores it, and rebuild then selects the matching chip, replaces the cards and rewrites the note.
 * In pick mode a click on a card passes its fret back through closeRouteOf.
 */
#include "features/tools/screens/capo_calculator_screen.h"

#include "features/chords/key_matching.h"
#include "features/lyrics/key_theory.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/section_label.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/theme/theme.h"
#include "kit/ui/chip.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr std::array<const char*, 5> kShapes{"C", "G", "D", "A", "E"};

// A name without a pitch class counts as 0, the same as C, so optionsFor needs no case for a
// missing value.
int pcOf(const QString& name) { return spellingPitchClass(name.toStdString()).value_or(0); }

// A flat rounded card for one option; clickable only in pick mode.
class OptionCard final : public QWidget
{
public:
    OptionCard(const CapoOption& option, bool pick, std::function<void(int)> onPick)
        : m_option(option)
        , m_pick(pick)
        , m_onPick(std::move(onPick))
    {
        setObjectName(QStringLiteral("capo.option.%1").arg(option.fret));
        if (pick)
            setCursor(Qt::PointingHandCursor);
        setMinimumHeight(72);
        auto* row = new QHBoxLayout(this);
        // The left margin keeps the texts clear of the painted circle, which starts at 16 and is
        // 40 wide; that leaves 16 px up to 72.
        row->setContentsMargins(72, 12, 16, 12);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // optionChords adds its remark above the same fret, so the two limits must change
        // together.
        const bool high = option.fret > 7;
        m_title = new TextLabel(CapoCalculatorScreen::optionTitle(option), &TypeScale::titleMedium,
            high ? &ColorScheme::onSurfaceVariant : &ColorScheme::onSurface);
        m_title->setObjectName(QStringLiteral("capo.title"));
        m_title->setWeight(800);
        m_subtitle = new TextLabel(CapoCalculatorScreen::optionChords(option), &TypeScale::bodyMedium,
            &ColorScheme::onSurfaceVariant);
        m_subtitle->setObjectName(QStringLiteral("capo.subtitle"));
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        if (pick)
            row->addWidget(new IconLabel(QStringLiteral("check"), 22, &ColorScheme::primary));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = uiColours();
        p.setPen(Qt::NoPen);
        p.setBrush(m_option.fret == 0 ? withOpacity(c.primaryContainer, 0.45) : c.surfaceContainer);
        p.drawRoundedRect(QRectF(rect()), 18, 18);
        const QRectF circle(16, height() / 2.0 - 20, 40, 40);
        p.setBrush(m_option.fret == 0 ? c.primary : c.surface);
        p.drawEllipse(circle);
        QFont font = uiTheme().text.titleMedium.font();
        font.setBold(true);
        p.setFont(font);
        p.setPen(m_option.fret == 0 ? c.onPrimary : c.onSurface);
        p.drawText(circle, Qt::AlignCenter, m_option.fret == 0 ? QStringLiteral("—") : QString::number(m_option.fret));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must still be over the card, so dragging off before letting go cancels the
        // choice.
        if (m_pick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onPick(m_option.fret);
    }

private:
    CapoOption m_option;
    bool m_pick;
    std::function<void(int)> m_onPick;
    TextLabel* m_title;
    TextLabel* m_subtitle;
};

} // namespace

CapoCalculatorScreen::CapoCalculatorScreen(const ToolLookup& tools, bool pick, const QString& songKey, QWidget* parent)
    : QWidget(parent)
    , m_pick(pick)
{
    setObjectName(QStringLiteral("capoScreen"));
    // A song key without a match leaves the target at its default, C.
    if (const auto key = capoKeyMatching(songKey.toStdString()))
        m_target = QString::fromLatin1(key->data(), qsizetype(key->size()));

    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(20, 20, 20, 32);
    column->setSpacing(12);
    column->addWidget(new SectionLabel(QStringLiteral("The song is in")));
    m_keys = new QWidget;
    auto* wrap = new WrapLayout(8, m_keys);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (std::string_view name : capoKeyNames()) {
        const QString key = QString::fromLatin1(name.data(), qsizetype(name.size()));
        auto* chip = new Chip(key);
        // rebuild finds the selected chip by this name, so the prefix must be the same in both
        // places.
        chip->setObjectName(QStringLiteral("capo.key.") + key);
        connect(chip, &QAbstractButton::clicked, this, [this, key] { setTarget(key); });
        wrap->addWidget(chip);
    }
    column->addWidget(m_keys);
    column->addSpacing(8);
    column->addWidget(new SectionLabel(QStringLiteral("Play it with open shapes")));
    m_options = new QVBoxLayout;
    m_options->setSpacing(10);
    column->addLayout(m_options);
    if (m_pick) {
        auto* hint = new TextLabel(QStringLiteral("Tap an option to save it to the song."), &TypeScale::bodySmall,
            &ColorScheme::primary);
        hint->setObjectName(QStringLiteral("capo.hint"));
        column->addWidget(hint);
    }
    auto* note = new TextLabel(QString(), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    note->setObjectName(QStringLiteral("capo.note"));
    note->setWordWrap(true);
    m_note = note;
    column->addWidget(note);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(list, 480));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ToolScaffold(tools, QStringLiteral("capo"), scroll, {}, nullptr, this));
    // Comes last, since rebuild uses the chip row, the options layout and the note made above.
    rebuild();
}

QList<CapoOption> CapoCalculatorScreen::optionsFor(const QString& target)
{
    QList<CapoOption> options;
    for (const char* shape : kShapes) {
        const QString name = QString::fromLatin1(shape);
        // The capo raises a shape by its fret, so the fret is the distance up from shape to
        // target, 0 to 11. The % operator keeps a negative sign, hence the added 12: for G with A
        // shapes, 7 - 9 = -2 becomes 10.
        options << CapoOption{(((pcOf(target) - pcOf(name)) % 12) + 12) % 12, name};
    }
    // For G the order is G 0, E 3, D 5, C 7, A 10. The five shapes have different pitch classes,
    // so no two frets are equal and the cards' object names stay unique.
    std::sort(options.begin(), options.end(), [](const CapoOption& a, const CapoOption& b) { return a.fret < b.fret; });
    return options;
}

QString CapoCalculatorScreen::optionTitle(const CapoOption& option)
{
    if (option.fret == 0)
        return QStringLiteral("No capo — play ") + option.shape + QStringLiteral(" shapes");
    return QStringLiteral("Capo %1 · %2 shapes").arg(option.fret).arg(option.shape);
}

QString CapoCalculatorScreen::optionChords(const CapoOption& option)
{
    const QList<DiatonicChord> chords = diatonicChords(option.shape);
    QStringList names;
    // The degrees I, IV, V and vi counted from 0: C shapes give C · F · G · Am. A shorter list
    // just leaves names out.
    for (int i : {0, 3, 4, 5})
        if (i < chords.size())
            names << chords[i].name;
    QString line = names.join(QStringLiteral(" · "));
    if (option.fret > 7)
        line += QStringLiteral(" · high on the neck");
    return line;
}

// The key isn't checked against the chip row: one outside it leaves no chip selected, though cards
// are still built.
void CapoCalculatorScreen::setTarget(const QString& key)
{
    m_target = key;
    rebuild();
}

void CapoCalculatorScreen::rebuild()
{
    for (Chip* chip : m_keys->findChildren<Chip*>())
        chip->setSelected(chip->objectName() == QStringLiteral("capo.key.") + m_target);
    // takeAt returns null once the layout is empty. Deleting the item it hands over leaves the
    // widget alive, so the old card is hidden and detached at once, to be neither seen nor found
    // by name beside the new ones, and deleteLater destroys it from the event loop.
    while (QLayoutItem* item = m_options->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    for (const CapoOption& option : optionsFor(m_target))
        m_options->addWidget(new OptionCard(option, m_pick, [this](int fret) { closeRouteOf(this, fret); }));
    // The cast holds because the constructor stores a TextLabel in m_note, which is declared as a
    // plain QWidget.
    static_cast<TextLabel*>(m_note)->setText(
        QStringLiteral("The chord names in your sheet stay the shape names — the capo makes them sound in ") + m_target
        + QStringLiteral("."));
}
