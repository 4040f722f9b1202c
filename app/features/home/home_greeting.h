#pragma once

#include <QColor>
#include <QString>

#include <functional>

// Draws a number below bound; Home's greeting and headline take it from here so that tests and
// the review pictures can fix the draw.
using HomeRandom = std::function<quint32(quint32 bound)>;
// The process's generator unless a test installed another (an empty function restores it).
HomeRandom homeRandom();
void setHomeRandom(HomeRandom random);

// A coin decides between the list of the local hour and the general one, then an entry is drawn.
QString pickGreeting(int hour, const HomeRandom& random);
QString pickHeadline(const HomeRandom& random);
// The greeting, followed by ", " and the trimmed name when it is not blank.
QString greetingLine(const QString& greeting, const QString& profileName);

// The classic pack's accent, tinted toward the light of the hour.
QColor timeShiftedSeed(const QColor& colour, int hour);
