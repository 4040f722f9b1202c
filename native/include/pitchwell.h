/* pitchwell: the flat C interface of the native audio library.
 *
 * Records are plain, naturally aligned and little-endian, allocated and owned by the caller; an
 * export copies a record during the call and keeps no pointer to it. Results are int32 codes
 * (0 ok, negative errors); copy-out exports answer 1 (filled) or 0 (nothing to copy). The app
 * includes this header for the record layouts only and reaches the exports through dlsym. */
#ifndef PITCHWELL_H
#define PITCHWELL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PW_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define PW_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(PITCHWELL_BUILDING)
#define PW_EXPORT __attribute__((visibility("default")))
#else
#define PW_EXPORT
#endif

/* Result codes shared by the families. */
enum {
    PW_OK = 0,
    PW_ENGINE_EXISTS = -1,
    PW_NO_ENGINE = -2,
    PW_BAD_ARGUMENT = -3,
    PW_CONTEXT_FAILED = -10,
    PW_NO_DEVICE = -11,
    PW_DEVICE_UNAVAILABLE = -12,
    PW_ACCESS_DENIED = -13,
    PW_FORMAT_NOT_SUPPORTED = -14,
    PW_DEVICE_FAILED = -15
};

/* Engine status (tuner; the metronome uses the same layout). */
typedef struct TnStatus {
    int64_t changeSeq;         /* 1 when made, +1 on every status change */
    int32_t lifecycle;         /* 0 idle/stopped, 1 running, 2 restarting, 3 error */
    int32_t code;              /* code of the last failure, 0 after a successful start */
    int32_t backendResult;     /* raw audio-layer result of the last failure */
    int32_t sampleRate;        /* Hz of the device last opened; 0 after a tuner stop */
    int32_t deviceValue;       /* native channel count of the open device; 0 after a tuner stop */
    int32_t usedDefaultDevice; /* 1 when the default device was opened instead of a given id */
} TnStatus;
typedef TnStatus MnStatus;

/* One listed device (capture for the tuner, playback for the metronome). */
typedef struct TnDevice {
    char idHex[264];   /* lower-case hex of the id without trailing zero bytes, NUL-terminated */
    char name[256];    /* UTF-8, NUL-terminated, at most 255 bytes */
    int32_t isDefault; /* 1 for the system default */
    int32_t padding;   /* always 0 */
} TnDevice;
typedef TnDevice MnDevice;

/* Tuner configuration; out-of-range or non-finite fields take their default. */
typedef struct TnConfig {
    double a4Hz;            /* 400..480, default 440 */
    double minHz;           /* 20..200, default 55 */
    double maxHz;           /* 200..5000, default 1200; must exceed 1.5 x minHz */
    double inTuneCents;     /* 0.5..25, default 5 */
    int32_t targetMidiNote; /* 0..127, default -1 (chromatic) */
    int32_t smoothingMode;  /* 1 slower, default 0 */
} TnConfig;

/* One tuner reading. */
typedef struct TnReading {
    int64_t timestampUs; /* stream time of the window's end since the tracker's last reset */
    int64_t sequence;    /* analysis number, from 1 after each reset */
    double frequencyHz;  /* 0 when nothing is tracked */
    double referenceHz;
    double cents;
    double clarity;
    double level;        /* peak since the previous reading, at most 1 */
    double levelDb;      /* RMS in dBFS, at least -120 */
    double strobePhase;  /* radians */
    int32_t midiNote;    /* -1 when none */
    int32_t octave;      /* midiNote / 12 - 1, 0 without a note */
    int32_t signalState; /* 0 silent, 1 detecting, 2 tracking, 3 in tune */
    int32_t clipped;
} TnReading;

PW_STATIC_ASSERT(sizeof(TnStatus) == 32, "TnStatus is 32 bytes");
PW_STATIC_ASSERT(offsetof(TnStatus, changeSeq) == 0, "TnStatus.changeSeq");
PW_STATIC_ASSERT(offsetof(TnStatus, lifecycle) == 8, "TnStatus.lifecycle");
PW_STATIC_ASSERT(offsetof(TnStatus, code) == 12, "TnStatus.code");
PW_STATIC_ASSERT(offsetof(TnStatus, backendResult) == 16, "TnStatus.backendResult");
PW_STATIC_ASSERT(offsetof(TnStatus, sampleRate) == 20, "TnStatus.sampleRate");
PW_STATIC_ASSERT(offsetof(TnStatus, deviceValue) == 24, "TnStatus.deviceValue");
PW_STATIC_ASSERT(offsetof(TnStatus, usedDefaultDevice) == 28, "TnStatus.usedDefaultDevice");

