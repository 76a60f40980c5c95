/*
 * Builds the add-group dialog from the shared name-dialog layout. On 确定 the typed name is
 * converted to GBK, trimmed and passed to Form2's StoreGroup, and the dialog closes unless the
 * store refuses it.
 */
#include "TForm8.h"

#include "TForm2.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "name_dialog.h"
#include "recipient_batch.h"
#include "window_util.h"

TForm8::TForm8(QWidget* parent) : QDialog(parent) {
  const NameDialogParts p = BuildNameDialog(this, QStringLiteral("新增联系人类型"), QStringLiteral("新增联系人类型："), 110,
                                            [this] { Button1Click(); }, [this] { Button2Click(); });
  Label1 = p.label;
  Edit1 = p.edit;
  Button1 = p.ok;
  Button2 = p.cancel;
  FormCreate();
}

void TForm8::FormCreate() { ui::CentreOnScreen(this); }

void TForm8::Button1Click() {
  std::string name;
  if (!gbk::FromUnicode(Edit1->text(), &name)) {
    ui::ShowMessage(QStringLiteral("分组名称含有无法保存的字符，请修改后再保存"));
    return;
  }
  name = TrimEntry(name);
  // One double-byte character is enough; one single-byte character is not.
  if (name.size() < 2) {
    close();
    return;
  }
  // A refused store leaves the dialog open so the name can be changed; with no Form2 the dialog
  // only closes.
  if (Form2 && !Form2->StoreGroup(name)) return;
  close();
}

void TForm8::Button2Click() { close(); }
