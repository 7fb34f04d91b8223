/*
 * Converts the WebDAV record between memory, where the password is plain, and JSON, where it is
 * masked. Writing runs from toJson through encodeDavPassword and detail::encodeDavPasswordWith to
 * scramble; reading runs from fromJson through decodeDavPassword to the same scramble. A masked
 * password that cannot be undone becomes an empty one with a warning, so it does not by itself
 * stop the record from being read.
 */
#include "veltrin/settings/webdav_settings.h"

#include "veltrin/common/logger.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/salvage.h"

#include <QRandomGenerator>
#include <array>

namespace veltrin {

namespace {

constexpr int kRandomBytes = 16;

// The fixed mask of the password scramble. Changing it makes every stored
// password unreadable, backups included.
constexpr std::array<quint8, kRandomBytes> kDavPasswordMask{0x5e, 0x91, 0x2c, 0xd7, 0x48, 0xb3, 0x0f, 0x6a,
                                                            0xe2, 0x1d, 0x84, 0x39, 0xc6, 0x70, 0xab, 0x25};

const QLatin1String kVersionTag("v1");

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding;

// XOR is its own inverse, so this one function both masks and unmasks. With a random byte of 0x00
// at index 0, 0x61 becomes 0x61 ^ 0x5e = 0x3f, and 0x3f becomes 0x61 again. Both keys repeat after
// 16 bytes, so `random` must hold at least kRandomBytes.
QByteArray scramble(const QByteArray &bytes, const QByteArray &random) {
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = char(quint8(bytes[i]) ^ quint8(random[i % kRandomBytes]) ^ kDavPasswordMask[i % kRandomBytes]);
    return out;
}

std::optional<QByteArray> fromBase64Url(const QString &text) {
    // Without the abort flag Qt skips characters that are not Base64, and damaged text would
    // decode to wrong bytes instead of failing.
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

void warnUndecodable() {
    // A salvage runs the reader once per candidate: stay quiet while it
    // probes, like the nested salvaging readers.
    if (salvage::isProbing())
        return;
    commonPrint().log(QStringLiteral("The stored WebDAV password could not be decoded; it reads as empty"),
                      LogLevel::warning);
}

} // namespace

namespace detail {

QString encodeDavPasswordWith(const QString &password, const QByteArray &random) {
    if (password.isEmpty())
        return {};
    const QByteArray scrambled = scramble(password.toUtf8(), random);
    // URL-safe Base64 has no dot in its alphabet, so the reader's split at dots finds exactly
    // these three parts.
    return kVersionTag + u'.' + QString::fromLatin1(random.toBase64(kBase64Url)) + u'.' +
           QString::fromLatin1(scrambled.toBase64(kBase64Url));
}

} // namespace detail

QString encodeDavPassword(const QString &password) {
    if (password.isEmpty())
        return {};
    QByteArray random(kRandomBytes, Qt::Uninitialized);
    // Four words fill the 16 bytes, low byte first: 0x04030201 is stored as 01 02 03 04.
    // kRandomBytes must stay a multiple of 4, or the inner loop would run past the end.
    for (qsizetype i = 0; i < kRandomBytes; i += 4) {
        const quint32 word = QRandomGenerator::system()->generate();
        for (int b = 0; b < 4; ++b)
            random[i + b] = char((word >> (8 * b)) & 0xff);
    }
    return detail::encodeDavPasswordWith(password, random);
}

QString decodeDavPassword(const std::optional<QString> &stored) {
    if (!stored || stored->isEmpty())
        return {};
    const QStringList parts = stored->split(u'.');
    // Both tests are needed: "a.b.c" has three parts but another tag, and "v1.x" has the tag but
    // two parts. Both are plain passwords.
    if (parts.size() != 3 || parts[0] != kVersionTag)
        return *stored; // stored in plain by an earlier version
    const auto random = fromBase64Url(parts[1]);
    const auto scrambled = fromBase64Url(parts[2]);
    // The length is checked before scramble runs, because scramble indexes `random` up to byte 15
    // without a check of its own.
    if (!random || !scrambled || random->size() != kRandomBytes) {
        warnUndecodable();
        return {};
    }
    const std::optional<QString> plain = strictUtf8(scramble(*scrambled, *random));
    if (!plain) {
        warnUndecodable();
        return {};
    }
    return *plain;
}

// The text form is its own: it masks the password even when it is empty.
VELTRIN_RECORD_TABLE_IMPL(DAVProps, VELTRIN_DAV_PROPS_FIELDS)
VELTRIN_RECORD_COPY_IMPL(DAVProps)
VELTRIN_RECORD_VALUE_IMPL(DAVProps)
QString DAVProps::toString() const {
    return QStringLiteral("DAVProps(uri: ") + uri() + QStringLiteral(", user: ") + user() +
           QStringLiteral(", password: ***, fileName: ") + fileName() + u')';
}

DAVProps DAVProps::fromJson(const Json &json) {
    if (!json.is_object())
        return rec::readJson<DAVProps>(json);
    const auto password = json.find("password");
    // This test also guards get_ref below, which throws when the value is not a string.
    if (password == json.end() || !password->is_string())
        return rec::readJson<DAVProps>(json); // absent, null, or failing as the wrong kind
    // The input is const, so the plain password goes into a copy, which the generic reader then
    // treats like any other text field.
    Json converted = json;
    converted["password"] =
        decodeDavPassword(QString::fromStdString(password->get_ref<const std::string &>())).toStdString();
    return rec::readJson<DAVProps>(converted);
}

Json DAVProps::toJson() const {
    Json out = rec::writeJson(*this);
    // Replaces whatever writeJson stored for the password. The random part is new each time, so
    // two outputs of an equal record differ unless the password is empty; don't compare them to
    // detect a change.
    out["password"] = encodeDavPassword(password()).toStdString();
    return out;
}

} // namespace veltrin
