#pragma once

// Scenario tests drive the built program through X input alone and need to know where a named
// widget lies, what holds the focus and which route is on top. With MELVARRA_UI_PROBE naming a
// file, the program writes that as JSON whenever the UI settles after a change; without it,
// nothing is installed.
void installUiProbeFromEnvironment();
