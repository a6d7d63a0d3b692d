// SdlInput's reading of SDL's event queue, fed through the queue itself with
// the dummy video driver: button numbers, the move-to-edge filter, close and
// quit; and keys and buttons across focus changes: nothing that went down
// without the focus, or was down when it came back, counts until released and
// pressed again; a key pressed afresh after the focus returned counts at once.
// Waiting for the next event leaves it queued.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include "platform/keys.h"
#include "platform/sdl_input.h"

using namespace kelmar;

namespace {

// Reports a chosen set of keys and buttons as physically down when the
// focus comes back, as the window system would.
class FocusInput : public SdlInput {
 public:
  HeldDevices heldAtReturn;
  bool asked = false;

 protected:
  HeldDevices HeldNow(uint32_t) override {
    asked = true;
    return heldAtReturn;
  }
};

class SdlFocusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }
  void SetUp() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    Push(e);
  }
  static void Key(SDL_Keycode sym, SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    Push(e);
  }
  static void U(bool down, bool repeat = false) { Key(SDLK_u, SDL_SCANCODE_U, down, repeat); }
  static void LeftShift(bool down) { Key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, down); }
  static void Left(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = 100;
    e.button.y = 100;
    Push(e);
  }
  static void Button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  static void Motion(SDL_Window* window, int x, int y, Uint32 buttons = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.state = buttons;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  static void WindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    Push(e);
  }
  static Input::HeldDevices Held(std::initializer_list<int> keys, std::initializer_list<int> buttons = {}) {
    Input::HeldDevices held;
    held.complete = true;
    for (int k : keys) held.keys.set(k);
    for (int b : buttons) held.buttons.set(b);
    return held;
  }
};

TEST_F(SdlFocusTest, AKeyHeldInAnotherWindowDoesNotFireWhenTheFocusReturns) {
  FocusInput input;
  Focus(false);
  // U goes down in another window: the editor sees nothing of it.
  input.heldAtReturn = Held({kKeyU});
  Focus(true);
  U(true);  // the system's key repeat, no longer marked as one
  U(true, true);
  EXPECT_EQ(input.KeyHits(kKeyU), 0);
  EXPECT_TRUE(input.asked);
  EXPECT_FALSE(input.KeyHeld(kKeyU));
  U(false);
  U(true);
  EXPECT_EQ(input.KeyHits(kKeyU), 1);
  EXPECT_TRUE(input.KeyHeld(kKeyU));
}

TEST_F(SdlFocusTest, AReplayedLeftShiftReadsUpAndTheClickPaints) {
  FocusInput input;
  Focus(false);
  input.heldAtReturn = Held({kKeyLeftShift});
  Focus(true);
  LeftShift(true);  // what SDL sends for a modifier held at focus return
  Left(true);
  EXPECT_FALSE(input.KeyHeld(kKeyLeftShift));
  EXPECT_EQ(input.MouseHits(kMouseLeft), 1);
  Left(false);
  LeftShift(false);
  LeftShift(true);
  EXPECT_TRUE(input.KeyHeld(kKeyLeftShift));
}

TEST_F(SdlFocusTest, KeysAndButtonsHeldAcrossAFocusChangeCountOnlyWhenPressedAgain) {
  FocusInput input;
  Key(SDLK_d, SDL_SCANCODE_D, true);
  Left(true);
  EXPECT_TRUE(input.KeyHeld(kKeyD));
  EXPECT_EQ(input.MouseHits(kMouseLeft), 1);
  Focus(false);
  Left(false);
  Left(true);  // a click into the window without the focus
  input.heldAtReturn = Held({kKeyD}, {kMouseLeft});
  Focus(true);
  Key(SDLK_d, SDL_SCANCODE_D, true);
  EXPECT_FALSE(input.KeyHeld(kKeyD));
  EXPECT_FALSE(input.MouseHeld(kMouseLeft));
  EXPECT_EQ(input.MouseHits(kMouseLeft), 0);
  Left(false);
  Left(true);
  EXPECT_EQ(input.MouseHits(kMouseLeft), 1);
}

