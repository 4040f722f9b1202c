/*
 * Builds the chips, the major/minor switch and the listen button for choosing a musical key, and
 * turns each click into a signal. The sheet stores no key: its owner has to pass the current one
 * to show, which sets the controls from those two values. The constructor ends with the same call,
 * so the first state and later ones take one path.
 */
#include "features/voice/screens/hum_key_sheet.h"

#include "features/voice/hum_tracker.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/text_label.h"

#include <QVBoxLayout>

HumKeySheet::HumKeySheet(std::optional<int> keyRoot, bool minor, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("humKey"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(12);
    auto* title = new TextLabel(QStringLiteral("Snap to a key"), &TypeScale::titleLarge);
    title->setWeight(800);
    column->addWidget(title);
    auto* text = new TextLabel(QStringLiteral("Nobody hums to the cent — pick the key you're in and every note locks "
                                              "to its scale, so nothing lands a half-step off. Hear it first to find "
                                              "your root."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    text->setWordWrap(true);
    column->addWidget(text);

    auto* keys = new QWidget;
    auto* flow = new WrapLayout(8, keys);
    m_any = new Chip(QStringLiteral("Any"));
    m_any->setObjectName(QStringLiteral("humKey.any"));
    connect(m_any, &QAbstractButton::clicked, this, [this] { emit keyPicked(-1); });
    flow->addWidget(m_any);
    for (int pc = 0; pc < 12; ++pc) {
        auto* chip = new Chip(QString::fromStdString(HumTracker::keyName(pc)));
        chip->setObjectName(QStringLiteral("humKey.") + QString::number(pc));
        // Captures pc by value, since the loop variable is gone by the time a chip is clicked.
        connect(chip, &QAbstractButton::clicked, this, [this, pc] { emit keyPicked(pc); });
        flow->addWidget(chip);
        m_keys[std::size_t(pc)] = chip;
    }
    column->addWidget(keys);

    // Segment order matters: index 0 is major and 1 is minor, here, in the handler below and in
    // show.
    m_mode = new SegmentedControl(QStringLiteral("humKey.mode"),
        {{QStringLiteral("Major"), {}, QStringLiteral("major")}, {QStringLiteral("Minor"), {}, QStringLiteral("minor")}},
        minor ? 1 : 0);
    connect(m_mode, &SegmentedControl::picked, this, [this](int index) { emit minorPicked(index == 1); });
    column->addWidget(m_mode);

    m_hear = new Button(QStringLiteral("Hear it"), ButtonKind::tonal);
    m_hear->setObjectName(QStringLiteral("humKey.hear"));
    m_hear->setIconName(QStringLiteral("volume_up"));
    connect(m_hear, &QAbstractButton::clicked, this, [this] { emit hearRequested(); });
    column->addWidget(m_hear, 0, Qt::AlignLeft);
    show(keyRoot, minor);
}

// An empty keyRoot equals no pitch class, so the Any chip alone is selected and the mode and
// listen controls are disabled; a root of 9 selects just m_keys[9]. This overload hides
// QWidget::show(), so making the sheet visible through a HumKeySheet pointer takes setVisible or
// the qualified QWidget::show().
void HumKeySheet::show(std::optional<int> keyRoot, bool minor)
{
    m_any->setSelected(!keyRoot);
    for (int pc = 0; pc < 12; ++pc)
        m_keys[std::size_t(pc)]->setSelected(keyRoot == pc);
    m_mode->setSelectedIndex(minor ? 1 : 0);
    m_mode->setEnabled(keyRoot.has_value());
    m_hear->setEnabled(keyRoot.has_value());
}
