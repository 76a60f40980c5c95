#pragma once
// The client's twenty skins: number, name, the menu item that chooses each, and the colours
// and shape each one draws with; the skin menu's save rule; colour contrast.
#include <cstdint>
#include <string>
#include <vector>

class CompanyIni;

namespace skins {

constexpr int kCount = 20;
// The skin no menu item chooses: reached only when the setting names it.
constexpr int kSettingOnly = 15;

using Rgb = uint32_t;  // 0xRRGGBB

// How buttons and frames are drawn.
enum class Shape { Gradient, Flat, Glass, Emboss, Metal, Pencil, Glow, Wave, Rainbow };

struct Skin {
  int number;
  const char* name;      // UTF-8
  const char* menuItem;  // object name of its menu item; "" for the skin no item chooses
  Rgb window, windowText, base, alternateBase, text, highlight, highlightedText;
  Rgb buttonTop, buttonBottom, buttonText, border;
  std::vector<Rgb> title;  // the title band, left to right
  Rgb titleText;
  Rgb stripBack, stripText;  // the status strip
  Rgb disabledText;
  Rgb accent;  // hover and focus frames
  Shape shape;
  int radius;
};

// Numbers 0 to 19 in store order.
const std::vector<Skin>& Store();
// Null when n is outside the store.
const Skin* Find(int n);
// The skin menu's items: store order without the setting-only skin.
std::vector<int> MenuOrder();
// The skin's name in GBK.
std::string NameGbk(const Skin& s);

// Channel-wise average.
Rgb Mix(Rgb a, Rgb b);
// Contrast ratio of two colours (1 to 21), from their relative luminance.
double Contrast(Rgb a, Rgb b);

// The skin menu's save: "Create_Skin" "Skin_index" := n, then "Skin_name" := its name, saved
// at once. False (store and file as before, *err set) when the save fails or n is no skin.
bool SaveChoice(CompanyIni& ini, int n, std::string* err);

}  // namespace skins
