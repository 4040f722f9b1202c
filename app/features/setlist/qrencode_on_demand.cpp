// The libqrencode functions the QR code calls, opening the library on the first code made: linked,
// it would load before the program's first frame although only sharing a setlist as a code uses it.
// Each definition keeps libqrencode's own declaration, which the compiler checks it against. When
// the library cannot be opened no code is made, as for text too long for one.

#include "core/on_demand_library.h"

#include <qrencode.h>

namespace {

OnDemandLibrary g_qrencode(MELVARRA_QRENCODE_SONAME);

} // namespace

extern "C" QRcode* QRcode_encodeData(int size, const unsigned char* data, int version, QRecLevel level)
{
    const auto encode = reinterpret_cast<decltype(&QRcode_encodeData)>(g_qrencode.symbol("QRcode_encodeData", nullptr));
    return encode ? encode(size, data, version, level) : nullptr;
}

extern "C" void QRcode_free(QRcode* qrcode)
{
    // A code exists only when the library is open.
    if (const auto release = reinterpret_cast<decltype(&QRcode_free)>(g_qrencode.symbolIfOpen("QRcode_free")))
        release(qrcode);
}
