/*
 * Fills a wrapping row with drop pills for the metronome's settings and turns each choice back
 * into a change. build makes the empty row and has to run before refresh, which compares a key of
 * the current values with the last one and, when they differ, clears the row and makes the pills
 * anew. The meter and the visual are set through the page's actions; the other pills write the
 * shared settings themselves and then ask the page to rebuild. The page's rebuild calls refresh
 * again, so a choice comes back as a changed key and fresh pills.
 */
#include "features/metronome/screens/metronome_options.h"

#include "features/metronome/screens/metronome_controls.h"
#include "kit/furniture/wrap_layout.h"

#include <QWidget>

using metronome_ui::clearLayout;

// Settings and capabilities are kept by reference, so both must outlive this object; refresh reads
// their values at the time it is called.
MetronomeOptions::MetronomeOptions(MetronomeSettings& settings, const MetronomeCapabilities& caps, Actions actions)
    : m_s(settings), m_caps(caps), m_actions(std::move(actions))
{
}

QWidget* MetronomeOptions::build(QWidget* parent)
{
    m_options = new QWidget(parent);
    new WrapLayout(8, m_options);
    return m_options;
}

void MetronomeOptions::refresh(MetronomeVisual visual)
{
    using namespace metronome_text;
    // Joins the values that decide the pills and their texts, so a dotted 6/8 starts the key with
    // "6/8/1/". A setting newly shown in the row has to be added here too, or a change to it alone
    // would leave the old pill standing. The capabilities are not part of the key.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8/%9/%10/%11")
                            .arg(m_s.beats)
                            .arg(m_s.den)
                            .arg(m_s.dotted)
                            .arg(m_s.sub)
                            .arg(soundIndex(m_s.sound))
                            .arg(int(visual))
                            .arg(m_s.swing)
                            .arg(m_s.countIn)
                            .arg(m_s.poly)
                            .arg(m_s.randomMute)
                            .arg(m_optionsKey.isEmpty() ? 0 : 1);
    if (key == m_optionsKey)
        return;
    m_optionsKey = key;
    QLayout* row = m_options->layout();
    clearLayout(row);
    const auto add = [&](const QString& caption, const QString& text, const QVariant& value, DropPill::Options options,
                         std::function<void(const QVariant&)> onSelected) {
        row->addWidget(new DropPill(caption, text, value, std::move(options), std::move(onSelected), m_options));
    };

    DropPill::Options meters;
    for (int b = 1; b <= 12; ++b)
        meters.append({QVariant(QStringLiteral("%1/4").arg(b)), QStringLiteral("%1/4").arg(b)});
    for (int b : {3, 5, 6, 7, 9, 12})
        meters.append({QVariant(QStringLiteral("%1/8").arg(b)), QStringLiteral("%1/8").arg(b)});
    const QString meter = QStringLiteral("%1/%2").arg(m_s.beats).arg(m_s.den);
    // The option's value is its own text: choosing "7/8" splits into "7" and "8" and calls
    // setMeter(7, 8). Each value in the list therefore needs the beats/den form with its slash.
    add(QStringLiteral("TIME"), meter, meter, meters, [this](const QVariant& v) {
        const QStringList parts = v.toString().split(QLatin1Char('/'));
        m_actions.setMeter(parts[0].toInt(), parts[1].toInt());
    });
    // Over 4 there is no choice of counted note, so the pill appears for meters over 8 alone, and
    // then if the engine offers compound meters.
    if (m_s.den == 8 && m_caps.supportsCompoundMeters)
        add(QStringLiteral("BPM COUNTS"), m_s.dotted ? QStringLiteral("♩.") : QStringLiteral("♪"), m_s.dotted,
            {{true, QStringLiteral("♩.  dotted quarter")}, {false, QStringLiteral("♪  eighth note")}},
            [this](const QVariant& v) {
                // The setting is written before the callbacks because both read it: rebuild to
                // show it, applyStructural to make the engine's configuration from it.
                m_s.dotted = v.toBool();
                m_actions.rebuild();
                m_actions.applyStructural();
            });
    add(QStringLiteral("SUBDIVISION"), subdivisionValue(m_s.sub), m_s.sub,
        {{1, QStringLiteral("♩  quarter")}, {2, QStringLiteral("♫  eighth")}, {3, QStringLiteral("♩₃  triplet")},
            {4, QStringLiteral("♬♬  sixteenth")}},
        [this](const QVariant& v) {
            m_s.sub = v.toInt();
            m_actions.rebuild();
            m_actions.applyStructural();
        });
    DropPill::Options sounds;
    for (int i = 0; i < 6; ++i)
        sounds.append({i, clickSoundLabel(clickSoundAt(i))});
    // The pill works with positions 0 to 5 instead of the sound itself, so soundIndex has to be
    // the inverse of clickSoundAt for the current value to line up with the options.
    add(QStringLiteral("SOUND"), clickSoundLabel(m_s.sound), soundIndex(m_s.sound), sounds, [this](const QVariant& v) {
        m_s.sound = clickSoundAt(v.toInt());
        m_actions.rebuild();
        m_actions.applyStructural();
    });
    // The array is indexed by the number of the enum and the choice is cast back from it, so the
    // order here has to follow the numbering 0, 1, 2 of MetronomeVisual.
    const QString visuals[] = {QStringLiteral("Dots"), QStringLiteral("Pendulum"), QStringLiteral("Flash")};
    add(QStringLiteral("VISUAL"), visuals[int(visual)], int(visual),
        {{0, visuals[0]}, {1, visuals[1]}, {2, visuals[2]}}, [this](const QVariant& v) { m_actions.setVisual(MetronomeVisual(v.toInt())); });
    // Swing is offered for even subdivisions, 2 and 4; with triplets 3 % 2 is 1 and the pill is
    // left out, while the stored swing value stays as it was.
    if (m_caps.supportsSwing && m_s.sub % 2 == 0)
        add(QStringLiteral("SWING"), swingValue(m_s.swing), m_s.swing,
            {{0.5, QStringLiteral("Off — straight")}, {0.57, QStringLiteral("Light (57%)")}, {0.66, QStringLiteral("Classic (66%)")}},
            [this](const QVariant& v) {
                m_s.swing = v.toDouble();
                m_actions.rebuild();
                m_actions.applyStructural();
            });
    if (m_caps.supportsCountIn)
        add(QStringLiteral("COUNT-IN"), countInValue(m_s.countIn), m_s.countIn,
            {{0, QStringLiteral("Off")}, {1, QStringLiteral("1 bar")}, {2, QStringLiteral("2 bars")}}, [this](const QVariant& v) {
                // Unlike the neighbouring pills this one does not call applyStructural, so
                // choosing a count-in does not by itself send a new configuration to a running
                // engine.
                m_s.countIn = v.toInt();
                m_actions.rebuild();
            });
    if (m_caps.supportsPoly) {
        DropPill::Options polys{{0, QStringLiteral("Off")}};
        for (int n : {2, 3, 5, 7})
            polys.append({n, QStringLiteral("%1 over the bar").arg(n)});
        add(QStringLiteral("POLY"), polyValue(m_s.poly, m_s.beats), m_s.poly, polys, [this](const QVariant& v) {
            m_s.poly = v.toInt();
            m_actions.rebuild();
            m_actions.applyStructural();
        });
    }
    if (m_caps.supportsRandomMute)
        add(QStringLiteral("RANDOM MUTE"), randomMuteValue(m_s.randomMute), m_s.randomMute,
            {{0.0, QStringLiteral("Off")}, {0.1, QStringLiteral("10% of beats")}, {0.25, QStringLiteral("25% of beats")},
                {0.5, QStringLiteral("50% of beats")}},
            [this](const QVariant& v) {
                m_s.randomMute = v.toDouble();
                m_actions.rebuild();
                m_actions.applyStructural();
            });
}
