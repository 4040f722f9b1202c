/*
 * Edits the look of an album or similar item on a private copy, so nothing outside changes until
 * Save. The swatches, icons and image buttons replace m_value with an altered copy and then call
 * refresh, which brings the widgets back in line with it. The preview and icon buttons read the
 * sheet through references while painting. An upload runs as a separate coroutine that reports
 * back through a callback. Save passes the copy to m_onSave, and the sheet closes with a result
 * that names the button used.
 */
#include "features/notes/screens/appearance_sheet.h"

#include "data/image_storage.h"
#include "features/notes/screens/photo.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/section_label.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_keys.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "platform/file_selection.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// A key without a glyph falls back to the folder glyph, so a look stored with an unknown key can
// still be drawn.
QString glyphOf(const QString& key) { return appearanceIconGlyph(key).value_or(QStringLiteral("folder")); }

// Stores no look of its own: it asks the sheet for the edited value whenever it paints, so refresh
// only has to request a repaint. It keeps references to the sheet and the scope, and both must
// outlive it.
class Preview final : public QWidget
{
public:
    explicit Preview(const AppearanceSheet& sheet, const PageScope& scope, QString fallback)
        : m_sheet(sheet), m_scope(scope), m_fallback(std::move(fallback))
    {
        setObjectName(QStringLiteral("appearanceSheet.preview"));
        setFixedSize(52, 52);
    }
    // True only if a picture really loads; a file name in the look is not enough.
    bool showsPhoto() const { return !photo().isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const QPixmap pic = photo();
        // The photo wins over icon and colour. A null pixmap, whatever the cause, leads on to the
        // tinted icon.
        if (!pic.isNull()) {
            paintPhoto(p, box, pic, 12);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_sheet.accent(), 0.15));
        p.drawRoundedRect(box, 12, 12);
        const Appearance& value = m_sheet.edited();
        // The two sources differ: iconKey is a key that glyphOf must translate, whereas the
        // fallback is handed to paintIcon as it is.
        const QString glyph = value.iconKey ? glyphOf(*value.iconKey) : m_fallback;
        paintIcon(p, box, glyph, 28, m_sheet.accent());
    }

private:
    QPixmap photo() const { return loadPhoto(m_scope.imageStorage(), m_sheet.edited(), size()); }
    const AppearanceSheet& m_sheet;
    const PageScope& m_scope;
    QString m_fallback;
};

// One round colour button. Its checked state is only a display of the sheet's value, set by
// refresh.
class Swatch final : public QAbstractButton
{
public:
    Swatch(QColor colour, QWidget* parent) : QAbstractButton(parent), m_colour(colour)
    {
        setCheckable(true);
        setFixedSize(38, 38);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        if (isChecked()) {
            p.setPen(QPen(uiColours().onSurface, 3));
            p.setBrush(Qt::NoBrush);
            // The pen is 3 wide and centred on a path 1.5 px in, so the ring fills the outer 3 px
            // and is not cut off at the widget's edge.
            p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
            paintIcon(p, QRectF(rect()), QStringLiteral("check"), 20, Qt::white);
        }
    }

private:
    QColor m_colour;
};

// One icon button. When checked it is filled with the sheet's current accent, so its look can
// change without any change to its own state.
class IconChoice final : public QAbstractButton
{
public:
    IconChoice(QString glyph, const AppearanceSheet& sheet, QWidget* parent)
        : QAbstractButton(parent), m_glyph(std::move(glyph)), m_sheet(sheet)
    {
        setCheckable(true);
        setFixedSize(46, 46);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = uiColours();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? m_sheet.accent() : c.surfaceContainerHighest);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        paintIcon(p, QRectF(rect()), m_glyph, 24, isChecked() ? QColor(Qt::white) : c.onSurfaceVariant);
    }

private:
    QString m_glyph;
    const AppearanceSheet& m_sheet;
};

FileTypeGroup imageGroup()
{
    FileTypeGroup group;
    group.label = QStringLiteral("Images");
    group.extensions = QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("heic")};
    return group;
}

