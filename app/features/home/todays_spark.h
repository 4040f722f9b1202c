#pragma once

#include "features/home/home_card.h"

// What the spark shows on day number b (the day plus the "Another spark" presses): a prompt, or
// on every fourth day ((b AND 3) = 3) a quotation with its author.
struct Spark {
    bool quotation = false;
    QString text;
    QString author; // quotations only
    bool operator==(const Spark&) const = default;
};
Spark sparkFor(qint64 b);

// "Today's spark": a daily prompt or quotation that starts a new song.
class TodaysSpark final : public HomeCard
{
    Q_OBJECT
public:
    explicit TodaysSpark(ShellScope& scope, QWidget* parent = nullptr);
    void refresh() override;
    qint64 offset() const { return m_offset; }

private:
    void startWriting(const Spark& spark);
    qint64 m_offset = 0;
};
