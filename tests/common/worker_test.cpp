// runInWorker: results, failures and the thread the work runs on.
#include "tests/support/async.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/worker.h"

#include <QException>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace veltrin;

namespace {

// A failure type of the caller's own, which QtConcurrent knows nothing of.
class OwnFailure : public std::runtime_error {
public:
    // The code gives the test a value to look for after the throw has crossed threads.
    explicit OwnFailure(int code) : std::runtime_error("own failure"), code(code) {}
    int code;
};

// QtConcurrent carries QExceptions itself; they must come back as well.
class OwnQException : public QException {
public:
    // "throw *this" throws by static type, so without this override the base version would throw a
    // plain QException and the type would be lost. clone() needs its override for the same reason.
    void raise() const override { throw *this; }
    OwnQException *clone() const override { return new OwnQException(*this); }
};

TEST(RunInWorker, GivesTheResultComputedOffTheCallingThread) {
    QThread *const caller = QThread::currentThread();
    // Starts equal to caller, so the inequality check below also fails if the work never ran.
    QThread *ranOn = caller;
    const QString input = QStringLiteral("abc");
    EXPECT_EQ(test::await(runInWorker([input, &ranOn] {
                  ranOn = QThread::currentThread();
                  return input.toUpper();
              })),
              QStringLiteral("ABC"));
    EXPECT_NE(ranOn, caller);

    // Work without a result must run exactly once too.
    std::atomic<int> calls = 0;
    test::await(runInWorker([&calls] { ++calls; }));
    EXPECT_EQ(calls.load(), 1);
}

TEST(RunInWorker, FailuresCrossBackAsThemselves) {
    try {
        // The return type is spelled out because a lambda that only throws would deduce void.
        test::await(runInWorker([]() -> int { throw OwnFailure(7); }));
        // Without this line, work that threw nothing would pass the test unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const OwnFailure &e) {
        EXPECT_EQ(e.code, 7);
    }
    EXPECT_THROW(test::await(runInWorker([] {
                     throw FileSystemException(QStringLiteral("Read"), QStringLiteral("/x"), QStringLiteral("denied"));
                 })),
                 FileSystemException);
    EXPECT_THROW(test::await(runInWorker([]() -> QString { throw OwnQException(); })), OwnQException);
}

} // namespace
