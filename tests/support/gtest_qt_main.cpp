// Test program entry: a widget application on the offscreen platform, and a dialogs handler
// that fails the test on any box nobody scripted, so no test ever waits on a modal loop.
#include "platform/dialogs.h"
#include "platform/widgets/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kelvo::Application app(argc, argv);
    kelvo::dialogs::setHandler([](const kelvo::dialogs::Request& r) {
        ADD_FAILURE() << "unexpected modal box: " << r.text.toStdString();
        return kelvo::dialogs::Answer{};
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
