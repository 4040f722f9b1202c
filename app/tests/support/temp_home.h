#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object, so
// no test ever touches the developer's own Documents or settings.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString documents() const { return m_dir.path() + QStringLiteral("/Documents"); }
    QString dataDir() const { return documents() + QStringLiteral("/melvarra"); }
    QString configDir() const { return m_dir.path() + QStringLiteral("/.config"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldConfig, m_oldData, m_oldCache;
};

// Fixture form for tests that touch folders.
class TempHomeTest : public ::testing::Test
{
protected:
    TempHome home;
};
