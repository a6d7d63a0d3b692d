#include "platform/key_names.h"

#include <string>

namespace kelmar {

namespace {

// The keys beyond letters, digits and F1-F12: the codes the window reports
// (platform/sdl_keymap.cpp), named as the keys are labelled.
constexpr KeyName kNamedKeys[] = {
    {"Backspace", 8},     {"Tab", 9},           {"Return", 13},        {"Pause", 19},
    {"Caps_Lock", 20},    {"Escape", 27},       {"Space", 32},         {"Page_Up", 33},
    {"Page_Down", 34},    {"End", 35},          {"Home", 36},          {"Left", 37},
    {"Up", 38},           {"Right", 39},        {"Down", 40},          {"Print", 44},
    {"Insert", 45},       {"Delete", 46},       {"Left_Super", 91},    {"Right_Super", 92},
    {"Menu", 93},         {"KP_0", 96},         {"KP_1", 97},          {"KP_2", 98},
    {"KP_3", 99},         {"KP_4", 100},        {"KP_5", 101},         {"KP_6", 102},
    {"KP_7", 103},        {"KP_8", 104},        {"KP_9", 105},         {"KP_Multiply", 106},
    {"KP_Add", 107},      {"KP_Subtract", 109}, {"KP_Decimal", 110},   {"KP_Divide", 111},
    {"Num_Lock", 144},    {"Scroll_Lock", 145}, {"Left_Shift", 160},   {"Right_Shift", 161},
    {"Left_Control", 162}, {"Right_Control", 163}, {"Left_Alt", 164},  {"Right_Alt", 165},
    {"Semicolon", 186},   {"Equal", 187},       {"Comma", 188},        {"Minus", 189},
    {"Period", 190},      {"Slash", 191},       {"Grave", 192},        {"Bracket_Left", 219},
    {"Backslash", 220},   {"Bracket_Right", 221}, {"Apostrophe", 222},
};

std::vector<KeyName> BuildAll() {
  // The names are static strings: the generated ones live in this table.
  static const std::vector<std::string> generated = [] {
    std::vector<std::string> names;
    for (char c = 'A'; c <= 'Z'; ++c) names.emplace_back(1, c);
    // A bare digit in a script is a key code, so the digit keys go by Digit_N.
    for (char c = '0'; c <= '9'; ++c) names.push_back(std::string("Digit_") + c);
    for (int f = 1; f <= 12; ++f) names.push_back("F" + std::to_string(f));
    return names;
  }();
  std::vector<KeyName> all;
  for (size_t i = 0; i < generated.size(); ++i) {
    int code = i < 26 ? 'A' + static_cast<int>(i) : i < 36 ? '0' + static_cast<int>(i - 26) : 112 + static_cast<int>(i - 36);
    all.push_back({generated[i].c_str(), code});
  }
  for (const KeyName& k : kNamedKeys) all.push_back(k);
  return all;
}

}  // namespace

const std::vector<KeyName>& AllKeyNames() {
  static const std::vector<KeyName> all = BuildAll();
  return all;
}

std::optional<int> KeyCodeByName(std::string_view name) {
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return 'A' + (name[0] - 'a');
  for (const KeyName& k : AllKeyNames())
    if (name == k.name) return k.code;
  return std::nullopt;
}

}  // namespace kelmar
