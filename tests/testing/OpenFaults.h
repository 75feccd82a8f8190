#pragma once

#include <QMap>
#include <QString>
#include <QTest>
#include <utility>

namespace Testing {

// Faults found by a test and handed to the code's owners: by data row (or, in a test function
// without data, by the function's name), the check that fails and why.
using OpenFaults = QMap<QString, std::pair<QString, QString>>;

// The key of the running row in an OpenFaults table.
inline QString CurrentFaultKey()
{
    const char* tag = QTest::currentDataTag();
    return QString::fromUtf8(tag && *tag ? tag : QTest::currentTestFunction());
}

} // namespace Testing

// Before the check named `check`, marks it as an expected failure when `faults` lists it for the
// running row, and ends the row there. Once the fault is fixed the check passes, the test reports
// XPASS, and the table's line must go.
#define QUORVEL_OPEN_FAULT(faults, check)                                                                    \
    do {                                                                                                     \
        const auto open_ = (faults).constFind(Testing::CurrentFaultKey());                                   \
        if (open_ != (faults).constEnd() && open_->first == QStringLiteral(check))                           \
            QEXPECT_FAIL("", qPrintable(open_->second), Abort);                                              \
    } while (false)
