#pragma once

#include <QObject>

// The application's activity as the cloud upload and the resume check see it: inactive() when
// it stops being the active application, resumed() when it becomes active again.
class AppLifecycle : public QObject
{
    Q_OBJECT
public:
    ~AppLifecycle() override = default;

signals:
    void inactive();
    void resumed();

protected:
    explicit AppLifecycle(QObject* parent = nullptr) : QObject(parent) {}
};

// Follows QGuiApplication::applicationStateChanged: leaving Qt::ApplicationActive is one
// inactive(), coming back is one resumed(); moves between the other states say nothing.
class QtAppLifecycle final : public AppLifecycle
{
    Q_OBJECT
public:
    explicit QtAppLifecycle(QObject* parent = nullptr);

    // The rule alone, for states the window system does not deliver on demand.
    void onStateChanged(Qt::ApplicationState state);

private:
    bool m_active;
};

// Events played by hand, for tests.
class FakeAppLifecycle final : public AppLifecycle
{
    Q_OBJECT
public:
    explicit FakeAppLifecycle(QObject* parent = nullptr) : AppLifecycle(parent) {}
    void goInactive() { emit inactive(); }
    void resume() { emit resumed(); }
};
