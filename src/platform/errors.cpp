#include "platform/errors.h"
#include "platform/guard.h"

namespace kelvo {
namespace {

// The report of a caught failure: class name, the area label (e.g. " Patient : ") and the
// message, joined without further separators.
QString areaReport(const std::exception& e, const QString& areaLabel) {
    return errorClassName(e) + areaLabel + errorText(e);
}

} // namespace

QString errorText(const std::exception& e) {
    if (auto* own = dynamic_cast<const Error*>(&e))
        return own->message();
    return QString::fromLocal8Bit(e.what());
}

QString errorClassName(const std::exception& e) {
    if (auto* own = dynamic_cast<const Error*>(&e))
        return own->className();
    return QStringLiteral("Exception");
}

void reportUncaught(const std::exception& e) {
    if (!isQuietFailure(e))
        dialogs::showError(errorText(e));
}

void reportInArea(const std::exception& e, const QString& areaLabel) {
    if (!isQuietFailure(e))
        dialogs::showMessage(areaReport(e, areaLabel));
}

void reportUnknownUncaught() {
    dialogs::showError(QStringLiteral("Unknown error"));
}

} // namespace kelvo
