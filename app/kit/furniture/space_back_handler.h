#pragma once

// A space page that takes a back request before the shell does (the songs home empties its
// selection this way). The shell asks the visible space page when it implements this.
class SpaceBackHandler
{
public:
    virtual ~SpaceBackHandler() = default;

    // True when the page used the request; the shell then does nothing more.
    virtual bool handleBack() = 0;
};
