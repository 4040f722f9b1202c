#pragma once

#include <QStringList>
#include <QWidget>

class IconLabel;
class TextLabel;

// A filled field that shows one choice of a fixed list: its label at the top of the box, the
// current option and a drop-down arrow. A click, Enter, Space or Down opens the list under the
// field (scrolling, the current option checked and in view); choosing an option reports it with
// picked(). Parts: "<name>.label", "<name>.value", and the list's rows "<name>.item.<index>".
class DropDownField : public QWidget
{
    Q_OBJECT
public:
    explicit DropDownField(const QString& name, const QString& label = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    // Plain text; the current index is kept when it still fits, else cleared.
    void setOptions(const QStringList& options);
    QStringList options() const { return m_options; }
    // Silent; -1 (or any index outside the list) shows no value.
    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    QString currentText() const;

    // Opens the list on the field's navigator; nothing happens while one is open or without options.
    void openList();
    bool isListOpen() const { return m_listOpen; }

    QSize sizeHint() const override;

signals:
    // The user chose this option (also when it was the current one); code changes do not report.
    void picked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_name;
    QStringList m_options;
    int m_current = -1;
    bool m_listOpen = false;
    bool m_focusShown = false;
    TextLabel* m_label;
    TextLabel* m_value;
    IconLabel* m_arrow;
};
