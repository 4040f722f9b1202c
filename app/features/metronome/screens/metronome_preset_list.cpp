/*
 * Shows the saved presets as chips, or a hint when the list is empty, and passes taps and holds on
 * to the page. build makes the empty box and has to come before refresh. refresh marks the presets
 * that match the live settings, and returns early while names and marks are the same as last time.
 * The list and the settings belong to the page and are read here by reference; changes go through
 * the actions, after which the page calls refresh again.
 */
#include "features/metronome/screens/metronome_preset_list.h"

#include "features/metronome/screens/metronome_controls.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QVBoxLayout>

using metronome_ui::clearLayout;

MetronomePresetList::MetronomePresetList(const MetronomeSettings& settings, const QList<MetronomePreset>& presets,
    QObject* owner, Actions actions)
    : m_s(settings), m_presets(presets), m_owner(owner), m_actions(std::move(actions))
{
}

QWidget* MetronomePresetList::build(QWidget* parent)
{
    m_presetBox = new QWidget(parent);
    new QVBoxLayout(m_presetBox);
    m_presetBox->layout()->setContentsMargins(0, 0, 0, 0);
    return m_presetBox;
}

void MetronomePresetList::refresh()
{
    // The live settings in preset form, made under a null name because they serve for comparison
    // alone.
    const MetronomePreset current = m_s.toPreset(QString());
    QString key;
    // Each preset adds its name and a bar, with a star if it matches: "A" and "B" with B matching
    // give "A|B*|".
    for (const MetronomePreset& p : m_presets)
        key += p.name + (p.matches(current) ? QStringLiteral("*|") : QStringLiteral("|"));
    // A null stored key means that nothing was built yet, so the first call goes on even with no
    // presets, when the new key is null as well.
    if (key == m_presetsKey && !m_presetsKey.isNull())
        return;
    // Storing a non-null string for an empty list keeps "built with no presets" apart from "never
    // built".
    m_presetsKey = key.isNull() ? QStringLiteral("") : key;
    QLayout* column = m_presetBox->layout();
    clearLayout(column);
    if (m_presets.isEmpty()) {
        auto* hint = new TextLabel(QStringLiteral("Set everything up for an exercise, then save it with the bookmark on the "
                                                  "dial — e.g. \"Guitar fast practice\"."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, m_presetBox);
        hint->setObjectName(QStringLiteral("metronomeScreen.presetsHint"));
        hint->setWordWrap(true);
        column->addWidget(hint);
        return;
    }
    auto* chips = new QWidget(m_presetBox);
    auto* wrap = new WrapLayout(8, chips);
    for (int i = 0; i < m_presets.size(); ++i) {
        // Copied, so that the tap handler keeps its own preset and does not refer into a list that
        // may change.
        const MetronomePreset preset = m_presets[i];
        auto* chip = new OptionPill(preset.name, preset.matches(current), chips);
        chip->setObjectName(QStringLiteral("presetChip.%1").arg(i));
        chip->setFocusPolicy(Qt::NoFocus);
        QObject::connect(chip, &QAbstractButton::clicked, m_owner, [this, preset]() { m_actions.apply(preset); });
        // The hold passes a position, which is right only while the chips mirror the list; refresh
        // has to follow a removal so that the later chips get their new numbers.
        QObject::connect(chip, &OptionPill::longPressed, m_owner, [this, i]() { m_actions.remove(i); });
        wrap->addWidget(chip);
    }
    column->addWidget(chips);
    auto* caption = new TextLabel(QStringLiteral("Tap to load everything · hold to remove · saving the same name updates it."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, m_presetBox);
    caption->setWordWrap(true);
    column->addWidget(caption);
}
