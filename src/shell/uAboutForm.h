#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "Vorrel About Box": centred lines of text, closed with OK, Escape or its close box.
// It names the data folder, so that a user can find the files.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(const QString &dataFolder, QWidget *parent = nullptr);

    QLabel *lblDataFolder;
    QPushButton *btnOK;
};
