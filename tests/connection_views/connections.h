/*
 * Makes a TrackerInfo from an id, two totals and a start time, with optional rule texts, so that a
 * test can write a record in one call.
 */
#pragma once

// A connection record with the fields the ranker and the columns read.
#include "veltrin/payloads/connection.h"

inline veltrin::TrackerInfo connection(const char *id, qint64 upload, qint64 download, qint64 startMicros = 0,
                                       QString rule = {}, QString rulePayload = {}) {
    using veltrin::TrackerInfo;
    // Metadata and chains stay empty, so a test that reads them needs a record built another way.
    return TrackerInfo(TrackerInfo::Data{.id = QString::fromLatin1(id),
                                         .upload = upload,
                                         .download = download,
                                         .start = veltrin::DateTime::fromMicrosecondsSinceEpoch(startMicros, true),
                                         .metadata = veltrin::Metadata(),
                                         .chains = QStringList(),
                                         .rule = std::move(rule),
                                         .rulePayload = std::move(rulePayload)});
}
