/*
 * Turns a text style into a QFont, with the emoji family as fallback for missing glyphs.
 */
#include "kit/theme/type_scale.h"

#include "kit/theme/emoji_font.h"

#include <QtMath>

QFont TextStyle::font() const
{
    QFont f(uiFontFamily());
    f.setFamilies({uiFontFamily(), emojiFontFamily()});
    // QFont needs a pixel size above 0: 0.3 rounds to 0 and becomes 1.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}