// Picks a file and copies it into the image storage, then reports the new name, or none if nothing
// was picked or something failed. It holds the sheet weakly and the file selection strongly,
// because the sheet may close during the dialog while the dialog still needs its owner. The
// storage is a plain reference and must outlive the run.
QCoro::Task<> runUpload(QPointer<AppearanceSheet> sheet, std::shared_ptr<FileSelection> files, ImageStorage& images,
    std::function<void(std::optional<QString>)> done)
{
    std::optional<QString> name;
    try {
        const QStringList picked = co_await files->openFiles(imageGroup(), false);
        // Tested before the import, so a sheet closed during the dialog leaves no needless copy in
        // the storage.
        if (!picked.isEmpty() && isStillShown(QPointer<QWidget>(sheet.data())))
            name = co_await images.importImage(picked.first());
    } catch (const std::exception&) {
        // A failed dialog or copy leaves the look as it was; the button works again.
        name.reset();
    }
    // A second test, since the import waits as well. If the sheet is no longer shown, done is not
    // called at all.
    if (isStillShown(QPointer<QWidget>(sheet.data())))
        done(name);
}

} // namespace

// Opaque colours as 0xAARRGGBB. The order counts: refresh matches this list with m_swatches by
// index, and the object names carry that index too.
const QList<quint32>& AppearanceSheet::swatchColours()
{
    static const QList<quint32> colours{0xFF38528A, 0xFF368352, 0xFF56388A, 0xFF8A3838, 0xFF8A5438, 0xFF8A6438,
        0xFF367584, 0xFF2F746E, 0xFF8A385C, 0xFF3D388A, 0xFF5E7D33, 0xFF57534E};
    return colours;
}

