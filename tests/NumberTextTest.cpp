// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Pins down how numbers are written as text, read from text and rounded, by comparing literal
// inputs with fixed results. The cases depend neither on each other nor on their order. Most of
// their worth lies at the edges: signed zero, leftover characters, overflow and exact halves.
TEST(FormatFixed, WritesFixedPointWithAPointAndAMinusSign)
{
    // The sign survives rounding to zero: -0.0023 at two decimals gives -0.00, as -0.0 does.
    struct Case {
        double value;
        int decimals;
        const char* text;
    } const cases[] = {
        {1.0, 3, "1.000"},          {0.41, 3, "0.410"},   {12.5, 3, "12.500"},
        {2.0, 3, "2.000"},          {1.23456, 3, "1.235"}, {0.0004, 3, "0.000"},
        {-1.2, 3, "-1.200"},        {150.0, 2, "150.00"}, {2.2675736961, 2, "2.27"},
        {-0.0023, 2, "-0.00"},      {-0.0, 2, "-0.00"},   {0.0, 2, "0.00"},
        {9999.994, 2, "9999.99"},   {123456.789, 2, "123456.79"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value;
}

TEST(ParseNumber, AcceptsTheNumberGrammarOnly)
{
    // Leading spaces are accepted, a leading tab or trailing space is not. Too small a number
    // becomes 0 (1e-999), too large a one is refused (1e999).
    struct Case {
        const char* text;
        bool ok;
        double value;
    } const cases[] = {
        {"1.5", true, 1.5},      {"  2.25", true, 2.25},   {"-1.2", true, -1.2},
        {"+3", true, 3.0},       {"0", true, 0.0},         {"1e3", true, 1000.0},
        {"2.5E-1", true, 0.25},  {"7.", true, 7.0},        {".5", true, 0.5},
        {"100", true, 100.0},    {"1e-999", true, 0.0},
        {"2.25 ", false, 0},     {"abc", false, 0},        {"1,5", false, 0},
        {"", false, 0},          {" ", false, 0},          {"-", false, 0},
        {".", false, 0},         {"1e", false, 0},         {"1e+", false, 0},
        {"\t1", false, 0},       {"1 2", false, 0},        {"0x10", false, 0},
        {"1e999", false, 0},     {"-1e999", false, 0},     {"inf", false, 0},
        {"nan", false, 0},       {"--1", false, 0},
    };
    for (const Case& c : cases) {
        // A value that no accepted case yields, so a refusal that writes to the output is noticed.
        double value = -12345.0;
        EXPECT_EQ(ParseNumber(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok)
            EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << '"';
        else
            EXPECT_EQ(value, -12345.0) << "a refused text must not change the value: " << c.text;
    }
}

TEST(RoundHalfEven, SendsHalvesToTheEvenNeighbour)
{
    // 220.5 is equally far from 220 and 221 and goes to the even 220; std::lround would give 221.
    EXPECT_EQ(RoundHalfEven(220.5), 220);
    EXPECT_EQ(RoundHalfEven(661.5), 662);
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(-1.5), -2);
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
    EXPECT_EQ(RoundHalfEven(-2.6), -3);
}
