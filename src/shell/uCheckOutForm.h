#pragma once

// The small dialogs of checking a territory out (publisher and date) and in
// (date). OK runs the work given; a refusal is shown and the dialog stays open.

#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <QList>

#include <functional>

class QComboBox;
class QDateEdit;
class QDialogButtonBox;
class QLabel;

class TfrmCheckOut : public QDialog
{
    Q_OBJECT

public:
    // names: the publishers used before, most recent first.
    TfrmCheckOut(const QString &territory, const QList<QByteArray> &names, QWidget *parent = nullptr);

    QComboBox *cbPublisher;
    QDateEdit *edtDate;
    QDialogButtonBox *btnBox;

    QByteArray Publisher() const;
    // Runs on OK with the publisher and the date.
    std::function<void(const QByteArray &publisher, const QDate &date)> OnCheckOut;

    void accept() override;
};

class TfrmCheckIn : public QDialog
{
    Q_OBJECT

public:
    // who: "MARIA LOPEZ, checked out 05/03/2026"
    TfrmCheckIn(const QString &territory, const QString &who, QWidget *parent = nullptr);

    QLabel *lblWho;
    QDateEdit *edtDate;
    QDialogButtonBox *btnBox;

    std::function<void(const QDate &date)> OnCheckIn;

    void accept() override;
};
