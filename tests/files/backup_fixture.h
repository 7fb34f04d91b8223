#pragma once

// The directories of a backup test: a work directory for archives and
// snapshots, and the staging directory inside it (created by the reader).

#include "tests/support/temp_home.h"

#include <QDir>
#include <QString>

namespace veltrin::test {

class BackupDirectoriesTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        work_ = root() + QStringLiteral("/work");
        QDir().mkpath(work_);
        staging_ = work_ + QStringLiteral("/staging");
    }

    QString work_;
    QString staging_;
};

} // namespace veltrin::test
