#pragma once

#include <array>

// A short quotation about music and its author, UTF-8.
struct SparkQuotation {
    const char* text;
    const char* author;
};

// Today's spark shows one of these on every fourth day, in this fixed order.
extern const std::array<SparkQuotation, 18> kSparkQuotations;
