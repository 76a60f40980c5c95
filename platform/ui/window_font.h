#pragma once
// The font of the suite's windows: the desktop's own family for Chinese text.
#include <QString>
#include <QStringList>

namespace ui {

// The family fontconfig chooses for sans-serif text in Chinese (what a Chinese desktop's
// default font is), looked up once; empty when fontconfig finds none. Safe on any thread.
QString ChineseFontFamily();

// Gives the application font that family, at the size it has. The suite's texts are
// Chinese: a font that holds their characters draws each line in one family, and its text
// is laid out without a fallback font being searched for and loaded beside it.
void UseChineseWindowFont();

// The families for a window font that names its own faces: those of `wanted` the desktop
// has, in their order, then the Chinese family (faces it lacks are not searched for).
QStringList WindowFontFamilies(const QStringList& wanted);

}  // namespace ui
