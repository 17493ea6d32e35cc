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

// A failure the user has been told of already (a refused cell value): it stops
// the operation like any other, and the error box shows nothing more.
class EVorrelAbort : public EVorrelError
{
public:
    EVorrelAbort() : EVorrelError(QString()) {}
};

// A failure while reading a file, with the place where reading stopped. The
// message is the failure's own text, then "<file name>, line N" on a second line.
class EVorrelLoadError : public EVorrelError
{
public:
    EVorrelLoadError(const QString &text, const QString &fileName, qint64 line)
        : EVorrelError(text + QStringLiteral("\r\n") + PlaceText(fileName, line)), FText(text),
          FPlace(PlaceText(fileName, line))
    {
    }

    const QString &Text() const noexcept { return FText; }
    const QString &Place() const noexcept { return FPlace; }

    static QString PlaceText(const QString &fileName, qint64 line)
    {
        return fileName.isEmpty() ? QStringLiteral("line %1").arg(line)
                                  : QStringLiteral("%1, line %2").arg(fileName).arg(line);
    }

private:
    QString FText;
    QString FPlace;
};
