/*
 * Runs dictation across two threads: the object's own thread keeps the state and calls the
 * handlers, while a single worker loads models and decodes. listen queues the decoder's startRun
 * and then starts the source, whose chunks pass through feed to the worker; what the decoder finds
 * comes back as a queued call to onEvents. The number in m_run ties the two sides together: it
 * goes up when a run starts or ends, so chunks and events carrying an older number are dropped.
 * Code that resumes after a wait checks that the object still exists before it touches a member.
 */
#include "platform/pocket_sphinx_speech_to_text.h"

#include "core/async.h"
#include "platform/microphone_speech_source.h"
#include "platform/saved_input_device.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace {

struct LoadedModel {
    QList<SpeechModel> models;
    std::shared_ptr<SpeechDecoder> decoder;
};

// Qt names a locale like "en_US"; with the dash it compares with model ids such as "en-US".
QString systemLocaleId() { return QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-')); }

// The models in the order they are tried: the system locale's first.
QList<SpeechModel> preferredFirst(QList<SpeechModel> models)
{
    const QString system = systemLocaleId();
    // Only the matches move to the front; the other models keep their order, so the fallback is
    // predictable.
    std::stable_partition(models.begin(), models.end(),
                          [&system](const SpeechModel& m) { return m.language.id.compare(system, Qt::CaseInsensitive) == 0; });
    return models;
}

LoadedModel loadFirstReadable(const QString& folder)
{
    LoadedModel loaded;
    loaded.models = findSpeechModels(folder);
    // The loop walks a reordered copy, so loaded.models keeps the order of the search. A model
    // that fails to load gives way to the next, and decoder stays null when none loads.
    for (const SpeechModel& model : preferredFirst(loaded.models)) {
        try {
            loaded.decoder = std::make_shared<SpeechDecoder>(model);
            break;
        } catch (const std::exception&) {
        }
    }
    return loaded;
}

// Turns a failed load into null, which listen reports through the error handler.
std::shared_ptr<SpeechDecoder> loadModel(const SpeechModel& model)
{
    try {
        return std::make_shared<SpeechDecoder>(model);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

PocketSphinxSpeechToText::PocketSphinxSpeechToText(QString modelsFolder, std::unique_ptr<SpeechAudioSource> source)
    : m_modelsFolder(std::move(modelsFolder)), m_source(std::move(source))
{
    // One thread makes the pool a queue: startRun, the chunks and finish run in the order they
    // were queued, and no two tasks use a decoder at once.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

PocketSphinxSpeechToText::PocketSphinxSpeechToText(QString modelsFolder, std::shared_ptr<MicrophoneRecording> microphone)
    : PocketSphinxSpeechToText(std::move(modelsFolder), std::unique_ptr<SpeechAudioSource>())
{
    // Taken before microphone is moved from below. The lambda reads m_preferences when it is
    // called, so preferences handed over after construction still count.
    MicrophoneRecording* capture = microphone.get();
    m_source = std::make_unique<MicrophoneSpeechSource>(std::move(microphone), [this, capture] {
        return m_preferences ? resolveSavedInputDevice(*capture, *m_preferences) : MicrophoneRecording::kDefaultDevice;
    });
}

PocketSphinxSpeechToText::~PocketSphinxSpeechToText()
{
    ++m_run;
    if (m_listening)
        fireAndForget(m_source->stop());
    // Waiting tasks are dropped and the running one is waited for, because feed's tasks use this
    // object from the worker.
    m_worker.clear();
    m_worker.waitForDone();
}

void PocketSphinxSpeechToText::usePreferences(Preferences* preferences) { m_preferences = preferences; }

void PocketSphinxSpeechToText::setHandlers(StatusHandler status, ErrorHandler error)
{
    m_status = std::move(status);
    m_error = std::move(error);
}

void PocketSphinxSpeechToText::status(const QString& text)
{
    // Calls a copy, so a handler may replace itself through setHandlers while it runs.
    if (StatusHandler handler = m_status)
        handler(text);
}

void PocketSphinxSpeechToText::error(const QString& text, bool permanent)
{
    if (ErrorHandler handler = m_error)
        handler(text, permanent);
}

QCoro::Task<bool> PocketSphinxSpeechToText::initialize(StatusHandler status, ErrorHandler error)
{
    // The handlers are replaced even when a model is already loaded.
    setHandlers(std::move(status), std::move(error));
    if (m_decoder)
        co_return true;
    QPointer<PocketSphinxSpeechToText> self = this;
    QFuture<LoadedModel> loading = QtConcurrent::run(&m_worker, loadFirstReadable, m_modelsFolder);
    LoadedModel loaded = co_await std::move(loading);
    if (!self)
        co_return false;
    m_models = std::move(loaded.models);
    // Another initialize may have finished during the wait; its decoder stays, since a run may
    // already be using it.
    if (!m_decoder)
        m_decoder = std::move(loaded.decoder);
    co_return m_decoder != nullptr;
}

QCoro::Task<QList<SpeechLanguage>> PocketSphinxSpeechToText::locales()
{
    // An empty list is searched for again on each call, so models installed in the meantime can
    // still appear.
    if (m_models.isEmpty()) {
        QPointer<PocketSphinxSpeechToText> self = this;
        QFuture<QList<SpeechModel>> finding = QtConcurrent::run(&m_worker, findSpeechModels, m_modelsFolder);
        QList<SpeechModel> models = co_await std::move(finding);
        if (!self)
            co_return {};
        m_models = std::move(models);
    }
    QList<SpeechLanguage> languages;
    for (const SpeechModel& model : m_models)
        languages.append(model.language);
    co_return languages;
}

// The pointer leads into m_models and holds only until that list is replaced. Without a locale the
// loaded decoder's model is picked, so m_decoder must be set. A given locale must equal an id
// exactly: "en-us" does not find "en-US".
const SpeechModel* PocketSphinxSpeechToText::modelFor(const std::optional<QString>& localeId) const
{
    // A locale only ever picks one of the installed models; it never becomes part of a path.
    if (localeId) {
        for (const SpeechModel& model : m_models)
            if (model.language.id == *localeId)
                return &model;
        return nullptr;
    }
    for (const SpeechModel& model : m_models)
        if (model.language.id == m_decoder->localeId())
            return &model;
    return m_models.isEmpty() ? nullptr : &m_models.first();
}

QCoro::Task<> PocketSphinxSpeechToText::listen(SpeechListenOptions options, ResultHandler onResult)
{
    QPointer<PocketSphinxSpeechToText> self = this;
    if (m_listening) {
        QCoro::Task<> cancelling = cancel();
        co_await std::move(cancelling);
        if (!self)
            co_return;
    }
    if (!m_decoder)
        throw std::runtime_error("the recogniser is not initialised");
    const int run = ++m_run;
    const SpeechModel* model = modelFor(options.localeId);
    std::shared_ptr<SpeechDecoder> decoder = m_decoder;
    if (model && model->language.id != decoder->localeId()) {
        // The task gets its own copy of the model, as m_models may be replaced while it loads.
        QFuture<std::shared_ptr<SpeechDecoder>> loading = QtConcurrent::run(&m_worker, loadModel, *model);
        decoder = co_await std::move(loading);
        if (!self || run != m_run)
            co_return;
        // feed sends its chunks to m_decoder, so this must be the decoder that gets startRun
        // below. After a failed load the earlier one stays in place.
        if (decoder)
            m_decoder = decoder;
    }
    if (!model || !decoder) {
        QTimer::singleShot(0, this, [this, run] {
            if (run != m_run)
                return;
            error(QStringLiteral("error_language_unavailable"), true);
            status(QStringLiteral("notListening"));
        });
        co_return;
    }
    m_onResult = std::move(onResult);
    m_partials = options.partialResults;
    // Queued before the source starts, so it reaches the worker ahead of every chunk of this run;
    // the decoder ignores chunks of a run it has not started.
    m_worker.start([decoder, run, options] {
        decoder->startRun(run, options.pauseForMs, options.listenForMs, options.partialResults);
    });
    SpeechAudioSource::Sink sink = [self, run](const QByteArray& pcm16) {
        if (self)
            self->feed(run, pcm16);
    };
    QCoro::Task<> starting = m_source->start(std::move(sink));
    co_await std::move(starting);
    if (!self || run != m_run)
        co_return;
    m_listening = true;
    // The run may end before the event loop gets here, so both conditions are checked again.
    QTimer::singleShot(0, this, [this, run] {
        if (run == m_run && m_listening)
            status(QStringLiteral("listening"));
    });
}

void PocketSphinxSpeechToText::feed(int run, const QByteArray& pcm16)
{
    if (run != m_run)
        return;
    std::shared_ptr<SpeechDecoder> decoder = m_decoder;
    // The task holds the decoder itself, so a switch to another model cannot destroy it in the
    // middle of a chunk.
    m_worker.start([this, decoder, run, pcm16] {
        const SpeechDecoder::Events events = decoder->feed(run, pcm16);
        if (events.partial.isEmpty() && !events.final && !events.timedOut)
            return;
        // The destructor waits for the worker, so this object outlives the post.
        QMetaObject::invokeMethod(this, [this, run, events] { onEvents(run, events); }, Qt::QueuedConnection);
    });
}

void PocketSphinxSpeechToText::onEvents(int run, const SpeechDecoder::Events& events)
{
    if (run != m_run || !m_listening)
        return;
    if (events.final || events.timedOut) {
        // Ended before anyone hears of it, so a stop from a handler finds nothing to stop.
        const ResultHandler onResult = m_onResult;
        endRun();
        if (events.final && !events.final->isEmpty()) {
            if (onResult)
                onResult(SpeechResult{*events.final, true});
        } else {
            error(events.timedOut ? QStringLiteral("error_speech_timeout") : QStringLiteral("error_no_match"), false);
        }
        status(QStringLiteral("notListening"));
        return;
    }
    if (m_partials && m_onResult)
        m_onResult(SpeechResult{events.partial, false});
}

// Makes chunks and events still under way stale, and does not wait for the source to stop. A
// caller that needs the old run number has to copy it first, as stop and cancel do.
void PocketSphinxSpeechToText::endRun()
{
    m_listening = false;
    ++m_run;
    fireAndForget(m_source->stop());
}

QCoro::Task<> PocketSphinxSpeechToText::stop()
{
    if (!m_listening)
        co_return;
    QPointer<PocketSphinxSpeechToText> self = this;
    const int run = m_run;
    const ResultHandler onResult = m_onResult;
    endRun();
    std::shared_ptr<SpeechDecoder> decoder = m_decoder;
    // Runs after the chunks already queued, so their speech counts too. It passes the old number,
    // the one the decoder was started with.
    QFuture<std::optional<QString>> finishing =
        QtConcurrent::run(&m_worker, [decoder, run] { return decoder->finish(run); });
    const std::optional<QString> words = co_await std::move(finishing);
    if (!self)
        co_return;
    if (words && !words->isEmpty() && onResult)
        onResult(SpeechResult{*words, true});
    status(QStringLiteral("notListening"));
}

QCoro::Task<> PocketSphinxSpeechToText::cancel()
{
    if (!m_listening)
        co_return;
    const int run = m_run;
    endRun();
    std::shared_ptr<SpeechDecoder> decoder = m_decoder;
    // Closes the utterance on the worker and discards its words; cancelling sends neither a result
    // nor a status.
    m_worker.start([decoder, run] { decoder->finish(run); });
    co_return;
}
