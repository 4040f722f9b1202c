/*
 * Turns a text into a QR code and shows it in a modal dialog. The text first becomes a payload,
 * which may be a shortened form of it; the payload's UTF-8 bytes go to the encoder, and the matrix
 * that comes back goes to a view that keeps it as a ready-drawn image. When the encoder gives no
 * matrix, a message takes the code's place. Building the dialog is kept apart from showing it, so
 * a caller can supply another encoder and look at the parts by name.
 */
#include "features/setlist/screens/setlist_qr_dialog.h"

#include "features/setlist/running_order_text.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/text_label.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kCodeSide = 232;
constexpr int kQuietZone = 12;
constexpr double kCornerRadius = 12;
// The quiet zone lies on both sides of the code: 232 + 2 * 12 = 256.
constexpr int kBoxSide = kCodeSide + 2 * kQuietZone;
} // namespace

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("setlistQr.code"));
    setFixedSize(kBoxSide, kBoxSide);
}

QSize QrCodeView::sizeHint() const
{
    return {kBoxSide, kBoxSide};
}

void QrCodeView::setMatrix(const QrMatrix& matrix)
{
    // The null check makes sure the first matrix is drawn even if it equals the
    // default-constructed m_matrix.
    if (matrix == m_matrix && !m_cache.isNull())
        return;
    m_matrix = matrix;
    const double ratio = devicePixelRatioF();
    // The image is sized in device pixels and then told its ratio, so the painter works in logical
    // units: at a ratio of 2 it holds 464 x 464 pixels and still covers 232 x 232. The ratio must
    // be set before the painter is opened.
    m_cache = QImage(QSize(kCodeSide, kCodeSide) * ratio, QImage::Format_ARGB32_Premultiplied);
    m_cache.setDevicePixelRatio(ratio);
    // A new QImage starts with undefined pixels, so the background has to be filled before the
    // code is drawn.
    m_cache.fill(Qt::white);
    QPainter painter(&m_cache);
    paintQr(painter, m_matrix, kCodeSide);
    ++m_codeRenders;
    update();
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(0, 0, kBoxSide, kBoxSide), kCornerRadius, kCornerRadius);
    if (!m_cache.isNull())
        painter.drawImage(QPointF(kQuietZone, kQuietZone), m_cache);
}

AlertDialog* makeSetlistQrDialog(const QString& text, const QString& title, const QrEncoder& encoder)
{
    // Created without a parent, so the caller has to pass it on to something that shows and owns
    // it.
    auto* dialog = new AlertDialog(QStringLiteral("setlistQr"));
    dialog->setTitle(title);

    const QrPayload payload = qrPayload(text);
    auto* content = new QWidget;
    // Wide enough for the code and its caption in two or three lines.
    content->setFixedWidth(kBoxSide + 40);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (const std::optional<QrMatrix> matrix = encoder(payload.text.toUtf8())) {
        auto* code = new QrCodeView(content);
        code->setMatrix(*matrix);
        column->addWidget(code, 0, Qt::AlignHCenter);
    } else {
        auto* tooLong = new TextLabel(QStringLiteral("This setlist is too long for a QR code — share it as text instead."),
                                      &TypeScale::bodyMedium, &ColorScheme::error, content);
        tooLong->setObjectName(QStringLiteral("setlistQr.tooLong"));
        tooLong->setAlignment(Qt::AlignCenter);
        tooLong->setWordWrap(true);
        // Takes the same square as the code would, so the rest of the dialog sits where it always
        // does.
        tooLong->setFixedSize(kBoxSide, kBoxSide);
        column->addWidget(tooLong, 0, Qt::AlignHCenter);
    }
    column->addSpacing(12);
    auto* caption = new TextLabel(
        QStringLiteral("A bandmate scans this with their phone camera and gets the running order as text."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, content);
    caption->setObjectName(QStringLiteral("setlistQr.caption"));
    caption->setAlignment(Qt::AlignHCenter);
    caption->setWordWrap(true);
    column->addWidget(caption);
    if (payload.shortened) {
        column->addSpacing(6);
        auto* shortened = new TextLabel(QStringLiteral("Long setlist — the code carries the first part."),
                                        &TypeScale::bodySmall, &ColorScheme::error, content);
        shortened->setObjectName(QStringLiteral("setlistQr.shortened"));
        shortened->setAlignment(Qt::AlignHCenter);
        shortened->setWordWrap(true);
        column->addWidget(shortened);
    }
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Done"), ButtonKind::filled, QVariant(true), QStringLiteral("setlistQr.done"));
    return dialog;
}

// The strings are taken by value so that the coroutine holds its own copies while the dialog is
// open.
QCoro::Task<> showSetlistQr(QWidget* context, QString text, QString title)
{
    co_await showDialog(context, makeSetlistQrDialog(text, title), true, QStringLiteral("setlistQr"));
}
