#include "platform/sdl_window.h"

#include <string>

#include <SDL.h>

#include "platform/canvas.h"
#include "platform/sdl_input.h"
#include "platform/sdl_session_end.h"

namespace kelmar {

namespace {

// Video drivers that draw into memory and show nothing. SDL falls back to
// them when no display is reachable; an editor nobody can see would run on
// unnoticed, so they count as no window unless asked for by name.
bool ShowsNothing(const char* driver) {
  for (const char* name : {"offscreen", "dummy", "evdev"})
    if (SDL_strcasecmp(driver, name) == 0) return true;
  return false;
}

bool AskedForByName(const char* driver) {
  const char* wanted = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return wanted && SDL_strcasecmp(wanted, driver) == 0;
}

}  // namespace

SdlWindow::~SdlWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_Quit();
}

bool SdlWindow::Fail() {
  error_ = SDL_GetError();
  if (error_.empty()) error_ = "unknown SDL error";
  return false;
}

bool SdlWindow::Open(const char* title) {
  // Presenting must never wait for the retrace: the frame pacer keeps time.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // While a button is held the pointer is followed outside the window.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
  // Canvas pixels map one to one; never smooth.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // A desktop tool, not a game: leave the screen saver and the compositor be.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail();
  videoStarted_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && ShowsNothing(driver) && !AskedForByName(driver)) {
    error_ = std::string("no display found (SDL fell back to its ") + driver +
             " video driver, which shows nothing)";
    return false;
  }

  // Created hidden so the title, renderer and hidden pointer are all in
  // place before the window first shows.
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             Canvas::kWidth, Canvas::kHeight, SDL_WINDOW_HIDDEN);
  if (!window_) return Fail();
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) return Fail();
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                               Canvas::kWidth, Canvas::kHeight);
  if (!texture_) return Fail();
  // Every canvas pixel is opaque: the texture replaces the window's picture,
  // which spares the renderer a blend per pixel for the same result.
  if (SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE) != 0) return Fail();
  SDL_ShowCursor(SDL_DISABLE);
  // The editor reads keys only; an input method left on could swallow them.
  SDL_StopTextInput();

  SDL_ShowWindow(window_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return true;
}

// A hang-up of the terminal counts as a close request (sdl_session_end.h).
bool SdlWindow::CloseRequested() { return input_.TakeCloseRequest() || TakeHangUp(); }

bool SdlWindow::RedrawRequested() { return input_.TakeRedrawRequest(); }

void SdlWindow::Present(const Canvas& canvas) {
  Upload(canvas);
  Show();
}

void SdlWindow::Upload(const Canvas& canvas) {
  if (!texture_) return;
  SDL_UpdateTexture(texture_, nullptr, canvas.Pixels(), Canvas::kWidth * 4);
}

void SdlWindow::Show() {
  if (!texture_) return;
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

const char* SdlWindow::RendererName() const {
  SDL_RendererInfo info;
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "";
  return info.name;
}

}  // namespace kelmar
