/*
 * Shows a non-modal waiting window whose animation clip is loaded from the install folder.
 * ShowWaiting and CloseWaiting are the calls that show and hide it, and closing the window also
 * stops the clip.
 */
#include "TForm21.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "TForm1.h"
#include "window_util.h"

TForm21::TForm21(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("查询中，请稍候......"));
  setModal(false);
  resize(255, 81);
  Animate1 = new anim::Animate(this);
  Animate1->setGeometry(0, 0, 252, 80);
  FormCreate();
}

void TForm21::FormCreate() { ui::CentreOnScreen(this); }

void TForm21::FormShow() {
  if (Animate1->Open(TForm1::InstallFolder() + QStringLiteral("/picture/cxz.avi")))
    Animate1->SetActive(true);
}

void TForm21::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous shows come from the window system, such as restoring a minimised window, so only a
  // show the program makes reloads and starts the clip.
  if (!e->spontaneous()) FormShow();
}

void TForm21::closeEvent(QCloseEvent* e) {
  Animate1->Stop();
  QDialog::closeEvent(e);
}

void TForm21::ShowWaiting() {
  show();
  raise();
}

void TForm21::CloseWaiting() {
  Animate1->Stop();
  Animate1->SetActive(false);
  hide();
}
