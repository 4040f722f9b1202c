#pragma once

#include <QColor>
#include <QMarginsF>

// The component table of a theme: sizes are logical pixels, colours resolved from the scheme.
struct SnackBarStyle
{
    bool floating = true;
    double radius = 14;
    double inset = 16; // from the left, right and bottom edges
    bool operator==(const SnackBarStyle&) const = default;
};

struct DialogStyle
{
    double radius = 28;
    bool operator==(const DialogStyle&) const = default;
};

struct BottomSheetStyle
{
    QColor background; // surface container low
    double topRadius = 28; // bottom corners square; content clipped
    bool operator==(const BottomSheetStyle&) const = default;
};

struct PopupMenuStyle
{
    QColor background; // surface container high
    double radius = 16;
    double elevation = 3;
    bool operator==(const PopupMenuStyle&) const = default;
};

struct AppBarStyle
{
    QColor background; // transparent, no tint
    QColor foreground; // on surface
    double elevation = 0;
    bool centerTitle = false;
    double titleSize = 20;
    int titleWeight = 700;
    double titleLetterSpacing = -0.2;
    bool operator==(const AppBarStyle&) const = default;
};

struct CardStyle
{
    QColor background; // surface container high
    double elevation = 0;
    double radius = 24; // no margin, content clipped
    bool operator==(const CardStyle&) const = default;
};

struct TextFieldStyle
{
    QColor fill; // surface container highest
    double radius = 18;
    QColor focusedBorder; // primary
    double focusedBorderWidth = 2;
    QColor hint; // on surface variant
    QMarginsF contentPadding{18, 16, 18, 16};
    bool operator==(const TextFieldStyle&) const = default;
};

struct ButtonStyle
{
    QMarginsF padding;
    double radius = 16;
    int labelWeight = 500;
    double letterSpacing = 0.1;
    QColor background;
    QColor foreground;
    QColor border; // invalid: none
    bool operator==(const ButtonStyle&) const = default;
};

struct ChipStyle
{
    QColor background; // surface container highest
    QColor selectedBackground; // primary container
    QColor label; // on surface
    int labelWeight = 600;
    double paddingHorizontal = 12;
    double paddingVertical = 8;
    double radius = 14;
    bool operator==(const ChipStyle&) const = default;
};

struct FabStyle
{
    QColor background; // primary
    QColor foreground; // on primary
    double elevation = 0;
    double radius = 20;
    bool operator==(const FabStyle&) const = default;
};

struct ListTileStyle
{
    double paddingHorizontal = 16;
    double paddingVertical = 0;
    bool operator==(const ListTileStyle&) const = default;
};

struct DividerStyle
{
    QColor color; // outline variant at 50 %
    double thickness = 1;
    double space = 1;
    bool operator==(const DividerStyle&) const = default;
};

struct SliderStyle
{
    double trackHeight = 6;
    QColor activeTrack; // primary
    QColor thumb; // primary
    QColor inactiveTrack; // surface container highest
    QColor overlay; // primary at 12 %
    bool operator==(const SliderStyle&) const = default;
};

struct ComponentStyles
{
    SnackBarStyle snackBar;
    DialogStyle dialog;
    BottomSheetStyle bottomSheet;
    PopupMenuStyle popupMenu;
    AppBarStyle appBar;
    CardStyle card;
    TextFieldStyle textField;
    ButtonStyle filledButton;
    ButtonStyle outlinedButton;
    ChipStyle chip;
    FabStyle fab;
    ListTileStyle listTile;
    DividerStyle divider;
    SliderStyle slider;
    bool operator==(const ComponentStyles&) const = default;
};
