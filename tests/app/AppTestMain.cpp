// Runs every interface test class under one application, with the offscreen platform and the skin.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "Application.h"
#include "Skin.h"

#include <QTest>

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
    int failures = 0;
    for (const TTestFactory& factory : TestFactories()) {
        std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
