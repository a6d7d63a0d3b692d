// The editor's window on SDL: 768 x 576, centred, not resizable, pointer
// hidden over it, presented through one streaming texture without vsync.
#pragma once
#include <string>

#include "platform/window.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace kelmar {

class SdlInput;

class SdlWindow : public Window {
 public:
  // Close requests come through `input`, the program's one event pump.
  explicit SdlWindow(SdlInput& input) : input_(input) {}
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Opens the window with its title already set. On failure returns false
  // and error() gives SDL's reason.
  bool Open(const char* title);
  const std::string& error() const { return error_; }

  bool CloseRequested() override;
  bool RedrawRequested() override;
  void Present(const Canvas& canvas) override;
  // The two halves of Present, apart so a profile can time each: the canvas
  // copied into the streaming texture, then the texture put on screen.
  void Upload(const Canvas& canvas);
  void Show();
  // The SDL renderer's name ("opengl", "software", ...), or "" before Open.
  const char* RendererName() const;

 private:
  bool Fail();

  SdlInput& input_;
  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::string error_;
};

}  // namespace kelmar
