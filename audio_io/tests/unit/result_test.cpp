#include "audio_io/result.h"

#include <gtest/gtest.h>

using namespace audio_io;

TEST(ResultMappingTest, EveryResultMapsToTheEnginesCodes)
{
    struct Case {
        int result;
        int tuner;
        int metronome;
        int takeOpen;
        int takeStart;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {-204, -11, -11, -15, -15}, // no device
        {-201, -11, -11, -15, -15}, // device type not supported
        {-22, -12, -12, -15, -15},  // unavailable
        {-19, -12, -12, -15, -15},  // busy
        {-300, -12, -12, -15, -15}, // not initialised
        {-302, -12, -12, -15, -15}, // not started
        {-6, -13, -13, -13, -15},   // access denied
        {-200, -14, -14, -15, -15}, // format not supported
        {-33, -14, -15, -15, -15},  // invalid data: the columns differ here
        {-1, -15, -15, -15, -15},   // generic error
        {-999, -15, -15, -15, -15}, // a number the layer never answers
        {7, -15, -15, -15, -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(tunerCode(c.result), c.tuner);
        EXPECT_EQ(metronomeCode(c.result), c.metronome);
        EXPECT_EQ(takeDeviceOpenCode(c.result), c.takeOpen);
        EXPECT_EQ(takeDeviceStartCode(c.result), c.takeStart);
    }
}