PW_STATIC_ASSERT(sizeof(TnDevice) == 528, "TnDevice is 528 bytes");
PW_STATIC_ASSERT(offsetof(TnDevice, idHex) == 0, "TnDevice.idHex");
PW_STATIC_ASSERT(offsetof(TnDevice, name) == 264, "TnDevice.name");
PW_STATIC_ASSERT(offsetof(TnDevice, isDefault) == 520, "TnDevice.isDefault");
PW_STATIC_ASSERT(offsetof(TnDevice, padding) == 524, "TnDevice.padding");

PW_STATIC_ASSERT(sizeof(TnConfig) == 40, "TnConfig is 40 bytes");
PW_STATIC_ASSERT(offsetof(TnConfig, a4Hz) == 0, "TnConfig.a4Hz");
PW_STATIC_ASSERT(offsetof(TnConfig, minHz) == 8, "TnConfig.minHz");
PW_STATIC_ASSERT(offsetof(TnConfig, maxHz) == 16, "TnConfig.maxHz");
PW_STATIC_ASSERT(offsetof(TnConfig, inTuneCents) == 24, "TnConfig.inTuneCents");
PW_STATIC_ASSERT(offsetof(TnConfig, targetMidiNote) == 32, "TnConfig.targetMidiNote");
PW_STATIC_ASSERT(offsetof(TnConfig, smoothingMode) == 36, "TnConfig.smoothingMode");

PW_STATIC_ASSERT(sizeof(TnReading) == 88, "TnReading is 88 bytes");
PW_STATIC_ASSERT(offsetof(TnReading, timestampUs) == 0, "TnReading.timestampUs");
PW_STATIC_ASSERT(offsetof(TnReading, sequence) == 8, "TnReading.sequence");
PW_STATIC_ASSERT(offsetof(TnReading, frequencyHz) == 16, "TnReading.frequencyHz");
PW_STATIC_ASSERT(offsetof(TnReading, referenceHz) == 24, "TnReading.referenceHz");
PW_STATIC_ASSERT(offsetof(TnReading, cents) == 32, "TnReading.cents");
PW_STATIC_ASSERT(offsetof(TnReading, clarity) == 40, "TnReading.clarity");
PW_STATIC_ASSERT(offsetof(TnReading, level) == 48, "TnReading.level");
PW_STATIC_ASSERT(offsetof(TnReading, levelDb) == 56, "TnReading.levelDb");
PW_STATIC_ASSERT(offsetof(TnReading, strobePhase) == 64, "TnReading.strobePhase");
PW_STATIC_ASSERT(offsetof(TnReading, midiNote) == 72, "TnReading.midiNote");
PW_STATIC_ASSERT(offsetof(TnReading, octave) == 76, "TnReading.octave");
PW_STATIC_ASSERT(offsetof(TnReading, signalState) == 80, "TnReading.signalState");
PW_STATIC_ASSERT(offsetof(TnReading, clipped) == 84, "TnReading.clipped");

