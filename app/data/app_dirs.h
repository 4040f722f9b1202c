#pragma once

#include <QString>

// The folder of everything the user makes: <Documents>/melvarra. Looked up on every call and
// created with its missing parents when absent.
QString appDataDir();

// The folder of the automatic backups: <Documents>/melvarra_backups, created like appDataDir.
QString appBackupDir();
