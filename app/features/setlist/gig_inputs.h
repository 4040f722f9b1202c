#pragma once

#include <QString>

#include <optional>

// What the gig dialogs make of typed text.

// A pay or fee: commas read as decimal points ("12,50" is 12.5, so "1,500" is 1.5); none when
// blank or not a number.
std::optional<double> parseFee(const QString& text);
// A stored fee as the pay field shows it: "150.0", "80.5"; empty for none.
QString feeFieldText(std::optional<double> fee);
// A length budget in whole minutes: digits only; "0" and blank clear it (none), other text is no
// answer at all (nullopt outer).
std::optional<std::optional<qint64>> parseBudget(const QString& text);