/* Metronome configuration; every field out of range takes its nearest valid value (never an error). */
typedef struct MnConfig {
    int64_t tempoMicroBpm;          /* 10000000..400000000 */
    int32_t beatsPerBar;            /* 1..32 */
    int32_t subdivision;            /* clicks per beat, 1..12 */
    int32_t pulseGroup;             /* bar beats per tempo beat, 1..8 */
    int32_t intervalMultiplier;     /* 1..2 */
    double swing;                   /* 0.5 (straight)..0.75 */
    double masterGain;              /* gains: 0..1 */
    double accentGain;
    double beatGain;
    double softGain;
    int32_t soundIndex;             /* 0..5, else 0 */
    int32_t countInBars;            /* 0..8 */
    int32_t gapPlayBars;            /* 0..64; 0 becomes 1 while gapMuteBars > 0 */
    int32_t gapMuteBars;            /* 0..64; 0 switches the gap trainer off */
    double randomMuteProbability;   /* 0..1 */
    uint32_t randomSeed;            /* 0 means 0x9e3779b9 */
    int32_t polyCount;              /* 0..32; 0 switches the polyrhythm off */
    int32_t polySound;              /* 0..5, else 5 */
    int32_t reserved0;
    double polyGain;                /* 0..1 */
    int32_t rampMode;               /* 0 off, 1 step, 2 linear; else 0 */
    int32_t reserved1;
    int64_t rampTargetMicroBpm;     /* 10000000..400000000 */
    int64_t rampStepMicroBpm;       /* 0..100000000; 0 means 4000000 */
    int32_t rampEveryBars;          /* 1..128 */
    uint8_t beatLevels[32];         /* 0 silent, 1 soft, 2 normal, 3 strong accent, 4 full accent; above 4 → 2 */
    int32_t reserved2;
} MnConfig;

/* Metronome position, published after every device callback. */
typedef struct MnSnapshot {
    int64_t sequence;      /* publication number, from 1 after the engine was made */
    int64_t startCount;
    int64_t framePosition; /* frames played since the last start (frozen while stopped or paused) */
    int64_t bar;           /* bar of the latest click; negative during the count-in */
    int32_t beatInBar;
    int32_t pulseInBeat;
    double phase;          /* 0..1 within the beat */
    double barPhase;       /* 0..1 within the bar */
    int64_t tempoMicroBpm; /* tempo in force */
    int32_t signal;        /* 0 stopped, 1 count-in, 2 running, 3 paused */
    int32_t muted;         /* 1 in a silent bar of the gap trainer */
    int32_t sampleRate;
    int32_t reserved;      /* always 0 */
} MnSnapshot;

PW_STATIC_ASSERT(sizeof(MnConfig) == 176, "MnConfig is 176 bytes");
PW_STATIC_ASSERT(offsetof(MnConfig, tempoMicroBpm) == 0, "MnConfig.tempoMicroBpm");
PW_STATIC_ASSERT(offsetof(MnConfig, beatsPerBar) == 8, "MnConfig.beatsPerBar");
PW_STATIC_ASSERT(offsetof(MnConfig, subdivision) == 12, "MnConfig.subdivision");
PW_STATIC_ASSERT(offsetof(MnConfig, pulseGroup) == 16, "MnConfig.pulseGroup");
PW_STATIC_ASSERT(offsetof(MnConfig, intervalMultiplier) == 20, "MnConfig.intervalMultiplier");
PW_STATIC_ASSERT(offsetof(MnConfig, swing) == 24, "MnConfig.swing");
PW_STATIC_ASSERT(offsetof(MnConfig, masterGain) == 32, "MnConfig.masterGain");
PW_STATIC_ASSERT(offsetof(MnConfig, accentGain) == 40, "MnConfig.accentGain");
PW_STATIC_ASSERT(offsetof(MnConfig, beatGain) == 48, "MnConfig.beatGain");
PW_STATIC_ASSERT(offsetof(MnConfig, softGain) == 56, "MnConfig.softGain");
PW_STATIC_ASSERT(offsetof(MnConfig, soundIndex) == 64, "MnConfig.soundIndex");
PW_STATIC_ASSERT(offsetof(MnConfig, countInBars) == 68, "MnConfig.countInBars");
PW_STATIC_ASSERT(offsetof(MnConfig, gapPlayBars) == 72, "MnConfig.gapPlayBars");
PW_STATIC_ASSERT(offsetof(MnConfig, gapMuteBars) == 76, "MnConfig.gapMuteBars");
PW_STATIC_ASSERT(offsetof(MnConfig, randomMuteProbability) == 80, "MnConfig.randomMuteProbability");
PW_STATIC_ASSERT(offsetof(MnConfig, randomSeed) == 88, "MnConfig.randomSeed");
PW_STATIC_ASSERT(offsetof(MnConfig, polyCount) == 92, "MnConfig.polyCount");
PW_STATIC_ASSERT(offsetof(MnConfig, polySound) == 96, "MnConfig.polySound");
PW_STATIC_ASSERT(offsetof(MnConfig, polyGain) == 104, "MnConfig.polyGain");
PW_STATIC_ASSERT(offsetof(MnConfig, rampMode) == 112, "MnConfig.rampMode");
PW_STATIC_ASSERT(offsetof(MnConfig, rampTargetMicroBpm) == 120, "MnConfig.rampTargetMicroBpm");
PW_STATIC_ASSERT(offsetof(MnConfig, rampStepMicroBpm) == 128, "MnConfig.rampStepMicroBpm");
PW_STATIC_ASSERT(offsetof(MnConfig, rampEveryBars) == 136, "MnConfig.rampEveryBars");
PW_STATIC_ASSERT(offsetof(MnConfig, beatLevels) == 140, "MnConfig.beatLevels");
PW_STATIC_ASSERT(offsetof(MnConfig, reserved2) == 172, "MnConfig.reserved2");

