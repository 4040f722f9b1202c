#pragma once

// PocketSphinx and sphinxbase are opened on the first call that needs them (the speech decoder's
// load, on its worker) rather than linked. Their other functions are called by their own names;
// cmd_ln_init takes a variable argument list, which no definition can pass on, so it is called
// through the function this gives (throws std::runtime_error "PocketSphinx cannot be loaded: …").

#include <pocketsphinx.h>

using CmdLnInit = cmd_ln_t* (*)(cmd_ln_t* inoutCmdln, arg_t const* defn, int32 strict, ...);

CmdLnInit cmdLnInitOnDemand();
