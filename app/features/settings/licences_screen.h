#pragma once

#include <QWidget>

// The components bundled with the app, each with its licence text, as the build gathered them
// into the asset folder's licences/<component>/ folders. Parts: "licences.item.<component>".
class LicencesScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit LicencesScreen(QWidget* parent = nullptr);
};