// The left button goes down in the editor, the window loses the focus (say,
// minimised), and the button is let go or kept down while it is away. The
// first press after the focus returns must paint whether or not the window
// system could tell which keys are down: buttons are never replayed, so a
// release the editor never saw must not swallow that press.
TEST_F(SdlFocusTest, TheFirstPressAfterTheFocusReturnsCountsOnceTheButtonWasLetGo) {
  struct Case {
    const char* what;
    bool complete;      // the window system answered for the keys too
    bool heldAtReturn;  // the left button still down as the focus returns
  };
  const Case cases[] = {
      {"let go while away, full answer", true, false},
      {"let go while away, buttons only", false, false},
      {"kept down, full answer", true, true},
      {"kept down, buttons only", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FocusInput input;
    Left(true);
    ASSERT_EQ(input.MouseHits(kMouseLeft), 1);
    Focus(false);
    input.heldAtReturn = Held({});
    input.heldAtReturn.buttons[kMouseLeft] = c.heldAtReturn;
    input.heldAtReturn.complete = c.complete;
    Focus(true);
    EXPECT_FALSE(input.MouseHeld(kMouseLeft));
    if (c.heldAtReturn) {
      Left(false);  // let go in the editor at last
      EXPECT_EQ(input.MouseHits(kMouseLeft), 0);
    }
    Left(true);
    EXPECT_EQ(input.MouseHits(kMouseLeft), 1);
    EXPECT_TRUE(input.MouseHeld(kMouseLeft));
    Left(false);
  }
}

TEST_F(SdlFocusTest, AFreshPressAfterTheFocusReturnsCounts) {
  FocusInput input;
  Focus(false);
  U(true);  // went down without the focus, and up where the editor never saw it
  input.heldAtReturn = Held({});
  Focus(true);
  Key(SDLK_o, SDL_SCANCODE_O, true);
  U(true);
  EXPECT_EQ(input.KeyHits(kKeyO), 1);
  EXPECT_EQ(input.KeyHits(kKeyU), 1);
  // Auto-repeat never counts, even for a key the editor did not see go down.
  Key(SDLK_m, SDL_SCANCODE_M, true, true);
  EXPECT_EQ(input.KeyHits(kKeyM), 0);
}

// A key arriving is proof the focus is back even when no focus event said
// so: that key needs pressing again, the next ones count.
TEST_F(SdlFocusTest, AKeyArrivingWithoutTheFocusEventBringsTheKeysBack) {
  FocusInput input;
  Focus(false);
  U(true);
  EXPECT_EQ(input.KeyHits(kKeyU), 0);
  Key(SDLK_o, SDL_SCANCODE_O, true);
  EXPECT_EQ(input.KeyHits(kKeyO), 1);
  U(false);
  U(true);
  EXPECT_EQ(input.KeyHits(kKeyU), 1);
  EXPECT_FALSE(input.asked);
}

TEST_F(SdlFocusTest, ButtonNumbersBecomeTheEditorsAndTheirPressPosition) {
  struct Case {
    Uint8 sdlButton;
    int editorButton;  // -1: not a button the editor knows
  };
  const Case cases[] = {{SDL_BUTTON_LEFT, kMouseLeft}, {SDL_BUTTON_RIGHT, kMouseRight}, {SDL_BUTTON_MIDDLE, 3},
                        {SDL_BUTTON_X1, 4},            {SDL_BUTTON_X2, 5},              {9, -1}};
  SdlInput input;
  int x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sdlButton));
    Button(SDL_MOUSEBUTTONDOWN, c.sdlButton, x, 20);
    for (int b = 0; b < kMouseButtonCount; ++b) {
      EXPECT_EQ(input.MouseHits(b), b == c.editorButton ? 1 : 0) << "editor button " << b;
      EXPECT_EQ(input.MouseHeld(b), b == c.editorButton) << "editor button " << b;
    }
    if (c.editorButton > 0) {
      EXPECT_EQ(input.PointerX(), x);
    }
    Button(SDL_MOUSEBUTTONUP, c.sdlButton, x, 20);
    if (c.editorButton > 0) {
      EXPECT_FALSE(input.MouseHeld(c.editorButton));
    }
    x += 10;
  }
}

TEST_F(SdlFocusTest, MoveToAnEdgeIsDroppedOnlyWhenThePointerIsReallyOutside) {
  // The dummy driver keeps its pointer at the screen's corner; where the
  // window sits decides whether SDL has the pointer inside it, which is what
  // the filter asks.
  SDL_Window* window = SDL_CreateWindow("edge", 0, 0, 768, 576, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  const auto pointerInside = [&] {
    int x = 0, y = 0, left = 0, top = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_GetWindowPosition(window, &left, &top);
    return x - left >= 0 && y - top >= 0 && x - left < 768 && y - top < 576;
  };
  SdlInput input;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  Motion(window, 300, 200);
  ASSERT_EQ(input.PointerY(), 200);

  struct Case {
    const char* what;
    int windowX, windowY;  // the window's corner on the screen
    int x, y;              // the motion event
    Uint32 buttons;
    bool followed;
  };
  const Case cases[] = {
      {"left edge, pointer outside", 100, 100, 0, 210, 0, false},
      {"bottom edge, pointer outside", 100, 100, 300, 575, 0, false},
      {"left edge while dragging", 100, 100, 0, 220, SDL_BUTTON_LMASK, true},
      {"left edge, pointer inside", 0, 0, 0, 230, 0, true},
      {"inside, pointer outside", 100, 100, 400, 240, 0, true},
  };
  for (const Case& c : cases) {
    SDL_SetWindowPosition(window, c.windowX, c.windowY);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(pointerInside(), c.windowX == 0) << c.what << ": the dummy driver moved the pointer";
    const int before = input.PointerY();
    Motion(window, c.x, c.y, c.buttons);
    EXPECT_EQ(input.PointerY(), c.followed ? c.y : before) << c.what;
  }
  SDL_DestroyWindow(window);
}

// The idle editor sleeps in WaitForEvent: an event already queued ends the
// sleep at once and is still there for the next query.
TEST_F(SdlFocusTest, WaitingForAnEventLeavesItQueued) {
  SdlInput input;
  U(true);
  const Uint32 start = SDL_GetTicks();
  input.WaitForEvent(20000);
  EXPECT_LT(SDL_GetTicks() - start, 10000u) << "slept past a queued event";
  EXPECT_EQ(input.KeyHits(kKeyU), 1);
  input.WaitForEvent(5);  // nothing queued: back after the time given
  EXPECT_EQ(input.KeyHits(kKeyU), 0);
}

TEST_F(SdlFocusTest, CloseButtonAndQuitAskOnceEach) {
  SdlInput input;
  EXPECT_FALSE(input.TakeCloseRequest());
  WindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_TRUE(input.TakeCloseRequest());
  EXPECT_FALSE(input.TakeCloseRequest());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  EXPECT_TRUE(input.TakeCloseRequest());
  EXPECT_FALSE(input.TakeCloseRequest());

  // Any query takes the request in; it waits for the window to ask.
  WindowEvent(SDL_WINDOWEVENT_CLOSE);
  input.KeyHits(kKeyA);
  EXPECT_TRUE(input.TakeCloseRequest());
}

}  // namespace
