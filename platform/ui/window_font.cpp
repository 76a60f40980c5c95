/*
 * Asks fontconfig once for the family it would use for sans-serif Simplified Chinese text, caches
 * it, and uses it as the application font's family and as the family appended to window font
 * lists.
 */
#include "window_font.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace ui {

namespace {

QString MatchChineseSans() {
  if (!FcInit()) return {};
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
  if (!pattern) return {};
  QString family;
  // Configuration substitution, then defaults, fill in the pattern before matching; a failed
  // substitution leaves the family empty.
  if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* name = nullptr;
      // Only a face that has the language's characters: a match without them is no answer.
      FcLangSet* langs = nullptr;
      // Only FcLangDifferentLang rejects: an exact zh-cn match or another territory of zh is
      // accepted.
      if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name &&
          FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
          FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) != FcLangDifferentLang)
        family = QString::fromUtf8(reinterpret_cast<const char*>(name));
      FcPatternDestroy(match);
    }
  }
  FcPatternDestroy(pattern);
  return family;
}

}  // namespace

QString ChineseFontFamily() {
  // Function-local static: fontconfig is queried at most once, and the first result is kept even
  // when empty.
  static const QString family = MatchChineseSans();
  return family;
}

void UseChineseWindowFont() {
  const QString family = ChineseFontFamily();
  if (family.isEmpty()) return;
  QFont font = QApplication::font();
  font.setFamilies({family});
  QApplication::setFont(font);
}

QStringList WindowFontFamilies(const QStringList& wanted) {
  const QStringList known = QFontDatabase::families();
  QStringList families;
  // For example wanted {"Tahoma", "Arial"} with only Arial installed gives {"Arial", chinese
  // family}, matched case-insensitively.
  for (const QString& f : wanted)
    if (known.contains(f, Qt::CaseInsensitive)) families << f;
  const QString chinese = ChineseFontFamily();
  if (!chinese.isEmpty() && !families.contains(chinese, Qt::CaseInsensitive)) families << chinese;
  if (families.isEmpty()) families = wanted;  // nothing known: left to the font search
  return families;
}

}  // namespace ui
