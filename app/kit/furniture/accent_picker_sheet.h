#pragma once

#include "kit/theme/colour/argb.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

// The fourteen space-card colours, in display order.
const std::array<Argb, 14>& accentSwatches();

// The icon keys offered for a space: the space's own first keys, then every other key of the
// catalogue in catalogue order.
QStringList iconKeysFor(const QString& spaceId);

// What the picker sheet answers through the route it is closed with.
namespace accentanswer {
inline constexpr qint64 automatic = 0;
inline constexpr qint64 choosePhoto = -1;
inline constexpr qint64 removePhoto = -2;
} // namespace accentanswer

// The body of the classic-pack picker sheet: heading, swatches, "Automatic (follow the theme)",
// the icons and the photo buttons. A swatch closes its route with its ARGB value (a qint64),
// "Automatic" with 0, "Choose a photo…" with −1, "Remove photo" with −2; an icon calls onIcon
// with its key (nullopt for the current icon) and closes the route with nothing.
// Parts: "accentPicker.content" (this widget), "accentPicker.title", "accentPicker.swatch.<1…14>", "accentPicker.automatic",
// "accentPicker.icon.<key>", "accentPicker.choosePhoto", "accentPicker.removePhoto".
class AccentPickerSheet final : public QWidget
{
    Q_OBJECT
public:
    struct Current {
        std::optional<Argb> colour{};
        std::optional<QString> iconKey{};
        bool hasPhoto = false;
    };

    AccentPickerSheet(const QString& title, const QString& spaceId, Current current,
        std::function<void(std::optional<QString>)> onIcon, QWidget* parent = nullptr);
};
