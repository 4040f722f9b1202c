#pragma once

#include "features/setlist/qr_code.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AlertDialog;

// The QR code of a payload, 232 px on a white rounded square (radius 12) with a 12 px quiet zone.
// The code is drawn into a cached image once and only drawn again when a different code is set.
class QrCodeView : public QWidget
{
    Q_OBJECT
public:
    explicit QrCodeView(QWidget* parent = nullptr);

    void setMatrix(const QrMatrix& matrix);
    const QrMatrix& matrix() const { return m_matrix; }
    // How often the code itself has been drawn into the cache.
    int codeRenders() const { return m_codeRenders; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QrMatrix m_matrix;
    QImage m_cache;
    int m_codeRenders = 0;
};

// The dialog's content: the code of the text's payload (or, when the encoder fails, "This
// setlist is too long for a QR code — share it as text instead."), the caption, and the
// shortened notice when the payload was cut; "Done" closes it. Parts are named
// "setlistQr.code", "setlistQr.caption", "setlistQr.shortened", "setlistQr.tooLong",
// "setlistQr.done"; every text is plain.
AlertDialog* makeSetlistQrDialog(const QString& text, const QString& title, const QrEncoder& encoder = encodeQr);

// Shows the running-order text as a QR code in a modal dialog; completes when it closes.
QCoro::Task<> showSetlistQr(QWidget* context, QString text, QString title);
