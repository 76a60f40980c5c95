/*
 * Lays out a fixed 300×130 name dialog: a label with an edit beside it that fills what the label's
 * width leaves of 266 pixels, and 确定 as default button with 取消 below them.
 */
#include "name_dialog.h"

NameDialogParts BuildNameDialog(QDialog* dialog, const QString& caption, const QString& labelText,
                                int labelWidth, const std::function<void()>& onOk,
                                const std::function<void()>& onCancel) {
  dialog->setWindowTitle(caption);
  dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  dialog->setFixedSize(300, 130);
  NameDialogParts p;
  p.label = new QLabel(labelText, dialog);
  p.label->setGeometry(16, 24, labelWidth, 22);
  p.edit = new QLineEdit(dialog);
  p.edit->setGeometry(16 + labelWidth, 24, 266 - labelWidth, 22);
  p.ok = new QPushButton(QStringLiteral("确定"), dialog);
  p.ok->setGeometry(60, 80, 80, 28);
  p.ok->setDefault(true);
  p.cancel = new QPushButton(QStringLiteral("取消"), dialog);
  p.cancel->setGeometry(160, 80, 80, 28);
  // DIALOG is the context object, so these connections end when the dialog is destroyed.
  QObject::connect(p.ok, &QPushButton::clicked, dialog, onOk);
  QObject::connect(p.cancel, &QPushButton::clicked, dialog, onCancel);
  return p;
}
