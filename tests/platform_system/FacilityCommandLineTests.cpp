/*
 * Table-driven checks of the three command-line argument readers. A row pairs a text with whether
 * it must be accepted, and the loop sets the outputs to -1 before the call so that a stray write
 * shows up. Refused texts must also leave an error that names the option and the form or range it
 * takes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/system/CommandLine.h"

using namespace puffkin;

TEST(CommandLine, WholeNumbersAreReadWholeAndInRange) {
    // The range asked for is 1 to 1000, so 0 and 1001 sit just outside it, and 99999999999 does
    // not even fit a 32-bit int. The value of a refused row is never read.
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"1", true, 1},     {"+7", true, 7},           {"1000", true, 1000}, {"0", false, 0},
        {"1001", false, 0}, {"99999999999", false, 0}, {"-5", false, 0},     {"12abc", false, 0},
        {"", false, 0},     {" 5", false, 0},          {"5 ", false, 0},     {"1e3", false, 0},
        {"0x10", false, 0}, {"+", false, 0},           {"++1", false, 0},    {"3.0", false, 0},
    };
    for (const auto& c : cases) {
        int out = -1;
        std::string error;
        EXPECT_EQ(ReadIntArg("--frames", c.text, 1, 1000, out, error), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
        } else {
            EXPECT_EQ(out, -1) << "a refused value leaves the option alone: " << c.text;
            EXPECT_EQ(error, std::string("--frames needs a whole number from 1 to 1000, not \"") + c.text + "\"");
        }
    }
}

TEST(CommandLine, RealNumbersRefuseGarbageInfinityAndNan) {
    // The range is 0 to 2. "-0" passes because negative zero compares equal to 0, "0x1p-1" is
    // hexadecimal notation for 1 x 2^-1 = 0.5, and "1e999" is larger than any finite double.
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0.5", true, 0.5}, {"2", true, 2},     {"1e-1", true, 0.1},   {"-0", true, 0},    {"2.5", false, 0},
        {"nan", false, 0},  {"inf", false, 0},  {"1e999", false, 0},   {"0.5s", false, 0}, {"", false, 0},
        {" 1", false, 0},   {"-0.1", false, 0}, {"0x1p-1", true, 0.5},
    };
    for (const auto& c : cases) {
        double out = -1;
        std::string error;
        EXPECT_EQ(ReadRealArg("--anticipate", c.text, 0, 2, out, error), c.ok) << '"' << c.text << '"';
        if (c.ok) EXPECT_DOUBLE_EQ(out, c.value) << c.text;
        else EXPECT_NE(error.find("--anticipate needs a number from 0 to 2, not \""), std::string::npos) << error;
    }
}

TEST(CommandLine, SizesAreTwoWholeNumbersInRange) {
    // Both ends of the range count: 16x16 and 8192x8192 pass, while 15x16 fails on its width
    // alone.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"1280x720", true},  {"16x16", true}, {"8192x8192", true},  {"15x16", false},    {"1280x", false},
        {"x720", false},     {"1280", false}, {"1280x720x", false}, {"1280X720", false}, {"99999999999x720", false},
        {"1280 x720", false}};
    for (const auto& c : cases) {
        int w = -1, h = -1;
        std::string error;
        EXPECT_EQ(ReadSizeArg("--size", c.text, 16, 16, 8192, w, h, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(w, -1);
            EXPECT_NE(error.find("--size wants WIDTHxHEIGHT"), std::string::npos) << error;
        }
    }
    // Unequal sides show that the first number goes to w and the second to h.
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(ReadSizeArg("--size", "640x360", 16, 16, 8192, w, h, error));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
}