AppearanceSheet::AppearanceSheet(const PageScope& scope, QString fallbackIcon, Appearance current, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_fallbackIcon(std::move(fallbackIcon)), m_value(std::move(current))
{
    setObjectName(QStringLiteral("appearanceSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 20);
    column->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* title = new TextLabel(QStringLiteral("Appearance"), &TypeScale::titleLarge);
    title->setObjectName(QStringLiteral("appearanceSheet.title"));
    title->setWeight(800);
    head->addWidget(title, 1);
    m_preview = new Preview(*this, scope, m_fallbackIcon);
    head->addWidget(m_preview);
    column->addLayout(head);

    column->addWidget(new SectionLabel(QStringLiteral("Colour")));
    auto* swatches = new QWidget;
    auto* swatchFlow = new WrapLayout(10, swatches);
    for (int i = 0; i < swatchColours().size(); ++i) {
        const quint32 argb = swatchColours()[i];
        auto* swatch = new Swatch(QColor::fromRgba(argb), swatches);
        swatch->setObjectName(QStringLiteral("appearanceSheet.swatch.%1").arg(i));
        // A click on a checkable button flips its own state, so a second click would uncheck the
        // current colour; refresh sets it right again from m_value. Widening the unsigned number
        // keeps it positive: 0xFF38528A becomes 4281881226, which still compares equal to the list
        // entry.
        connect(swatch, &QAbstractButton::clicked, this, [this, argb]() {
            m_value = m_value.copyWith(std::nullopt, qint64(argb));
            refresh();
        });
        swatchFlow->addWidget(swatch);
        m_swatches << swatch;
    }
    column->addWidget(swatches);

    column->addWidget(new SectionLabel(QStringLiteral("Icon")));
    auto* icons = new QWidget;
    auto* iconFlow = new WrapLayout(10, icons);
    // The buttons are added in the order of iconKeys(), on which refresh relies when it pairs them
    // by index.
    for (const QString& key : Appearance::iconKeys()) {
        auto* choice = new IconChoice(glyphOf(key), *this, icons);
        choice->setObjectName(QStringLiteral("appearanceSheet.icon.") + key);
        connect(choice, &QAbstractButton::clicked, this, [this, key]() {
            // Choosing an icon also drops the image through the last argument. The preview puts a
            // photo first, so the chosen icon would otherwise stay hidden.
            m_value = m_value.copyWith(key, std::nullopt, std::nullopt, true);
            refresh();
        });
        iconFlow->addWidget(choice);
        m_icons << choice;
    }
    column->addWidget(icons);

    column->addWidget(new SectionLabel(QStringLiteral("Custom image")));
    auto* imageRow = new QHBoxLayout;
    m_upload = new Button(QStringLiteral("Upload image"), ButtonKind::tonal);
    m_upload->setObjectName(QStringLiteral("appearanceSheet.upload"));
    m_upload->setIconName(QStringLiteral("upload"));
    connect(m_upload, &QAbstractButton::clicked, this, &AppearanceSheet::uploadImage);
    m_remove = new Button(QStringLiteral("Remove"), ButtonKind::text);
    m_remove->setObjectName(QStringLiteral("appearanceSheet.remove"));
    m_remove->setIconName(QStringLiteral("close"));
    connect(m_remove, &QAbstractButton::clicked, this, [this]() {
        // All values are left empty and only the flag is set: an empty file name cannot be told
        // apart from "no change", so removal needs its own argument.
        m_value = m_value.copyWith(std::nullopt, std::nullopt, std::nullopt, true);
        refresh();
    });
    imageRow->addWidget(m_upload);
    imageRow->addWidget(m_remove);
    imageRow->addStretch(1);
    column->addLayout(imageRow);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 12, 0, 0);
    auto* reset = new Button(QStringLiteral("Reset"), ButtonKind::text);
    reset->setObjectName(QStringLiteral("appearanceSheet.reset"));
    // Neither m_value nor m_onSave is involved; the caller learns of the reset from the result
    // alone and has to carry it out.
    connect(reset, &QAbstractButton::clicked, this, [this]() { closeRouteOf(this, QStringLiteral("reset")); });
    auto* cancel = new Button(QStringLiteral("Cancel"), ButtonKind::text);
    cancel->setObjectName(QStringLiteral("appearanceSheet.cancel"));
    // The empty result sets Cancel apart from "reset" and "save"; the edited copy is simply left
    // behind.
    connect(cancel, &QAbstractButton::clicked, this, [this]() { closeRouteOf(this, {}); });
    auto* save = new Button(QStringLiteral("Save"), ButtonKind::filled);
    save->setObjectName(QStringLiteral("appearanceSheet.save"));
    connect(save, &QAbstractButton::clicked, this, [this]() {
        // The value is handed over before the route closes, so whoever waits for the "save" result
        // already has it.
        if (m_onSave)
            m_onSave(m_value);
        closeRouteOf(this, QStringLiteral("save"));
    });
    actions->addWidget(reset);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);

    // Must stay last, because refresh reaches for the preview, the swatches, the icons and both
    // image buttons, which have to exist by then.
    followTheme(this, [this]() { refresh(); });
}

// The colour of the look, or the theme's primary colour when it has none. The theme is read on
// each call, so a look without a colour follows a theme change.
QColor AppearanceSheet::accent() const
{
    if (const auto colour = m_value.color())
        return QColor::fromRgba(*colour);
    return uiColours().primary;
}

// The one place that turns m_value and m_busy into widget state; code that changes either has to
// call it afterwards.
void AppearanceSheet::refresh()
{
    const auto colour = m_value.color();
    // A colour that is not in the list leaves all swatches unchecked, and so does a look without a
    // colour.
    for (int i = 0; i < m_swatches.size(); ++i)
        m_swatches[i]->setChecked(colour && *colour == swatchColours()[i]);
    const QStringList& keys = Appearance::iconKeys();
    // No icon is marked while an image is set, even if the look still has an icon key, because the
    // image is what gets shown.
    for (int i = 0; i < m_icons.size(); ++i)
        m_icons[i]->setChecked(!m_value.imageFileName && m_value.iconKey == keys[i]);
    const bool hasPhoto = m_value.imageFileName.has_value();
    // Label and icon depend on different things: the label on whether there is an image to
    // replace, the icon on whether an upload is running.
    m_upload->setLabel(hasPhoto ? QStringLiteral("Replace image") : QStringLiteral("Upload image"));
    m_upload->setIconName(m_busy ? QStringLiteral("hourglass_top") : QStringLiteral("upload"));
    m_upload->setEnabled(!m_busy);
    m_upload->updateGeometry();
    m_remove->setVisible(hasPhoto);
    m_preview->update();
    // A new colour changes the accent but not which icon is checked, and setChecked with an
    // unchanged state repaints nothing. The explicit update recolours the checked icon.
    for (auto* b : m_icons)
        b->update();
}

// Starts one upload at a time; the busy flag blocks a second call and also disables the button
// through refresh.
void AppearanceSheet::uploadImage()
{
    if (m_busy)
        return;
    // Set before the coroutine starts: if that finished at once, the callback would clear the flag
    // first, and setting it afterwards would leave the button disabled.
    m_busy = true;
    refresh();
    QPointer<AppearanceSheet> self(this);
    runUpload(self, m_scope.fileSelection(), m_scope.imageStorage(), [self](std::optional<QString> name) {
        if (!self)
            return;
        // Without a name the look stays as it was, but the busy flag below is cleared in either
        // case.
        if (name)
            self->m_value = self->m_value.copyWith(std::nullopt, std::nullopt, *name);
        self->m_busy = false;
        self->refresh();
    });
}
