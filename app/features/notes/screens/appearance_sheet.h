#pragma once

#include "models/appearance.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class Button;
class CircularProgress;
class PageScope;
class QAbstractButton;

// The content of the appearance picker: preview, twelve colours, the icon table and a custom
// image. Works on a copy; closes its route with "save" (edited() holds the result), "reset" or
// nothing. Parts: "appearanceSheet.preview", ".swatch.<i>", ".icon.<key>", ".upload", ".remove",
// ".reset", ".cancel", ".save".
class AppearanceSheet final : public QWidget
{
    Q_OBJECT
public:
    static const QList<quint32>& swatchColours();

    AppearanceSheet(const PageScope& scope, QString fallbackIcon, Appearance current, QWidget* parent = nullptr);
    const Appearance& edited() const { return m_value; }
    bool isBusy() const { return m_busy; }
    // The colour the preview and the selected icon use: the chosen one, else the theme's primary.
    QColor accent() const;
    // Called with the edited look when "Save" closes the sheet (before its widget goes).
    void setOnSave(std::function<void(const Appearance&)> onSave) { m_onSave = std::move(onSave); }

private:
    void refresh();
    void uploadImage();

    const PageScope& m_scope;
    QString m_fallbackIcon;
    Appearance m_value;
    bool m_busy = false;
    QWidget* m_preview;
    QList<QAbstractButton*> m_swatches;
    QList<QAbstractButton*> m_icons;
    Button* m_upload;
    Button* m_remove;
    std::function<void(const Appearance&)> m_onSave;
};
