#pragma once
// The client's skin engine: loads a skin of the store into the whole application (the
// Fusion style, the skin's palette and its small style sheet; window frames stay the
// window system's) and repaints every window in it.
#include <QPalette>
#include <QString>

#include "skins.h"

class TForm2;

namespace skinengine {

// Loads skin n; a number outside the store changes nothing.
void LoadSkin(int n);
// The skin loaded last, or -1 while the built-in look stands.
int CurrentSkin();

QPalette PaletteOf(const skins::Skin& s);
QString StyleSheetOf(const skins::Skin& s);
// The main window's title band and status strip, which carry style sheets of their own.
QString TitleBandSheet(const skins::Skin& s);
QString StatusStripSheet(const skins::Skin& s);
void SkinBands(TForm2* main, const skins::Skin& s);

}  // namespace skinengine
