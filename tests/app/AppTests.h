// Registration of the interface test classes run by AppTestMain.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

using TTestFactory = std::function<std::unique_ptr<QObject>()>;
// One list for the process, built on first use, so static registrations in any file find it.
std::vector<TTestFactory>& TestFactories();

// Each use appends a factory during static initialisation; the runner builds one instance per
// factory.
#define REGISTER_APP_TEST(Class)                                                                             \
    static const bool registered##Class =                                                                    \
        (TestFactories().push_back([] { return std::make_unique<Class>(); }), true)
