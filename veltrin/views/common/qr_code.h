#pragma once

// QR codes through libqrencode: the whole text as one segment at
// error-correction level M in the smallest version that holds it, in
// numeric mode for digits only, alphanumeric mode for the standard's 45
// characters, else byte mode over UTF-8 (with the UTF-8 designator, ECI
// 26, when a character lies above U+00FF). `QrCodeView` draws the modules
// black on a white card with a quiet zone of four modules.

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

namespace veltrin::shell {

enum class QrMode { numeric, alphanumeric, byte };

struct QrSegment {
    QrMode mode = QrMode::byte;
    bool utf8Designator = false;
};

// How a text is encoded.
QrSegment qrSegmentOf(const QString &text);

struct QrMatrix {
    int size = 0;
    int version = 0;
    std::vector<bool> dark; // row by row
    bool at(int row, int column) const { return dark[std::size_t(row) * std::size_t(size) + std::size_t(column)]; }
};

// None when the text is empty or does not fit version 40 at level M.
std::optional<QrMatrix> encodeQr(const QString &text);

// Draws the modules of `data` (none when it does not fit), side =
// min(width, height), module = side / (n + 8). For accessibility one
// image named by the text.
class QrCodeModules : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(bool fits READ fits NOTIFY dataChanged)
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY dataChanged)
public:
    explicit QrCodeModules(QQuickItem *parent = nullptr);
    QString data() const { return data_; }
    void setData(const QString &data);
    bool fits() const { return matrix_.has_value(); }
    int moduleCount() const { return matrix_ ? matrix_->size : 0; }
    // Whether the text can be shown as a code.
    Q_INVOKABLE static bool textFits(const QString &text) { return encodeQr(text).has_value(); }

signals:
    void dataChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    QString data_;
    std::optional<QrMatrix> matrix_;
    bool dirty_ = true;
};

} // namespace veltrin::shell
