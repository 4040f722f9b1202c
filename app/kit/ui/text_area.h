#pragma once

#include <QWidget>

class QPlainTextEdit;
class TextFieldBox;
class TextLabel;

// The kit's text field for a few lines of plain text (notes): the filled box, label, hint and
// leading glyph of TextField around a plain-text edit that grows with its text from the least to
// the most lines it shows, then scrolls. Enter starts a new line. Parts "<name>.field" (the edit),
// "<name>.label".
class TextArea : public QWidget
{
    Q_OBJECT
public:
    explicit TextArea(const QString& name = QStringLiteral("textArea"), QWidget* parent = nullptr);

    QPlainTextEdit* edit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    void setLabel(const QString& label);
    void setHint(const QString& hint);
    void setIconName(const QString& glyph);
    // The edit's height in lines of its font: at least least, at most most (1 ≤ least ≤ most).
    void setLines(int least, int most);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void textChanged(const QString& text);

private:
    void applyTheme();
    void fitLines();

    TextFieldBox* m_box;
    QPlainTextEdit* m_edit;
    TextLabel* m_label;
    int m_least = 2;
    int m_most = 3;
};
