#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class Button;
class Preferences;
struct ToolDef;

// The preview of one tool: its banner, family and status tags, "Pin"/"Unpin" and "Open".
// Parts: "toolPreview.title", "toolPreview.tag", "toolPreview.pin", "toolPreview.open".
class ToolPreview final : public QWidget
{
    Q_OBJECT
public:
    // loaded: the store the caller already read (status and pin state at once); without it the
    // pin state is read after the sheet shows and "Pin" stays disabled until then.
    ToolPreview(const ToolDef& tool, Preferences& store, const Preferences* loaded, QWidget* parent = nullptr);

    std::optional<bool> pinned() const { return m_pinned; }
    Button* pinButton() const { return m_pin; }
    Button* openButton() const { return m_open; }

private:
    void setPinned(std::optional<bool> pinned);
    QCoro::Task<> togglePin();

    const ToolDef& m_tool;
    Preferences& m_store;
    std::optional<bool> m_pinned;
    Button* m_pin;
    Button* m_open;
};

// Shows the preview as a bottom sheet on context's navigator; true when the user chose "Open".
QCoro::Task<bool> showToolPreviewSheet(QWidget* context, const ToolDef& tool, Preferences& store,
    const Preferences* loaded);
