/*
 * Lists the subfolders of the "licences" asset folder as cards, each showing the folder's name and
 * the text of the files in it. Everything is read and built once, in the constructor, so a change
 * in the folder shows only on a newly made page.
 */
#include "features/settings/licences_screen.h"

#include "core/assets.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/furniture/page_body.h"
#include "kit/ui/card.h"
#include "kit/ui/text_label.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Licence files are read whole but shown no longer than this: a few of them are the full GPL.
constexpr qsizetype kShownChars = 60000;

// The limit counts bytes, not characters: at most the first 60000 bytes are read, so a text with
// many non-ASCII characters shows fewer characters than that. A file that can't be opened gives an
// empty string, and its label stays blank.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(kShownChars));
}

} // namespace

LicencesScreen::LicencesScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("licences"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageAppBar(QStringLiteral("Open-source licenses")));
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(16, 8, 16, 32);
    col->setSpacing(10);
    const QDir root(assetPath(QStringLiteral("licences")));
    // Names are sorted without regard to case, so "alpha" comes before "Beta". A folder that
    // doesn't exist gives an empty list too and ends in the message below.
    const QStringList components = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    if (components.isEmpty())
        col->addWidget(new TextLabel(QStringLiteral("No licence files were bundled with this build."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant));
    for (const QString& component : components) {
        auto* card = new Card;
        card->setObjectName(QStringLiteral("licences.item.") + component);
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(16, 14, 16, 14);
        v->setSpacing(6);
        auto* name = new TextLabel(component, &TypeScale::titleSmall);
        name->setWeight(700);
        v->addWidget(name);
        const QDir folder(root.filePath(component));
        // Every file directly in the folder gets its own label, in name order; deeper folders are
        // not searched. A component without files still gets a card with its name.
        for (const QString& file : folder.entryList(QDir::Files, QDir::Name)) {
            auto* text = new TextLabel(readText(folder.filePath(file)), &TypeScale::bodySmall,
                &ColorScheme::onSurfaceVariant);
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            v->addWidget(text);
        }
        col->addWidget(card);
    }
    col->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(column, 780));
    scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(scroll, 1);
}
