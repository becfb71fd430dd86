// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "LinkBudget.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QObject;
class QPushButton;
class SingleLineEdit;

// The main window. Its controls are created from the layout table in
// FormLayout.cpp; the form owns them, and the calculation reaches the fields
// through these members by their names.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    QPushButton *Button1 = nullptr;
    SingleLineEdit *Edit1 = nullptr;
    SingleLineEdit *Edit2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    SingleLineEdit *TxtTX = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    SingleLineEdit *TxtGain1 = nullptr;
    SingleLineEdit *TxtRX = nullptr;
    QLabel *Label5 = nullptr;
    SingleLineEdit *TxtSignal1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    SingleLineEdit *TxtTX2 = nullptr;
    SingleLineEdit *TxtGain2 = nullptr;
    SingleLineEdit *TxtRX2 = nullptr;
    SingleLineEdit *TxtConnectors1 = nullptr;
    SingleLineEdit *TxtConnectors2 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label10 = nullptr;
    QComboBox *CmbCabType1 = nullptr;
    QComboBox *CmbCabType2 = nullptr;
    QLabel *Label11 = nullptr;
    QLabel *Label12 = nullptr;
    QLabel *Label13 = nullptr;
    QLabel *Label14 = nullptr;
    SingleLineEdit *TxtCabLength2 = nullptr;
    SingleLineEdit *TxtCabLength1 = nullptr;
    SingleLineEdit *TxtSignal2 = nullptr;
    QLabel *Label15 = nullptr;
    QLabel *Label16 = nullptr;
    QLabel *Label17 = nullptr;
    QLabel *Label18 = nullptr;
    QLabel *Label19 = nullptr;
    QLabel *Label20 = nullptr;

    // The click handler of Button1: one press of the link budget on the
    // window's fields. Failures leave it as exceptions.
    void Button1Click(QObject *Sender);
};

// The one window, set by the application when it creates it.
extern TForm1 *Form1;

// The losses of the last press (PathLoss, ConnectorLoss1, ConnectorLoss2),
// zero at start, written and read only by the calculation.
extern HeldResults HeldLosses;
