#pragma once
// The small dialogs that ask for one name (a phrase type, an address-book group): a label
// and Edit1 on one line, "确定" (the default button) and "取消" below, 300 x 130.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

struct NameDialogParts {
  QLabel* label = nullptr;
  QLineEdit* edit = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
};

// Lays the parts out on DIALOG and wires the buttons to onOk and onCancel.
NameDialogParts BuildNameDialog(QDialog* dialog, const QString& caption, const QString& labelText,
                                int labelWidth, const std::function<void()>& onOk,
                                const std::function<void()>& onCancel);
