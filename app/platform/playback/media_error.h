#pragma once

#include <stdexcept>

// A media file that cannot be opened or decoded; what() is the reason, fit to show.
class MediaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