PW_STATIC_ASSERT(sizeof(MnSnapshot) == 80, "MnSnapshot is 80 bytes");
PW_STATIC_ASSERT(offsetof(MnSnapshot, sequence) == 0, "MnSnapshot.sequence");
PW_STATIC_ASSERT(offsetof(MnSnapshot, startCount) == 8, "MnSnapshot.startCount");
PW_STATIC_ASSERT(offsetof(MnSnapshot, framePosition) == 16, "MnSnapshot.framePosition");
PW_STATIC_ASSERT(offsetof(MnSnapshot, bar) == 24, "MnSnapshot.bar");
PW_STATIC_ASSERT(offsetof(MnSnapshot, beatInBar) == 32, "MnSnapshot.beatInBar");
PW_STATIC_ASSERT(offsetof(MnSnapshot, pulseInBeat) == 36, "MnSnapshot.pulseInBeat");
PW_STATIC_ASSERT(offsetof(MnSnapshot, phase) == 40, "MnSnapshot.phase");
PW_STATIC_ASSERT(offsetof(MnSnapshot, barPhase) == 48, "MnSnapshot.barPhase");
PW_STATIC_ASSERT(offsetof(MnSnapshot, tempoMicroBpm) == 56, "MnSnapshot.tempoMicroBpm");
PW_STATIC_ASSERT(offsetof(MnSnapshot, signal) == 64, "MnSnapshot.signal");
PW_STATIC_ASSERT(offsetof(MnSnapshot, muted) == 68, "MnSnapshot.muted");
PW_STATIC_ASSERT(offsetof(MnSnapshot, sampleRate) == 72, "MnSnapshot.sampleRate");
PW_STATIC_ASSERT(offsetof(MnSnapshot, reserved) == 76, "MnSnapshot.reserved");

/* Version of every family's interface: 1. No lock, no engine. */
PW_EXPORT int32_t tn_abi_version(void);
PW_EXPORT int32_t mn_abi_version(void);
PW_EXPORT int32_t sd_abi_version(void);
PW_EXPORT int32_t ta_abi_version(void);

/* Tuner family. */
PW_EXPORT int32_t tn_capabilities(void);
PW_EXPORT int32_t tn_engine_create(const TnConfig* config);
PW_EXPORT int32_t tn_engine_destroy(void);
PW_EXPORT int32_t tn_engine_configure(const TnConfig* config);
PW_EXPORT int32_t tn_engine_start(const char* idText);
PW_EXPORT int32_t tn_engine_stop(void);
PW_EXPORT int32_t tn_engine_get_reading(TnReading* out);
PW_EXPORT int32_t tn_engine_get_status(TnStatus* out);
PW_EXPORT int32_t tn_engine_refresh_devices(void);
PW_EXPORT int32_t tn_engine_get_device(int32_t index, TnDevice* out);
PW_EXPORT int32_t tn_offline_process(const TnConfig* config, const float* samples, int32_t frames,
                                     uint32_t channels, double sampleRate, TnReading* out);

