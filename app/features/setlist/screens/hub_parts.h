#pragma once

#include "kit/ui/card.h"

#include <QWidget>

#include <functional>

// A group name between the gigs: a short bar in the space colour and the name in capitals.
// Part "gigsHub.agenda.<name>".
class AgendaHeader final : public QWidget
{
    Q_OBJECT
public:
    AgendaHeader(const QString& label, const QColor& colour, QWidget* parent = nullptr);
};

// The card of a Gigs space without gigs. Parts "gigsHub.empty.title", ".text", ".create".
class EmptySetlists final : public Card
{
    Q_OBJECT
public:
    explicit EmptySetlists(std::function<void()> create, QWidget* parent = nullptr);
};
