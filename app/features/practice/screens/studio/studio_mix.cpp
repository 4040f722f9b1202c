/*
 * Turns the studio's layers into what the mixer and the exporter work with. studioMixEntries walks
 * the layers in list order, asks the storage for a path, settles solo against mute and takes the
 * sound from effectiveEffects, which may fall back to enhancePresetFor. The two length functions
 * and the signature are plain passes over the same list, and missingAudioIds shares the path
 * lookup. No state is kept between calls.
 */
#include "features/practice/screens/studio/studio_mix.h"

#include "data/audio_storage.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <optional>

TrackEffects enhancePresetFor(const QString& kind)
{
    struct Preset {
        const char* kind;
        double reverb;
        double reverbSize;
        const char* tone;
        double compress;
    };
    static constexpr Preset presets[] = {
        {"voice", 0.22, 0.45, "bright", 0.55},
        {"guitar", 0.18, 0.5, "warm", 0.35},
        {"piano", 0.25, 0.6, "none", 0.3},
        {"percussion", 0.1, 0.4, "none", 0.6},
        {"other", 0.18, 0.5, "none", 0.35},
    };
    // Starts at the "other" row, so a kind that matches no row gets 0.18 reverb and 0.35
    // compression. The index is fixed: "other" must stay the fifth row if the table is changed.
    const Preset* chosen = &presets[4];
    for (const Preset& p : presets)
        if (kind == QLatin1String(p.kind))
            chosen = &p;
    TrackEffects fx;
    fx.cleanup = true;
    fx.reverb = chosen->reverb;
    fx.reverbSize = chosen->reverbSize;
    fx.tone = QString::fromLatin1(chosen->tone);
    fx.compress = chosen->compress;
    return fx;
}

TrackEffects effectiveEffects(const DemoTrack& track)
{
    if (track.effects.isActive())
        return track.effects;
    // The kind is worked out from the layer's name, so renaming an enhanced layer can change its
    // preset.
    if (track.enhance)
        return enhancePresetFor(TrackEffects::kindFromName(track.name));
    return TrackEffects::defaults();
}

int workingTempo(const PerformanceProject& project)
{
    return int(std::clamp<qint64>(project.bpm.value_or(90), 30, 300));
}

qint64 songTotalMs(const StudioLayers& layers)
{
    // An empty list gives 0. A layer at offset 2000 lasting 30000 ends at 32000, and the largest
    // such end wins.
    qint64 total = 0;
    for (const auto& t : layers)
        total = std::max(total, t->offsetMs + t->durationMs);
    return total;
}

qint64 demoLengthMs(const StudioLayers& layers)
{
    qint64 total = 0;
    for (const auto& t : layers)
        if (!t->fileName.isEmpty())
            total = std::max(total, t->offsetMs + t->durationMs);
    return total;
}

QString layerSignature(const StudioLayers& layers)
{
    QStringList parts;
    parts.reserve(layers.size());
    for (const auto& t : layers)
        parts << t->id + QLatin1Char('.') + t->fileName;
    return parts.join(QLatin1Char('|'));
}

namespace {

// A stored name that would leave the recordings folder is refused by the storage: such a layer is
// treated as audio that is not here.
QCoro::Task<std::optional<QString>> resolveBare(AudioStorage& storage, QString fileName)
{
    // An exception becomes an empty result here, so one bad name drops one layer and not the whole
    // listing.
    try {
        QCoro::Task<QString> resolving = storage.resolve(fileName);
        co_return co_await std::move(resolving);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<QList<MixEntry>> studioMixEntries(AudioStorage& storage, StudioLayers layers, QSet<QString> solo,
    MixEntryOptions options)
{
    bool anySolo = false;
    // Solo counts only when a soloed id is among these layers; a leftover id of a removed layer
    // would otherwise mute them all.
    for (const auto& t : layers)
        anySolo = anySolo || solo.contains(t->id);
    const bool soloRules = options.applySolo && anySolo;
    QList<MixEntry> entries;
    for (const auto& t : layers) {
        if (t->id == options.excludeId || t->fileName.isEmpty())
            continue;
        QCoro::Task<std::optional<QString>> resolving = resolveBare(storage, t->fileName);
        const std::optional<QString> path = co_await std::move(resolving);
        if (!path)
            continue;
        MixEntry e;
        e.path = *path;
        e.id = t->id;
        // While solo rules, a layer's own mute is ignored, so a muted layer that is soloed is
        // heard. Muted layers stay in the list.
        e.muted = soloRules ? !solo.contains(t->id) : t->muted;
        e.effects = effectiveEffects(*t);
        e.offsetMs = t->offsetMs;
        e.volume = t->volume;
        e.pan = t->pan;
        e.trimStartMs = t->trimStartMs;
        e.trimEndMs = t->trimEndMs;
        e.fadeInMs = t->fadeInMs;
        e.fadeOutMs = t->fadeOutMs;
        entries << e;
    }
    co_return entries;
}

QCoro::Task<QSet<QString>> missingAudioIds(AudioStorage& storage, StudioLayers layers)
{
    QSet<QString> missing;
    for (const auto& t : layers) {
        // A layer with no recording yet is not reported as missing.
        if (t->fileName.isEmpty())
            continue;
        QCoro::Task<std::optional<QString>> resolving = resolveBare(storage, t->fileName);
        const std::optional<QString> path = co_await std::move(resolving);
        if (!path || !QFileInfo::exists(*path))
            missing.insert(t->id);
    }
    co_return missing;
}
