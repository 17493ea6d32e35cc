#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one exception class of the program: every failure carries a message that
// the application's error box can show as it stands.
class EVorrelError : public std::exception
{
public:
    explicit EVorrelError(QString message) : FMessage(std::move(message)), FWhat(FMessage.toUtf8()) {}

    const QString &message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QByteArray FWhat;
};
