#pragma once

#include "core/furniture/shell_control.h"

#include <QWidget>

// What the root application shows once the account status is known, until the root shell with
// its spaces and Home exists: an empty themed page that serves the shell's control by closing
// every page over it. Part: "shell.placeholder".
class EmptyShellPage final : public QWidget, public ShellControl
{
    Q_OBJECT
public:
    explicit EmptyShellPage(QWidget* parent = nullptr);

    void switchTo(int index, Navigator* nav) override;
    void showLanding(Navigator* nav) override;
    void backRequested() override;
};
