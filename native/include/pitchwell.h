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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* PITCHWELL_H */
