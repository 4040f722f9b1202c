// The FluidSynth functions the SoundFont worker calls, each opening FluidSynth on its first call.
// Linked the usual way, FluidSynth and the libraries it needs (audio drivers, GLib, libsndfile…)
// would load before the program's first frame, although the synthesiser only ever runs on its own
// worker. Each definition keeps FluidSynth's own declaration, which the compiler checks it against.
//
// When FluidSynth cannot be opened, the call that needed it throws std::runtime_error("FluidSynth
// cannot be loaded: <reason>"), which the worker answers as a failed start; deleting something when
// the library never loaded does nothing, since nothing of it can exist.

#include "core/soundfont/fluidsynth_on_demand.h"

#include "core/on_demand_library.h"

#include <fluidsynth.h>

namespace {

OnDemandLibrary g_fluidSynth(MELVARRA_FLUIDSYNTH_SONAME);

template<typename Fn>
Fn resolve(const char* name)
{
    return g_fluidSynth.function<Fn>(name, "FluidSynth");
}

} // namespace

void runFluidSynthParallelWorkOnThisThread()
{
    // Found among FluidSynth's own libraries when it uses OpenMP; the setting is the calling thread's.
    if (const auto setThreads = reinterpret_cast<void (*)(int)>(g_fluidSynth.symbolIfOpen("omp_set_num_threads")))
        setThreads(1);
}

#define MLV_FLUID_CALL(ret, name, params, args)                                                                        \
    extern "C" ret name params                                                                                         \
    {                                                                                                                  \
        static const auto fn = resolve<decltype(&name)>(#name);                                                        \
        return fn args;                                                                                                \
    }

#define MLV_FLUID_RELEASE(name, type)                                                                                  \
    extern "C" void name(type* object)                                                                                 \
    {                                                                                                                  \
        if (const auto fn = reinterpret_cast<decltype(&name)>(g_fluidSynth.symbolIfOpen(#name)))                        \
            fn(object);                                                                                                \
    }

MLV_FLUID_CALL(fluid_log_function_t, fluid_set_log_function, (int level, fluid_log_function_t fun, void* data),
               (level, fun, data))

MLV_FLUID_CALL(fluid_settings_t*, new_fluid_settings, (void), ())
MLV_FLUID_CALL(int, fluid_settings_setnum, (fluid_settings_t * settings, const char* name, double val),
               (settings, name, val))
MLV_FLUID_CALL(int, fluid_settings_setint, (fluid_settings_t * settings, const char* name, int val),
               (settings, name, val))
MLV_FLUID_RELEASE(delete_fluid_settings, fluid_settings_t)

MLV_FLUID_CALL(fluid_sfloader_t*, new_fluid_defsfloader, (fluid_settings_t * settings), (settings))
MLV_FLUID_CALL(int, fluid_sfloader_set_callbacks,
               (fluid_sfloader_t * loader, fluid_sfloader_callback_open_t open, fluid_sfloader_callback_read_t read,
                fluid_sfloader_callback_seek_t seek, fluid_sfloader_callback_tell_t tell,
                fluid_sfloader_callback_close_t close),
               (loader, open, read, seek, tell, close))

MLV_FLUID_CALL(fluid_synth_t*, new_fluid_synth, (fluid_settings_t * settings), (settings))
MLV_FLUID_RELEASE(delete_fluid_synth, fluid_synth_t)
MLV_FLUID_CALL(void, fluid_synth_add_sfloader, (fluid_synth_t * synth, fluid_sfloader_t* loader), (synth, loader))
MLV_FLUID_CALL(int, fluid_synth_sfload, (fluid_synth_t * synth, const char* filename, int resetPresets),
               (synth, filename, resetPresets))
MLV_FLUID_CALL(int, fluid_synth_get_polyphony, (fluid_synth_t * synth), (synth))
MLV_FLUID_CALL(int, fluid_synth_noteon, (fluid_synth_t * synth, int chan, int key, int vel), (synth, chan, key, vel))
MLV_FLUID_CALL(int, fluid_synth_noteoff, (fluid_synth_t * synth, int chan, int key), (synth, chan, key))
MLV_FLUID_CALL(int, fluid_synth_cc, (fluid_synth_t * synth, int chan, int ctrl, int val), (synth, chan, ctrl, val))
MLV_FLUID_CALL(int, fluid_synth_program_change, (fluid_synth_t * synth, int chan, int program), (synth, chan, program))
MLV_FLUID_CALL(int, fluid_synth_system_reset, (fluid_synth_t * synth), (synth))
MLV_FLUID_CALL(int, fluid_synth_all_notes_off, (fluid_synth_t * synth, int chan), (synth, chan))
MLV_FLUID_CALL(int, fluid_synth_all_sounds_off, (fluid_synth_t * synth, int chan), (synth, chan))
MLV_FLUID_CALL(int, fluid_synth_write_float,
               (fluid_synth_t * synth, int len, void* lout, int loff, int lincr, void* rout, int roff, int rincr),
               (synth, len, lout, loff, lincr, rout, roff, rincr))
