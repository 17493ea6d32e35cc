#pragma once

// The small dialogs of checking a territory out (publisher and date) and in
// (date). OK runs the work given with the date as typed; a refusal is shown
// and the dialog stays open with what was typed.

#include "shell/uDateField.h"

#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <QList>

#include <functional>

class QComboBox;
class QDialogButtonBox;
class QLabel;

class TfrmCheckOut : public QDialog
{
    Q_OBJECT

public:
    // names: the publishers used before, most recent first.
    TfrmCheckOut(const QString &territory, const QList<QByteArray> &names, QWidget *parent = nullptr);

    QComboBox *cbPublisher;
    TDateField *edtDate;
    QDialogButtonBox *btnBox;

    // The name the field shows. OK, Tab and Enter show a known name typed in
    // other letter case as it was written before.
    QByteArray Publisher() const;
    // Runs on OK with the publisher and the date as typed.
    std::function<void(const QByteArray &publisher, const QString &date)> OnCheckOut;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The known name the text stands for, letter case aside; empty for none.
    QString KnownName(const QString &text) const;
    // Takes the whole known name the field shows or completes to; true when
    // it was a completion under way (Enter then only takes it).
    bool AcceptCompletion();
};

class TfrmCheckIn : public QDialog
{
    Q_OBJECT

public:
    // who: "MARIA LOPEZ, checked out 05/03/2026"
    TfrmCheckIn(const QString &territory, const QString &who, QWidget *parent = nullptr);

    QLabel *lblWho;
    TDateField *edtDate;
    QDialogButtonBox *btnBox;

    // Runs on OK with the date as typed.
    std::function<void(const QString &date)> OnCheckIn;

    void accept() override;
};
