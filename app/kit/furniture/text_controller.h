#pragma once

#include <QObject>
#include <QString>

// The text of a field, owned by the page that shows the field: the page reads and clears it;
// the field shows it and writes what is typed into it.
class TextController final : public QObject
{
    Q_OBJECT
public:
    explicit TextController(const QString& text = {}, QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void clear() { setText(QString()); }

signals:
    void textChanged(const QString& text);

private:
    QString m_text;
};
