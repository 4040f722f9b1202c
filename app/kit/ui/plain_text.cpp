#include "kit/ui/plain_text.h"

#include <QTextDocument>

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Always rich text, with the text escaped inside it.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
