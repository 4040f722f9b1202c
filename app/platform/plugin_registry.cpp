#include "platform/plugin_registry.h"

#include "core/screen_wake.h"
#include "platform/account/cloud_core.h"
#include "platform/account/rest_account_service.h"
#include "platform/account/token_store.h"
#include "platform/linux_file_selection.h"
#include "platform/linux_keep_awake.h"
#include "platform/linux_microphone_recording.h"
#include "platform/linux_sharing.h"
#include "platform/linux_url_launcher.h"
#include "platform/pocket_sphinx_speech_to_text.h"
#include "platform/playback/audio_mixer.h"

const QStringList& PluginRegistry::facilityNames()
{
    static const QStringList names{
        QStringLiteral("audio playback"),      QStringLiteral("file selection"),
        QStringLiteral("cloud authentication"), QStringLiteral("cloud core"),
        QStringLiteral("microphone recording"), QStringLiteral("sharing"),
        QStringLiteral("speech to text"),       QStringLiteral("URL launching"),
    };
    return names;
}

QStringList PluginRegistry::names() const
{
    QStringList out;
    for (const auto& [name, entry] : m_facilities)
        out.append(name);
    return out;
}

void registerPlugins(PluginRegistry& registry)
{
    // Each facility's issue adds its Linux implementation here, in facilityNames() order.
    // Its voice tables and command queue are made when a page first plays, not before the first frame.
    registry.addLazy<PlaybackEngine>(
        QStringLiteral("audio playback"), [] { return std::shared_ptr<PlaybackEngine>(sharedAudioMixer()); });
    registry.add<FileSelection>(QStringLiteral("file selection"), std::make_shared<LinuxFileSelection>());
    // The account client reads its options from the core once AuthController has initialised it.
    auto cloudCore = std::make_shared<CloudCore>();
    registry.add<AccountService>(QStringLiteral("cloud authentication"),
        std::make_shared<RestAccountService>(cloudCore, TokenStore::forThisSystem()));
    registry.add<CloudCore>(QStringLiteral("cloud core"), cloudCore);
    auto microphone = std::make_shared<LinuxMicrophoneRecording>();
    registry.add<MicrophoneRecording>(QStringLiteral("microphone recording"), microphone);
    registry.add<Sharing>(QStringLiteral("sharing"), std::make_shared<LinuxSharing>());
    registry.add<SpeechToText>(QStringLiteral("speech to text"),
        std::make_shared<PocketSphinxSpeechToText>(QString::fromLatin1(kDefaultSpeechModelsFolder), microphone));
    registry.add<UrlLauncher>(QStringLiteral("URL launching"), std::make_shared<LinuxUrlLauncher>());
    // Not a named facility: ScreenWake, in core, switches it.
    ScreenWake::setFacility(std::make_shared<LinuxKeepAwake>());
}
