#pragma once
// How long a test waits for a state before it calls the state missed. Tests
// wait for states, never for times: a limit only ends a wait that would never
// be met, so that the test fails saying what it waited for instead of running
// into ctest's time-out. On a busy two-core machine (CI shares its cores, and
// Xvfb and Mesa's software renderer draw on the same ones) a state that comes
// within a few hundred milliseconds alone can take many seconds.
//
// Qt's QTRY_* macros without a limit wait 5 s, too short there; here they wait
// kNimbStateWaitMs. A QTRY_* that fails goes on waiting twice its limit to
// report whether a longer one would have passed, so three limits (90 s) stay
// inside the default ctest time-out (120 s) and the failure is still reported.
// Every test includes this through NimbTestMain.h.

#include <QTest>

inline constexpr int kNimbStateWaitMs = 30000;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, kNimbStateWaitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, kNimbStateWaitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, kNimbStateWaitMs)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, kNimbStateWaitMs)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, kNimbStateWaitMs)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, kNimbStateWaitMs)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, kNimbStateWaitMs)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, kNimbStateWaitMs)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, kNimbStateWaitMs)
