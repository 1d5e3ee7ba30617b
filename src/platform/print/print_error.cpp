#include "platform/print/print_error.h"

namespace platform::print {

QString stageName(Stage stage) {
    switch (stage) {
        case Stage::Resolve:
            return QStringLiteral("resolve");
        case Stage::Encoding:
            return QStringLiteral("encoding");
        case Stage::Open:
            return QStringLiteral("open");
        case Stage::Write:
            return QStringLiteral("write");
        case Stage::Close:
            return QStringLiteral("close");
        case Stage::OpenPrinter:
            return QStringLiteral("open printer");
        case Stage::AddJob:
            return QStringLiteral("add job");
        case Stage::Transfer:
            return QStringLiteral("transfer");
        case Stage::Schedule:
            return QStringLiteral("schedule");
    }
    return QStringLiteral("unknown");
}

namespace {

QString describe(Stage stage, const QString& target, int code, const QString& systemText) {
    QString text =
        QStringLiteral("Print failure (%1) on \"%2\": %3").arg(stageName(stage), target, systemText);
    if (code != 0) text += QStringLiteral(" (code %1)").arg(code);
    return text;
}

}  // namespace

PrintError::PrintError(Stage stage, QString target, int code, QString systemText)
    : platform::Error(describe(stage, target, code, systemText)),
      stage_(stage),
      target_(std::move(target)),
      code_(code),
      systemText_(std::move(systemText)) {}

PrintError PrintError::atStage(Stage stage) const {
    return PrintError(stage, target_, code_, systemText_);
}

}  // namespace platform::print
