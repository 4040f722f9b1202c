/*
 * Builds the controls of the tempo and gap trainers and keeps them in step with the shared
 * MetronomeSettings. A control writes its new value into the settings, then calls rebuild to have
 * the change shown and applyStructural to have it played; the target slider holds back the second
 * call until its change ends. refresh() goes the other way, from settings to widgets, and is also
 * what keeps the steppers within their limits. build() has to run before refresh(), because it
 * creates the widgets that refresh() uses.
 */
#include "features/metronome/screens/metronome_trainers.h"

#include "features/metronome/screens/metronome_controls.h"
#include "kit/ui/slider.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using metronome_ui::stepButton;

namespace {

TextLabel* rowLabel(const QString& text, QWidget* parent)
{
    return new TextLabel(text, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, parent);
}

} // namespace

// The settings are held by reference and the control handlers capture this, so the settings must
// outlive this object, and this object must stay alive for as long as the controls can signal. The
// owner serves as the connections' context: Qt drops them when it is destroyed.
MetronomeTrainers::MetronomeTrainers(MetronomeSettings& settings, QObject* owner, Actions actions)
    : m_s(settings), m_owner(owner), m_actions(std::move(actions))
{
}

// Builds the layout and connections only; texts, visibility and enabled states wait for refresh().
// The caller places both widgets: one is returned and the other is written to gap, whose previous
// value is overwritten.
QWidget* MetronomeTrainers::build(QWidget* parent, QWidget*& gap)
{
    // Tempo trainer.
    auto* tempo = new QWidget(parent);
    auto* column = new QVBoxLayout(tempo);
    column->setContentsMargins(0, 0, 0, 0);
    // The "-" is a placeholder subtitle that refresh() replaces with the trainer's summary.
    m_tempoTrainer = new SwitchRow(QStringLiteral("Speed up while I practise"), QStringLiteral("-"), tempo);
    m_tempoTrainer->setObjectName(QStringLiteral("tempoTrainer"));
    // The setting is written before either callback runs, so both work from the new state. The
    // other handlers keep this order too.
    QObject::connect(m_tempoTrainer, &SwitchRow::toggled, m_owner, [this](bool on) {
        m_s.trainerOn = on;
        m_actions.rebuild();
        m_actions.applyStructural();
    });
    column->addWidget(m_tempoTrainer);
    m_tempoTrainerBody = new QWidget(tempo);
    auto* body = new QVBoxLayout(m_tempoTrainerBody);
    body->setContentsMargins(0, 0, 0, 0);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(rowLabel(QStringLiteral("Target"), m_tempoTrainerBody));
    // Keep this range equal to the clamp in refresh().
    m_target = new Slider(10, 400, m_tempoTrainerBody);
    m_target->setObjectName(QStringLiteral("tempoTrainer.target"));
    m_target->setFocusPolicy(Qt::NoFocus);
    m_target->setValueLabel([](double v) { return QString::number(std::lround(v)); });
    // Runs for each change of the slider: the value is rounded to a whole BPM and shown, but not
    // yet handed to the engine.
    QObject::connect(m_target, &Slider::changed, m_owner, [this](double v) {
        m_s.trainerTarget = int(std::lround(v));
        m_actions.rebuild();
    });
    // The engine gets the target once, when the change ends, not for every value passed on the
    // way.
    QObject::connect(m_target, &Slider::changeEnded, m_owner, [this](double) { m_actions.applyStructural(); });
    targetRow->addWidget(m_target, 1);
    m_targetValue = new TextLabel(QString(), &TypeScale::titleSmall, &ColorScheme::onSurface, m_tempoTrainerBody);
    // A fixed width keeps the slider from changing length as the number goes from two digits to
    // three.
    m_targetValue->setFixedWidth(36);
    m_targetValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    targetRow->addWidget(m_targetValue);
    body->addLayout(targetRow);

    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(6);
    // Makes a click handler that adds delta to the chosen settings field. The handler holds its
    // own copies of field and delta, so it stays valid after build() returns. It checks no limits:
    // refresh() must disable the button once a limit is reached. With trainerStep at 2, a click on
    // minus stores 1, and the next refresh() turns minus off.
    const auto stepper = [this](int MetronomeSettings::*field, int delta) {
        return [this, field, delta]() {
            m_s.*field += delta;
            m_actions.rebuild();
            m_actions.applyStructural();
        };
    };
    m_stepMinus = stepButton(QStringLiteral("remove"), QStringLiteral("tempoTrainer.stepMinus"), QStringLiteral("Smaller step"), m_tempoTrainerBody);
    m_stepPlus = stepButton(QStringLiteral("add"), QStringLiteral("tempoTrainer.stepPlus"), QStringLiteral("Larger step"), m_tempoTrainerBody);
    m_everyMinus = stepButton(QStringLiteral("remove"), QStringLiteral("tempoTrainer.everyMinus"), QStringLiteral("Fewer bars"), m_tempoTrainerBody);
    m_everyPlus = stepButton(QStringLiteral("add"), QStringLiteral("tempoTrainer.everyPlus"), QStringLiteral("More bars"), m_tempoTrainerBody);
    QObject::connect(m_stepMinus, &QAbstractButton::clicked, m_owner, stepper(&MetronomeSettings::trainerStep, -1));
    QObject::connect(m_stepPlus, &QAbstractButton::clicked, m_owner, stepper(&MetronomeSettings::trainerStep, +1));
    QObject::connect(m_everyMinus, &QAbstractButton::clicked, m_owner, stepper(&MetronomeSettings::trainerBars, -1));
    QObject::connect(m_everyPlus, &QAbstractButton::clicked, m_owner, stepper(&MetronomeSettings::trainerBars, +1));
    m_stepValue = new TextLabel(QString(), &TypeScale::titleSmall, &ColorScheme::onSurface, m_tempoTrainerBody);
    m_everyValue = new TextLabel(QString(), &TypeScale::titleSmall, &ColorScheme::onSurface, m_tempoTrainerBody);
    stepRow->addWidget(rowLabel(QStringLiteral("Step"), m_tempoTrainerBody));
    stepRow->addWidget(m_stepMinus);
    stepRow->addWidget(m_stepValue);
    stepRow->addWidget(m_stepPlus);
    stepRow->addStretch();
    stepRow->addWidget(rowLabel(QStringLiteral("Every"), m_tempoTrainerBody));
    stepRow->addWidget(m_everyMinus);
    stepRow->addWidget(m_everyValue);
    stepRow->addWidget(m_everyPlus);
    body->addLayout(stepRow);
    column->addWidget(m_tempoTrainerBody);

    // Gap trainer.
    gap = new QWidget(parent);
    auto* gapColumn = new QVBoxLayout(gap);
    gapColumn->setContentsMargins(0, 0, 0, 0);
    m_gapTrainer = new SwitchRow(QStringLiteral("Drop the click out"), QStringLiteral("-"), gap);
    m_gapTrainer->setObjectName(QStringLiteral("gapTrainer"));
    QObject::connect(m_gapTrainer, &SwitchRow::toggled, m_owner, [this](bool on) {
        m_s.gapOn = on;
        m_actions.rebuild();
        m_actions.applyStructural();
    });
    gapColumn->addWidget(m_gapTrainer);
    m_gapTrainerBody = new QWidget(gap);
    auto* gapRow = new QHBoxLayout(m_gapTrainerBody);
    gapRow->setContentsMargins(0, 0, 0, 0);
    gapRow->setSpacing(6);
    m_playMinus = stepButton(QStringLiteral("remove"), QStringLiteral("gapTrainer.playMinus"), QStringLiteral("Fewer bars"), m_gapTrainerBody);
    m_playPlus = stepButton(QStringLiteral("add"), QStringLiteral("gapTrainer.playPlus"), QStringLiteral("More bars"), m_gapTrainerBody);
    m_muteMinus = stepButton(QStringLiteral("remove"), QStringLiteral("gapTrainer.muteMinus"), QStringLiteral("Fewer silent bars"), m_gapTrainerBody);
    m_mutePlus = stepButton(QStringLiteral("add"), QStringLiteral("gapTrainer.mutePlus"), QStringLiteral("More silent bars"), m_gapTrainerBody);
    // The same stepper factory serves the gap fields; only the limits set in refresh() differ.
    QObject::connect(m_playMinus, &QAbstractButton::clicked, m_owner, stepper(&MetronomeSettings::gapPlay, -1));
    QObject::connect(m_playPlus, &QAbstractButton::clicked, m_owner, stepper(&MetronomeSettings::gapPlay, +1));
    QObject::connect(m_muteMinus, &QAbstractButton::clicked, m_owner, stepper(&MetronomeSettings::gapMute, -1));
    QObject::connect(m_mutePlus, &QAbstractButton::clicked, m_owner, stepper(&MetronomeSettings::gapMute, +1));
    m_playValue = new TextLabel(QString(), &TypeScale::titleSmall, &ColorScheme::onSurface, m_gapTrainerBody);
    m_muteValue = new TextLabel(QString(), &TypeScale::titleSmall, &ColorScheme::onSurface, m_gapTrainerBody);
    gapRow->addWidget(rowLabel(QStringLiteral("Play"), m_gapTrainerBody));
    gapRow->addWidget(m_playMinus);
    gapRow->addWidget(m_playValue);
    gapRow->addWidget(m_playPlus);
    gapRow->addStretch();
    gapRow->addWidget(rowLabel(QStringLiteral("Mute"), m_gapTrainerBody));
    gapRow->addWidget(m_muteMinus);
    gapRow->addWidget(m_muteValue);
    gapRow->addWidget(m_mutePlus);
    gapColumn->addWidget(m_gapTrainerBody);
    return tempo;
}

