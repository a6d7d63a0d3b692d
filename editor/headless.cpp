/*
 * Turns a text script into queued input events and runs of frames on the editor's own FrameLoop,
 * with no display. ParseScript splits the script into lines, skips blank and # lines, and turns
 * each remaining line into a Command through ParseLine. ParseLine matches the first word against
 * kVerbs and checks the argument count and the first argument's range. RunScript runs a frame only
 * once the whole script has parsed, then queues each non-frames command on the ScriptedInput and
 * runs passes for each frames command, so the events written above a frames line are what those
 * frames read.
 */
#include "editor/headless.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/frame_loop.h"
#include "editor/recovery.h"
#include "platform/frame_pacer.h"
#include "platform/key_names.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "platform/window.h"

namespace kelmar {

namespace {

// Frames is the one op that queues nothing: RunScript turns it into loop passes.
enum class Op { KeyDown, KeyUp, Key, ButtonDown, ButtonUp, Click, Pointer, Focus, Close, Frames };

// a and b are the first and second arguments; Command{} leaves unused ones at 0, and only Pointer
// reads b.
struct Command {
  Op op;
  int a = 0;
  int b = 0;
};

// One row of the script grammar, found by an exact match on the first word.
struct Verb {
  const char* name;
  Op op;
  int args;
  int minValue;  // range of the first argument
  int maxValue;
};

constexpr int kMaxFrames = 10000000;
// Buttons start at 1, so "click 0" is rejected; for the verbs that take no arguments the range is
// never checked.
constexpr Verb kVerbs[] = {
    {"keydown", Op::KeyDown, 1, 0, kKeyCodeCount - 1},
    {"keyup", Op::KeyUp, 1, 0, kKeyCodeCount - 1},
    {"key", Op::Key, 1, 0, kKeyCodeCount - 1},
    {"buttondown", Op::ButtonDown, 1, 1, kMouseButtonCount - 1},
    {"buttonup", Op::ButtonUp, 1, 1, kMouseButtonCount - 1},
    {"click", Op::Click, 1, 1, kMouseButtonCount - 1},
    {"pointer", Op::Pointer, 2, INT32_MIN, INT32_MAX},
    {"focus", Op::Focus, 0, 0, 0},
    {"close", Op::Close, 0, 0, 0},
    {"frames", Op::Frames, 1, 0, kMaxFrames},
};

// Splits on spaces and tabs only, dropping runs of them: "  key   U\t" gives {"key", "U"}. The
// views point into `line` and last only as long as its text.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The whole word must be the number: "12x" fails because ptr stops before the end, and so does an
// empty word or a value beyond int.
bool ParseInt(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

// Parses one non-blank line; an empty string on success, else the problem.
std::string ParseLine(std::string_view line, Command& command) {
  const auto words = Words(line);
  for (const Verb& verb : kVerbs) {
    // words[0] needs at least one word; ParseScript passes only lines whose Words are not empty.
    if (words[0] != verb.name) continue;
    if (static_cast<int>(words.size()) - 1 != verb.args)
      return "'" + std::string(verb.name) + "' takes " + std::to_string(verb.args) + " argument(s)";
    command.op = verb.op;
    int* fields[] = {&command.a, &command.b};
    const bool takesKey = verb.op == Op::KeyDown || verb.op == Op::KeyUp || verb.op == Op::Key;
    for (int i = 0; i < verb.args; ++i) {
      // A word that parses as a number is taken as a key code before any name lookup.
      if (ParseInt(words[i + 1], *fields[i])) continue;
      if (takesKey) {
        if (const auto code = KeyCodeByName(words[i + 1])) {
          *fields[i] = *code;
          continue;
        }
        return "'" + std::string(words[i + 1]) + "' is neither a key name (U, Escape, Left_Shift) nor a key code";
      }
      return "'" + std::string(words[i + 1]) + "' is not a whole number";
    }
    // Only the first argument is range-checked: "click 0" returns "0 is out of range for 'click'",
    // while pointer's Y is bounded only by int.
    if (verb.args > 0 && (command.a < verb.minValue || command.a > verb.maxValue))
      return std::to_string(command.a) + " is out of range for '" + std::string(verb.name) + "'";
    return "";
  }
  return "unknown command '" + std::string(words[0]) + "'";
}

// The whole script is checked before anything runs, so a typo at the end
// does not leave a half-run editor behind.
bool ParseScript(std::string_view script, std::vector<Command>& commands, std::string& error) {
  // Blank and comment lines are counted too, so the message names the line as it stands in the
  // script.
  int lineNumber = 0;
  while (!script.empty()) {
    const size_t eol = script.find('\n');
    std::string_view line = script.substr(0, eol);
    // A last line without '\n' takes the rest and empties the script; a final '\n' leaves nothing,
    // so no extra blank line follows.
    script = eol == std::string_view::npos ? std::string_view() : script.substr(eol + 1);
    ++lineNumber;
    // Scripts with CRLF line ends parse like LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = Words(line);
    // A comment needs '#' at the start of its first word; "key U # note" is a key line with three
    // arguments and fails.
    if (words.empty() || words[0].front() == '#') continue;
    Command command{};
    const std::string problem = ParseLine(line, command);
    if (!problem.empty()) {
      error = "line " + std::to_string(lineNumber) + ": " + problem;
      return false;
    }
    commands.push_back(command);
  }
  return true;
}

void Queue(ScriptedInput& input, const Command& c) {
  switch (c.op) {
    case Op::KeyDown: input.QueueKeyDown(c.a); break;
    case Op::KeyUp: input.QueueKeyUp(c.a); break;
    case Op::Key: input.QueueKeyPress(c.a); break;
    case Op::ButtonDown: input.QueueButtonDown(c.a); break;
    case Op::ButtonUp: input.QueueButtonUp(c.a); break;
    case Op::Click: input.QueueButtonClick(c.a); break;
    case Op::Pointer: input.QueuePointer(c.a, c.b); break;
    case Op::Focus: input.QueueFocusChange(); break;
    case Op::Close: input.QueueCloseRequest(); break;
    case Op::Frames: break;
  }
}

}  // namespace

HeadlessResult RunScript(Editor& editor, ScriptedInput& input, Canvas& canvas, std::string_view script,
                         const HeadlessLoop& around) {
  HeadlessResult result;
  std::optional<FramePacer> pacer;
  if (around.clock != nullptr) pacer.emplace(*around.clock, around.clock->NowMs());
  std::vector<Command> commands;
  // On failure `commands` may hold earlier lines, but none of them runs.
  if (!ParseScript(script, commands, result.error)) {
    result.ok = false;
    return result;
  }
  // The editor's own loop, without a display; paced only on a given clock.
  NullWindow window([&input] { return input.TakeCloseRequest(); });
  FrameLoop loop(editor, input, canvas, window, pacer ? &*pacer : nullptr);
  // The recovery hears of U and O for this script only: it may not outlive
  // the editor.
  struct MapFilesFor {
    Editor& editor;
    MapFileListener* before;
    ~MapFilesFor() { editor.mapFiles = before; }
  } mapFilesFor{editor, editor.mapFiles};
  if (around.recovery != nullptr) {
    Recovery& recovery = *around.recovery;
    editor.mapFiles = &recovery;
    Clock* clock = around.clock;
    // Without a clock every frame reports time 0 to the recovery.
    loop.afterFrame = [&editor, &recovery, clock] { recovery.AfterFrame(editor, clock != nullptr ? clock->NowMs() : 0); };
    loop.beforeQuit = [&editor, &recovery] { recovery.BeforeQuit(editor); };
  }
  for (const Command& command : commands) {
    if (command.op != Op::Frames) {
      Queue(input, command);
      continue;
    }
    // "frames 0" runs nothing; events queued after the last frames line are never read.
    for (int i = 0; i < command.a; ++i) {
      // A pass that returns false is not counted in framesRun, and every command after it is
      // dropped.
      if (!loop.Pass()) {
        result.stopped = true;
        return result;
      }
      ++result.framesRun;
    }
  }
  return result;
}

}  // namespace kelmar
