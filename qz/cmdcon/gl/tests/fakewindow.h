#pragma once
// A scripted window for the shell's tests: a fake millisecond clock and a list of input
// events, each due at a time on that clock. Waiting for input moves the clock to the next
// event or to the end of the wait, so the real event loop runs without a display and without
// real time passing.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/glcon.h"
#include "qz/cmdcon/gl/glwindow.h"
#include "qz/startup/startup.h"

namespace fakewin {

class FakeBackend final : public qz::WindowBackend {
public:
  uint64_t t = 1000;
  bool ranDry = false;  // the loop waited for input with nothing scripted and no timer
  std::multimap<uint64_t, qz::PlatformEvent> script;
  int32_t w = 960, h = 600;

  uint64_t now() override { return t; }
  bool waitEvent(qz::PlatformEvent &ev, int64_t timeoutMs) override {
    if (script.empty() && timeoutMs < 0) {
      // Would block for ever: end the run instead of hanging the test.
      ranDry = true;
      ev = qz::PlatformEvent{};
      ev.type = qz::PlatformEvent::Type::CloseRequest;
      return true;
    }
    const uint64_t deadline = timeoutMs < 0 ? UINT64_MAX : t + static_cast<uint64_t>(timeoutMs);
    if (!script.empty() && script.begin()->first <= deadline) {
      if (script.begin()->first > t) t = script.begin()->first;
      ev = script.begin()->second;
      script.erase(script.begin());
      return true;
    }
    t = deadline;
    return false;
  }
  bool hasGL() const override { return false; }
  void makeCurrent() override {}
  void swapBuffers() override {}
  void destroy() override {}
  int32_t width() const override { return w; }
  int32_t height() const override { return h; }

  void at(uint64_t time, qz::PlatformEvent ev) { script.emplace(time, std::move(ev)); }
  void shown(uint64_t time) { at(time, make(qz::PlatformEvent::Type::Shown)); }
  void closeAt(uint64_t time) { at(time, make(qz::PlatformEvent::Type::CloseRequest)); }
  void key(uint64_t time, int32_t code, bool pressed, uint32_t mods = 0) {
    qz::PlatformEvent ev = make(qz::PlatformEvent::Type::Key);
    ev.key.key = code;
    ev.key.pressed = pressed;
    ev.key.mods = mods;
    at(time, ev);
  }
  // A press and release; with `text`, the text event of the press follows it at once.
  void tap(uint64_t time, int32_t code, uint32_t mods = 0, std::u32string text = U"") {
    key(time, code, true, mods);
    if (!text.empty()) this->text(time, text, true);
    key(time, code, false, mods);
  }
  void text(uint64_t time, std::u32string s, bool fromKeyPress = false) {
    qz::PlatformEvent ev = make(qz::PlatformEvent::Type::Text);
    ev.text = std::move(s);
    ev.fromKeyPress = fromKeyPress;
    at(time, ev);
  }
  void mouse(uint64_t time, qz::MouseEvent::Kind kind) {
    qz::PlatformEvent ev = make(qz::PlatformEvent::Type::Mouse);
    ev.mouse.kind = kind;
    at(time, ev);
  }
  static qz::PlatformEvent make(qz::PlatformEvent::Type type) {
    qz::PlatformEvent ev;
    ev.type = type;
    return ev;
  }
};

// The console and the shell started once per process, as the program starts them. True for
// the call that started them, while every variable still holds its start-up value.
inline bool startModules() {
  static bool started = false;
  if (started) return false;
  started = true;
  qz::startEngine({.sound = false});
  qz::ConsoleLockGuard lock;
  if (auto *v = qz::conFindVar("console_dump")) v->setIntValue(0, false);
  return true;
}

// The newest `n` lines of console output, oldest first.
inline std::vector<std::string> lastLines(size_t n) {
  qz::ConsoleLockGuard lock;
  std::vector<std::string> lines;
  for (auto r = qz::conOutputLines(); !r.empty() && lines.size() < n; r.popFront())
    lines.insert(lines.begin(), r.front().toString());
  return lines;
}

// Each test gets a fresh shell state on a scripted window.
class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    startModules();
    qz::detail::glconResetForTests();
    qz::glconHookGLInit = nullptr;
    qz::glconHookRedraw = nullptr;
    qz::glconHookNextFrame = nullptr;
    qz::glconHookKey = nullptr;
    qz::glconHookMouse = nullptr;
    qz::glconHookChar = nullptr;
    qz::glconHookResize = nullptr;
    qz::glconHookFocus = nullptr;
    qz::glconShowKey = "M-Grave";
    qz::glconFPS = 20;
    {
      qz::ConsoleLockGuard lock;
      qz::conRunQueue(1u << 20);
      qz::conClearInputLine(false);
    }
    auto b = std::make_unique<FakeBackend>();
    backend = b.get();
    window = std::make_unique<qz::GLWindow>(std::move(b));
  }
  void TearDown() override {
    qz::detail::glconResetForTests();
    qz::conClearInputLine(false);
  }
  // Runs the shell on the scripted window until it closes.
  void run() {
    qz::glconRunWindow(*window);
    EXPECT_FALSE(backend->ranDry) << "the script ended before the window closed";
  }

  FakeBackend *backend = nullptr;
  std::unique_ptr<qz::GLWindow> window;
};

}  // namespace fakewin
