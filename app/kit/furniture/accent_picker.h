#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class PageScope;
class QWidget;

// Lets the user style one space card (title: the card's name, "Songs card"). With the classic
// pack it opens the picker sheet and stores the answer through ThemeController: a swatch's
// colour, "Automatic" (the stored colour removed), an icon at once (the current one cleared), a
// photo chosen with the file dialog ("Images": jpg, jpeg, png, webp, bmp) and imported into the
// images folder, or the photo removed. With any other pack it only offers, in the "packDialog",
// to switch back to the classic pack. Completes when the choice is stored; a dismissed sheet or
// dialog and a cancelled file dialog change nothing, and nothing is acted on once context's page
// has closed. Failures of the import and of the preference writes fail the task.
QCoro::Task<> showAccentPicker(QWidget* context, const PageScope& scope, QString spaceId, QString title);
