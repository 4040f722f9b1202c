/*
 * Tables of inputs and expected texts check the conversions around the engine's types: note number
 * to name, library code to enum, and exception to message. They need no fixture, audio or event
 * loop. The code tests run a converter and toString() together, so a failure may lie in either of
 * the two.
 */
#include "features/tuner/tuner_engine_types.h"

#include <gtest/gtest.h>

TEST(TunerEngineTypes, NoteNamesAreSharps)
{
    // -1 stands for no note and reads as a dash. The octave drops out: 0 and 60 are both multiples
    // of 12 and give C, while 127 = 10 × 12 + 7 gives G.
    const std::pair<int, const char*> cases[] = {{-1, "—"}, {60, "C"}, {61, "C#"}, {66, "F#"}, {69, "A"},
                                                 {70, "A#"}, {71, "B"}, {0, "C"},   {127, "G"}};
    for (const auto& [note, name] : cases) {
        TunerReadingData r;
        r.midiNote = note;
        EXPECT_EQ(r.noteName(), QString::fromUtf8(name)) << note;
    }
}

TEST(TunerEngineTypes, LibraryCodesSelectValuesAndUnlistedOnesTheFallbackValue)
{
    const std::pair<int, QString> states[] = {{0, "TunerSignalState.silent"},  {1, "TunerSignalState.detecting"},
                                              {2, "TunerSignalState.tracking"}, {3, "TunerSignalState.inTune"},
                                              {9, "TunerSignalState.silent"},   {-1, "TunerSignalState.silent"}};
    for (const auto& [code, text] : states)
        EXPECT_EQ(toString(tunerSignalStateFromCode(code)), text) << code;

    const std::pair<int, QString> lifecycles[] = {{0, "TunerEngineLifecycle.idle"},  {1, "TunerEngineLifecycle.running"},
                                                  {2, "TunerEngineLifecycle.deviceLost"}, {3, "TunerEngineLifecycle.error"},
                                                  {7, "TunerEngineLifecycle.idle"},  {-2, "TunerEngineLifecycle.idle"}};
    for (const auto& [code, text] : lifecycles)
        EXPECT_EQ(toString(tunerEngineLifecycleFromCode(code)), text) << code;

    // Codes outside 0 and -10 to -15, such as -1 and -3, must read as unknown and not as none, or
    // a failure would pass for success.
    const std::pair<int, QString> errors[] = {
        {0, "TunerEngineError.none"},        {-10, "TunerEngineError.backendInit"},
        {-11, "TunerEngineError.noDevice"},  {-12, "TunerEngineError.deviceUnavailable"},
        {-13, "TunerEngineError.accessDenied"}, {-14, "TunerEngineError.format"},
        {-15, "TunerEngineError.deviceStart"}, {-99, "TunerEngineError.unknown"},
        {-1, "TunerEngineError.unknown"},    {-3, "TunerEngineError.unknown"}};
    for (const auto& [code, text] : errors)
        EXPECT_EQ(toString(tunerEngineErrorFromCode(code)), text) << code;
}

TEST(TunerEngineTypes, ExceptionTextNamesTheErrorAndTheOsCode)
{
    const TunerEngineException denied(TunerEngineError::accessDenied, -6);
    EXPECT_EQ(denied.toString(), "TunerEngineException(TunerEngineError.accessDenied, os=-6)");
    // what() returns a C string, so the characters are compared; EXPECT_EQ would compare two
    // addresses.
    EXPECT_STREQ(denied.what(), "TunerEngineException(TunerEngineError.accessDenied, os=-6)");
    EXPECT_EQ(TunerEngineException(TunerEngineError::noDevice, 0).toString(),
              "TunerEngineException(TunerEngineError.noDevice, os=0)");
}
