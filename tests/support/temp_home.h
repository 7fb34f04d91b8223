#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace veltrin::test {

// Gives each test a fresh home directory (and temporary, download and cache
// directories beside it) and a file logger in its initial state.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString home() const { return home_; }
    QString root() const { return root_.path(); }

    // Writes `bytes` to root()/name and gives the path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;
    static QByteArray readFile(const QString &path);

private:
    QTemporaryDir root_;
    QString home_;
};

} // namespace veltrin::test
