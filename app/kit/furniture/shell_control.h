#pragma once

class Navigator;

// What the rest of the app asks of the root shell: switching spaces, showing Home and taking a
// back request that reached the shell itself. The root application installs the shell page's
// control in the scope.
class ShellControl
{
public:
    virtual ~ShellControl() = default;

    // Pops nav to its first route when given, then shows the space at index (0 Songs, 1 Studio,
    // 2 Gigs, 3 Tools).
    virtual void switchTo(int index, Navigator* nav) = 0;
    // Pops nav to its first route when given, then shows the Home landing.
    virtual void showLanding(Navigator* nav) = 0;
    // A back request (Esc, Alt+Left, the back mouse button) with no page over the shell: the
    // shell's own back step.
    virtual void backRequested() = 0;
};
