// The PocketSphinx and sphinxbase functions the speech decoder calls, each opening its library on
// its first call. Linked the usual way, they and BLAS, LAPACK and the Fortran runtime under them
// would load before the program's first frame, although only dictation uses them. Each definition
// keeps the library's own declaration, which the compiler checks it against.

#include "platform/pocketsphinx_on_demand.h"

#include "core/on_demand_library.h"

#include <sphinxbase/err.h>

namespace {

OnDemandLibrary g_sphinxbase(MELVARRA_SPHINXBASE_SONAME);
OnDemandLibrary g_pocketsphinx(MELVARRA_POCKETSPHINX_SONAME);

template<typename Fn>
Fn resolve(OnDemandLibrary& library, const char* name)
{
    return library.function<Fn>(name, "PocketSphinx");
}

} // namespace

CmdLnInit cmdLnInitOnDemand()
{
    static const auto fn = resolve<CmdLnInit>(g_sphinxbase, "cmd_ln_init");
    return fn;
}

#define MLV_SPHINX_CALL(library, ret, name, params, args)                                                              \
    extern "C" ret name params                                                                                         \
    {                                                                                                                  \
        static const auto fn = resolve<decltype(&name)>(library, #name);                                               \
        return fn args;                                                                                                \
    }

MLV_SPHINX_CALL(g_sphinxbase, void, err_set_logfp, (FILE * stream), (stream))
MLV_SPHINX_CALL(g_sphinxbase, int, cmd_ln_free_r, (cmd_ln_t * cmdln), (cmdln))

MLV_SPHINX_CALL(g_pocketsphinx, arg_t const*, ps_args, (void), ())
MLV_SPHINX_CALL(g_pocketsphinx, ps_decoder_t*, ps_init, (cmd_ln_t * config), (config))
MLV_SPHINX_CALL(g_pocketsphinx, int, ps_free, (ps_decoder_t * ps), (ps))
MLV_SPHINX_CALL(g_pocketsphinx, int, ps_start_utt, (ps_decoder_t * ps), (ps))
MLV_SPHINX_CALL(g_pocketsphinx, int, ps_process_raw,
                (ps_decoder_t * ps, int16 const* data, size_t samples, int noSearch, int fullUtt),
                (ps, data, samples, noSearch, fullUtt))
MLV_SPHINX_CALL(g_pocketsphinx, int, ps_end_utt, (ps_decoder_t * ps), (ps))
MLV_SPHINX_CALL(g_pocketsphinx, char const*, ps_get_hyp, (ps_decoder_t * ps, int32* bestScore), (ps, bestScore))
MLV_SPHINX_CALL(g_pocketsphinx, uint8, ps_get_in_speech, (ps_decoder_t * ps), (ps))
