// Throwing through the SjLj runtime: by value across functions and through destructors, rethrow,
// catch (...), and a second exception thrown and caught while the first is being handled.
#include <array>

#include "checks.h"

namespace touchlog::proof {
namespace {

// Counts the objects alive, so that a destructor left out or run twice shows.
struct Counted {
    static int alive;
    int value;
    std::array<char, 100> payload{};  // larger than a register pair, copied as memory
    explicit Counted(int v) : value(v) { ++alive; }
    Counted(const Counted& other) : value(other.value), payload(other.payload) { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

struct Other {
    int code;
};

[[gnu::noinline]] void throwFrom(int depth, int value) {
    Counted onTheWay(-depth);  // destroyed on the way out
    if (depth == 0) {
        Counted thrown(value);
        thrown.payload[99] = 'z';
        throw thrown;
    }
    throwFrom(depth - 1, value);
}

[[gnu::noinline]] void throwOther(int code) {
    throw Other{code};
}

// Catches and rethrows, recording the object it had.
[[gnu::noinline]] void rethrowFrom(const Counted*& seen) {
    try {
        throwFrom(2, 7);
    } catch (Counted& caught) {
        seen = &caught;
        throw;
    }
}

}  // namespace

void checkThrowByValue(Report& report, Context&) {
    int value = 0;
    char last = 0;
    int aliveInHandler = -1;
    try {
        throwFrom(5, 42);
    } catch (Counted caught) {
        value = caught.value;
        last = caught.payload[99];
        aliveInHandler = Counted::alive;  // the thrown object and this copy
    }
    report.expectEqual("the value caught", value, 42);
    report.expectEqual("the last byte caught", last, 'z');
    report.expectEqual("objects alive in the handler", aliveInHandler, 2);
    report.expectEqual("objects alive after it", Counted::alive, 0);
}

void checkRethrow(Report& report, Context&) {
    const Counted* inner = nullptr;
    const Counted* outer = nullptr;
    int value = 0;
    try {
        rethrowFrom(inner);
    } catch (const Counted& caught) {
        outer = &caught;
        value = caught.value;
    }
    report.expect(inner != nullptr && inner == outer, "the rethrown object is another one");
    report.expectEqual("the value caught again", value, 7);
    report.expectEqual("objects alive after it", Counted::alive, 0);
}

void checkCatchAll(Report& report, Context&) {
    bool wrongClause = false;
    bool caughtAll = false;
    try {
        try {
            throwOther(3);
        } catch (const Counted&) {
            wrongClause = true;
        }
    } catch (...) {
        caughtAll = true;
    }
    report.expect(!wrongClause, "a clause of another type caught the exception");
    report.expect(caughtAll, "catch (...) did not catch it");

    try {
        throwFrom(1, 5);
    } catch (...) {
    }
    report.expectEqual("objects alive after catch (...)", Counted::alive, 0);
}

void checkNestedExceptions(Report& report, Context&) {
    int firstValue = 0;
    int secondCode = 0;
    int firstAfter = 0;
    try {
        throwFrom(0, 11);
    } catch (const Counted& first) {
        firstValue = first.value;
        try {
            throwOther(22);
        } catch (const Other& second) {
            secondCode = second.code;
        }
        firstAfter = first.value;
    }
    report.expectEqual("the first exception's value", firstValue, 11);
    report.expectEqual("the second exception's code", secondCode, 22);
    report.expectEqual("the first exception's value after the second", firstAfter, 11);
    report.expectEqual("objects alive after both", Counted::alive, 0);
}

}  // namespace touchlog::proof
