// Runs the interface test classes under one application, with the offscreen platform and the skin.
//   app_tests                      every function of every class
//   app_tests -functions           lists them as CLASS.FUNCTION()
//   app_tests CLASS.FUNCTION ...   runs one function (further arguments go to Qt Test)
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "Application.h"
#include "Skin.h"

#include <QMetaMethod>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {

// The functions Qt Test runs as tests: private slots without arguments, other than the fixtures and the
// data functions.
std::vector<QByteArray> testFunctions(const QMetaObject& meta) {
    static const std::set<QByteArray> fixtures = {"initTestCase", "cleanupTestCase", "init", "cleanup"};
    std::vector<QByteArray> names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        const QByteArray name = method.name();
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
            method.parameterCount() == 0 && !fixtures.count(name) && !name.endsWith("_data"))
            names.push_back(name);
    }
    return names;
}

} // namespace

std::vector<TTestFactory>& TestFactories() {
    static std::vector<TTestFactory> factories;
    return factories;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Skin().ApplyTo(app);
    Recorder().Install();

    const bool list = argc > 1 && std::strcmp(argv[1], "-functions") == 0;
    const QByteArray chosen = argc > 1 && !list && argv[1][0] != '-' ? QByteArray(argv[1]) : QByteArray();
    const qsizetype dot = chosen.indexOf('.');
    int failures = 0;
    bool found = chosen.isEmpty();
    for (const TTestFactory& factory : TestFactories()) {
        std::unique_ptr<QObject> test = factory();
        const QByteArray className = test->metaObject()->className();
        if (list) {
            for (const QByteArray& function : testFunctions(*test->metaObject()))
                std::printf("%s.%s()\n", className.constData(), function.constData());
            continue;
        }
        if (chosen.isEmpty()) {
            failures += QTest::qExec(test.get(), argc, argv);
            continue;
        }
        if (dot < 0 || chosen.left(dot) != className) continue;
        found = true;
        std::vector<char*> arguments = {argv[0]};
        QByteArray function = chosen.mid(dot + 1);
        arguments.push_back(function.data());
        for (int i = 2; i < argc; ++i)
            arguments.push_back(argv[i]);
        failures += QTest::qExec(test.get(), static_cast<int>(arguments.size()), arguments.data());
    }
    if (!found) {
        std::fprintf(stderr, "no test function %s (see -functions)\n", chosen.constData());
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