/* Metronome family. */
PW_EXPORT int32_t mn_create(void);
PW_EXPORT int32_t mn_destroy(void);
PW_EXPORT int32_t mn_configure(const MnConfig* config);
PW_EXPORT int32_t mn_start(const MnConfig* config, const char* idText);
PW_EXPORT int32_t mn_stop(void);
PW_EXPORT int32_t mn_pause(void);
PW_EXPORT int32_t mn_resume(void);
PW_EXPORT int32_t mn_set_tempo(int64_t microBpm);
PW_EXPORT int32_t mn_set_master_gain(double gain);
PW_EXPORT int32_t mn_select_device(const char* idText);
PW_EXPORT int32_t mn_get_snapshot(MnSnapshot* out);
PW_EXPORT int32_t mn_get_status(MnStatus* out);
PW_EXPORT int32_t mn_refresh_devices(void);
PW_EXPORT int32_t mn_get_device(int32_t index, MnDevice* out);

/* Live state of the take device. */
typedef struct SdState {
    int64_t playedFrames;    /* backing position at 44100 Hz: the start offset plus every frame played since */
    int64_t recordedFrames;  /* frames delivered while recording, dropped ones included */
    int32_t sampleRate;      /* always 44100 */
    int32_t backingFinished; /* 1 when a backing of at least one frame is loaded and played to its end */
    double inputPeak;        /* decaying peak magnitude of the input */
    int32_t recording;       /* 1 while the pass records */
    int32_t padding;         /* not written */
} SdState;

PW_STATIC_ASSERT(sizeof(SdState) == 40, "SdState is 40 bytes");
PW_STATIC_ASSERT(offsetof(SdState, playedFrames) == 0, "SdState.playedFrames");
PW_STATIC_ASSERT(offsetof(SdState, recordedFrames) == 8, "SdState.recordedFrames");
PW_STATIC_ASSERT(offsetof(SdState, sampleRate) == 16, "SdState.sampleRate");
PW_STATIC_ASSERT(offsetof(SdState, backingFinished) == 20, "SdState.backingFinished");
PW_STATIC_ASSERT(offsetof(SdState, inputPeak) == 24, "SdState.inputPeak");
PW_STATIC_ASSERT(offsetof(SdState, recording) == 32, "SdState.recording");
PW_STATIC_ASSERT(offsetof(SdState, padding) == 36, "SdState.padding");

/* Take device family: one duplex pass at a time, a backing played while the input is recorded. */
PW_EXPORT int32_t sd_create(void);
PW_EXPORT int32_t sd_destroy(void);
PW_EXPORT int32_t sd_backend(void);
PW_EXPORT int32_t sd_find_input_by_name(const char* name, char* out, int32_t outLen);
PW_EXPORT int32_t sd_start(const char* backingPath, const char* takePath, const char* inputIdText, int32_t offsetMs);
PW_EXPORT int64_t sd_stop(void);
PW_EXPORT int32_t sd_get_state(SdState* out);
PW_EXPORT double sd_output_latency_ms(void);

/* Take analysis: the result record shared by ta_analyze and ta_clean. */
typedef struct TaResult {
    double score;       /* ta_analyze: peak-to-sidelobe score of the correlation peak */
    double reductionDb; /* ta_clean: measured reduction of the reference in the take */
    int64_t lagFrames;  /* frames the take lags behind the (skipped) reference */
    int32_t sampleRate; /* the take's */
    int32_t ok;         /* 1 when the answer can be trusted / the clean stands */
} TaResult;

PW_STATIC_ASSERT(sizeof(TaResult) == 32, "TaResult is 32 bytes");
PW_STATIC_ASSERT(offsetof(TaResult, score) == 0, "TaResult.score");
PW_STATIC_ASSERT(offsetof(TaResult, reductionDb) == 8, "TaResult.reductionDb");
PW_STATIC_ASSERT(offsetof(TaResult, lagFrames) == 16, "TaResult.lagFrames");
PW_STATIC_ASSERT(offsetof(TaResult, sampleRate) == 24, "TaResult.sampleRate");
PW_STATIC_ASSERT(offsetof(TaResult, ok) == 28, "TaResult.ok");

PW_EXPORT int32_t ta_analyze(const char* referenceWav, const char* takeWav, int32_t refSkipMs, int32_t minLagMs,
                             int32_t maxLagMs, TaResult* out);
PW_EXPORT int32_t ta_clean(const char* referenceWav, const char* takeWav, int32_t refSkipMs, int64_t lagFrames,
                           TaResult* out);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* PITCHWELL_H */
