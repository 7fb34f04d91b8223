/*
 * Turns library values into what the tests compare: wire bytes and spaced hex into QByteArray, and
 * a thrown NimbrelException into its text.
 */
#pragma once

#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/nimbrel/script_engine_test.h"
#include "tests/support/stand_in.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace veltrin::test {

inline QByteArray bytesOf(const nimbrel::wire::Bytes &b) {
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
}

inline QByteArray hex(const char *spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

// Other exceptions pass through; a call that does not throw gives a marker text.
template <typename F> QString messageOf(F &&f) {
    try {
        f();
    } catch (const NimbrelException &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace veltrin::test
