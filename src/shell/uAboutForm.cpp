/*
 * Builds the modal about box. A centred, selectable label shows the program's name, its version
 * and build date, and a one-line purpose. A second label shows the data folder. An OK button
 * accepts the dialog, and the layout fixes the window at its natural size.
 */
#include "shell/uAboutForm.h"

#include "common/ExeStamp.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(const QString &dataFolder, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Vorrel About Box"));
    // These flags make a fixed-size dialog whose title bar offers only the close box; the dialog
    // has no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Vorrel\n"
                                           "Version %1, built %2\n"
                                           "\n"
                                           "Prepares printable calling lists for numbered territories\n"
                                           "from reverse-address people searches.")
                                .arg(FormatExeVersion(QStringLiteral("%d.%d.%d.%d")),
                                     FormatBuildDate(QStringLiteral("yyyy-mm-dd"))),
                            this);
    text->setAlignment(Qt::AlignCenter);
    // Selectable by mouse, so the version can be copied from the box.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(text);
    // The folder is shown in the platform's own form, such as backslashes on Windows, so it
    // matches what a file manager shows.
    lblDataFolder = new QLabel(QStringLiteral("Data folder:\n") + QDir::toNativeSeparators(dataFolder), this);
    lblDataFolder->setAlignment(Qt::AlignCenter);
    lblDataFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addSpacing(8);
    layout->addWidget(lblDataFolder);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is pressed by Enter.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    layout->addSpacing(8);
    layout->addWidget(btnOK, 0, Qt::AlignHCenter);
    // SetFixedSize locks the dialog to the layout's size hint, so it cannot be resized and fits
    // its text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
