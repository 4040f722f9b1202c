#pragma once

#include <QByteArray>
#include <QString>

// The app's read-only assets live in <data folder>/assets. The entry roots them at start;
// tests root them at the build tree.
void setAssetRoot(const QString& folder);
QString assetRoot();
// Absolute path of an asset; rel must stay inside the asset folder (".." and absolute paths
// are refused with an empty answer).
QString assetPath(const QString& rel);
// The asset's bytes; throws std::runtime_error naming the asset when it cannot be read.
QByteArray readAsset(const QString& rel);
