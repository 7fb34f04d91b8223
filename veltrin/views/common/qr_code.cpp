/*
 * Encodes a text with libqrencode and draws the dark modules as triangles in one geometry node.
 * encodeQr takes the mode from qrSegmentOf and copies the library's result into a QrMatrix, so no
 * C object outlives the call. setData encodes on each change of text, while updatePaintNode
 * rebuilds the vertices only when new data, a new size or a new node has set dirty_.
 */
#include "veltrin/views/common/qr_code.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <cerrno>
#include <memory>
#include <qrencode.h>
#include <stdexcept>

namespace veltrin::shell {

namespace {

// The QR alphanumeric set has no lower case, so a single small letter moves the whole text to byte
// mode.
bool alphanumericChar(char16_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
        return true;
    switch (c) {
    case ' ':
    case '$':
    case '%':
    case '*':
    case '+':
    case '-':
    case '.':
    case '/':
    case ':':
        return true;
    default:
        return false;
    }
}

// These deleters let unique_ptr release the C objects on the early returns and throws too.
struct InputFree {
    void operator()(QRinput *input) const { QRinput_free(input); }
};
struct CodeFree {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

} // namespace

QrSegment qrSegmentOf(const QString &text) {
    bool digits = true;
    bool alphanumeric = true;
    bool aboveLatin1 = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        digits = digits && u >= '0' && u <= '9';
        alphanumeric = alphanumeric && alphanumericChar(u);
        aboveLatin1 = aboveLatin1 || u > 0xFF;
    }
    // Digits also pass the alphanumeric test, so the denser numeric mode is tried first: "2024" is
    // numeric, "AB-12" alphanumeric, "ab" bytes. An empty text leaves both flags true, hence the
    // extra check.
    if (!text.isEmpty() && digits)
        return {QrMode::numeric, false};
    if (!text.isEmpty() && alphanumeric)
        return {QrMode::alphanumeric, false};
    return {QrMode::byte, aboveLatin1};
}

std::optional<QrMatrix> encodeQr(const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    const QrSegment segment = qrSegmentOf(text);
    // The two compact modes hold ASCII only, so toLatin1 loses nothing there.
    const QByteArray bytes = segment.mode == QrMode::byte ? text.toUtf8() : text.toLatin1();
    // libqrencode takes at most a version 40 segment; far longer texts are
    // refused before they are handed over.
    if (bytes.size() > 7089)
        return std::nullopt;
    // Version 0 lets the library choose the smallest version that holds the data.
    std::unique_ptr<QRinput, InputFree> input(QRinput_new2(0, QR_ECLEVEL_M));
    if (!input)
        throw std::runtime_error("QR input could not be made");
    // The designator applies to the data after it, so it has to be appended before the segment.
    if (segment.utf8Designator && QRinput_appendECIheader(input.get(), 26) != 0)
        throw std::runtime_error("QR designator could not be added");
    const QRencodeMode mode = segment.mode == QrMode::numeric        ? QR_MODE_NUM
                              : segment.mode == QrMode::alphanumeric ? QR_MODE_AN
                                                                     : QR_MODE_8;
    if (QRinput_append(input.get(), mode, int(bytes.size()),
                       reinterpret_cast<const unsigned char *>(bytes.constData())) != 0)
        throw std::runtime_error("QR segment could not be added");
    // Cleared first, because an ERANGE left by some earlier call would make another failure look
    // like a text that is too long.
    errno = 0;
    std::unique_ptr<QRcode, CodeFree> code(QRcode_encodeInput(input.get()));
    if (!code) {
        if (errno == ERANGE)
            return std::nullopt;
        throw std::runtime_error("QR code could not be made");
    }
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.version = code->version;
    matrix.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    // The lowest bit of each byte is the module's colour; the other bits carry details that are
    // not needed here.
    for (std::size_t i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    return matrix;
}

QrCodeModules::QrCodeModules(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void QrCodeModules::setData(const QString &data) {
    if (data == data_)
        return;
    data_ = data;
    // An empty or too long text leaves matrix_ without a value, and the next paint removes the
    // node.
    matrix_ = encodeQr(data);
    dirty_ = true;
    update();
    emit dataChanged();
}

void QrCodeModules::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        dirty_ = true;
        update();
    }
}

QSGNode *QrCodeModules::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<QSGGeometryNode *>(old);
    const double side = std::min(width(), height());
    if (!matrix_ || side <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new QSGGeometryNode();
        auto *material = new QSGFlatColorMaterial();
        material->setColor(Qt::black);
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
        // With this flag setGeometry frees the previous geometry when a rebuilt one replaces it.
        node->setFlag(QSGNode::OwnsGeometry);
        dirty_ = true;
    }
    if (!dirty_)
        return node;
    dirty_ = false;
    // The vertex buffer has a fixed size, so the dark modules are counted first; the loop below
    // must write exactly six vertices, two triangles, for each.
    int darkCount = 0;
    for (const bool dark : matrix_->dark)
        darkCount += dark ? 1 : 0;
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), darkCount * 6);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
    // The 8 is a margin of four light modules on either side. With size 21 and side 290 a module
    // is 10 wide, and the code runs from 40 to 250.
    const double module = side / (matrix_->size + 8);
    const double left = (width() - side) / 2;
    const double top = (height() - side) / 2;
    for (int row = 0; row < matrix_->size; ++row) {
        for (int column = 0; column < matrix_->size; ++column) {
            if (!matrix_->at(row, column))
                continue;
            const float x0 = float(left + (column + 4) * module);
            const float y0 = float(top + (row + 4) * module);
            // The far edge is computed from the index, not as x0 plus a width, so it equals the
            // next column's x0 and no hairline gap opens between neighbours.
            const float x1 = float(left + (column + 5) * module);
            const float y1 = float(top + (row + 5) * module);
            (v++)->set(x0, y0);
            (v++)->set(x1, y0);
            (v++)->set(x0, y1);
            (v++)->set(x1, y0);
            (v++)->set(x1, y1);
            (v++)->set(x0, y1);
        }
    }
    node->setGeometry(geometry);
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

} // namespace veltrin::shell