// Writes the current settings into all the controls. Call it after any change to the settings,
// including one made elsewhere such as applying a preset, or the texts and stepper limits go
// stale.
void MetronomeTrainers::refresh()
{
    using namespace metronome_text;
    // Finds the row's subtitle label by its text and names it after the row, for example
    // "tempoTrainer.subtitle". It has to run after setSubtitle, since the match is against the
    // current subtitle.
    const auto name = [](SwitchRow* row, const QString& part) {
        for (TextLabel* l : row->findChildren<TextLabel*>())
            if (l->text() == row->subtitle())
                l->setObjectName(row->objectName() + QLatin1Char('.') + part);
    };
    m_tempoTrainer->setChecked(m_s.trainerOn);
    m_tempoTrainer->setSubtitle(tempoTrainerSubtitle(m_s.trainerStep, m_s.trainerBars, m_s.trainerTarget));
    name(m_tempoTrainer, QStringLiteral("subtitle"));
    m_tempoTrainerBody->setVisible(m_s.trainerOn);
    // During a drag the slider keeps its own position; writing back the rounded setting, 120 for
    // 120.4, would move it under the pointer. The clamp affects the slider alone, and the label
    // beside it shows the stored number.
    if (!m_target->isDragging())
        m_target->setValue(std::clamp(double(m_s.trainerTarget), 10.0, 400.0));
    m_targetValue->setText(QString::number(m_s.trainerTarget));
    m_stepValue->setText(QStringLiteral("+") + QString::number(m_s.trainerStep));
    m_everyValue->setText(bars(m_s.trainerBars));
    // These limits are what bounds the steppers: a step of 1 to 20 BPM, every 1 to 16 bars. At 20
    // the plus button is off, so its handler cannot store 21.
    m_stepMinus->setEnabled(m_s.trainerStep > 1);
    m_stepPlus->setEnabled(m_s.trainerStep < 20);
    m_everyMinus->setEnabled(m_s.trainerBars > 1);
    m_everyPlus->setEnabled(m_s.trainerBars < 16);

    m_gapTrainer->setChecked(m_s.gapOn);
    m_gapTrainer->setSubtitle(gapTrainerSubtitle(m_s.gapPlay, m_s.gapMute));
    name(m_gapTrainer, QStringLiteral("subtitle"));
    m_gapTrainerBody->setVisible(m_s.gapOn);
    m_playValue->setText(bars(m_s.gapPlay));
    m_muteValue->setText(bars(m_s.gapMute));
    // Played bars run from 1 to 16 and silent bars from 1 to 8. Neither can be stepped down to 0;
    // the switch is what turns the trainer off.
    m_playMinus->setEnabled(m_s.gapPlay > 1);
    m_playPlus->setEnabled(m_s.gapPlay < 16);
    m_muteMinus->setEnabled(m_s.gapMute > 1);
    m_mutePlus->setEnabled(m_s.gapMute < 8);
}
