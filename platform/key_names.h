// Names for the key codes (platform/keys.h), for people writing input
// scripts: "U", "Escape", "Left_Shift" instead of 85, 27, 160. Every key the
// window delivers a code for has a name; names are matched exactly, except
// that a single letter may be given in lower case. The digit keys are
// Digit_0 to Digit_9, since a bare number is a key code.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

namespace kelmar {

struct KeyName {
  const char* name;
  int code;
};

// The code of the key called `name`, or nullopt for no such name.
std::optional<int> KeyCodeByName(std::string_view name);

// Every name with its code, letters and digits first, in a fixed order (for
// help texts and manual pages).
const std::vector<KeyName>& AllKeyNames();

}  // namespace kelmar
