// The manager inside a test's own process, against a real card daemon in a
// fresh sandbox: the program's own start-up and windows, the driver module
// loaded through winmm as the program loads it, and the user's actions
// posted to the windows as the display posts them. What the card holds is
// read as another program reads it, with "tarvoxsim dump".
//
//   TManagerSession session("cards = 4\n");
//   ASSERT_TRUE(session.Start());
//   ASSERT_TRUE(session.OpenControlWindow());
//   session.Click(MixControlWnd->chkAnalogInputs);
//   EXPECT_EQ(session.Dump().Input(0, 0).Gain, 0x80008000u);
//
// winmm loads its drivers once per process, and the driver module keeps
// the 16-bit memory of the machine it first served: one session per
// process (ctest runs each test in a process of its own).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "sim/testing/sandbox.h"

// A notification registered on a pair.
struct TNoteDump {
  uint32_t Mask = 0;
  uint32_t Message = 0;
  uint32_t Param = 0;
};

// One stereo pair as the card holds it.
struct TPairDump {
  uint32_t Gain = 0;   // inputs
  uint32_t Volume = 0; // outputs
  uint32_t Mute = 0;
  bool Metering = false;
  uint32_t Monitor = 0; // outputs: the monitor word
  bool Routed = false;  // outputs: the input plays on it now
  std::vector<TNoteDump> Notes;
};

// The card state "tarvoxsim dump" prints, as far as the mixers touch it.
struct TCardDump {
  std::vector<std::vector<TPairDump>> Inputs;  // [card][pair]
  std::vector<std::vector<TPairDump>> Outputs; // [card][pair]
  int OpenHandles = 0;
  const TPairDump& Input(int card, int pair) const {
    return Inputs.at(size_t(card)).at(size_t(pair));
  }
  const TPairDump& Output(int card, int pair) const {
    return Outputs.at(size_t(card)).at(size_t(pair));
  }
};

class TManagerSession {
public:
  // machine: the card daemon's machine description, empty for two cards;
  // files: written under the root first (path, content), such as a
  // configuration block the description names.
  explicit TManagerSession(const std::string& machine = "",
                           const std::vector<std::pair<std::string, std::string>>& files = {});
  ~TManagerSession();
  TManagerSession(const TManagerSession&) = delete;
  TManagerSession& operator=(const TManagerSession&) = delete;

  TSandbox& Box() { return *FBox; }

  // The message boxes shown so far, as "caption|text".
  const std::vector<std::string>& Boxes() const { return *FBoxes; }

  // The program's start-up up to its message loop: the driver's states,
  // the windows, the icon. False when the program would end there.
  bool Start();
  // The double click on the icon; true once the control window shows.
  bool OpenControlWindow();

  // Handles messages until done holds; false when the time runs out first.
  bool WaitFor(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Handles the messages pending now, and those they post in turn.
  void Settle();
  // Runs action once, from whatever message loop runs when condition first
  // holds: the way to act inside a modal dialog or a message box that the
  // test's own click opened and that runs until it is answered.
  void When(std::function<bool()> condition, std::function<void()> action);

  // The user's mouse, posted to the control's window: a left click at the
  // control's centre; a drag of the left button from a point of the control
  // (its own coordinates) by dy pixels, in steps of at most 4 pixels.
  void Click(TControl* control);
  // A left click at a point of the control (its own coordinates).
  void ClickAt(TControl* control, int x, int y);
  void Drag(TControl* control, int x, int y, int dy);
  // A drag of the left button from a point of the control to another, in
  // steps of at most 4 pixels along each axis.
  void DragTo(TControl* control, TPoint from, TPoint to);
  // A key pressed and let go on the form, as the display posts it: to the
  // focused control first. flags: KF_SHIFTDOWN, KF_CTRLDOWN, KF_ALTDOWN.
  void Key(TForm* form, WORD key, LPARAM flags = 0);
  // A command chosen from the form's system menu.
  void SystemCommand(TForm* form, UINT command);

  // tarvoxsim with arguments, as another program; its exit code.
  int Sim(const std::vector<std::string>& args);
  // tarvoxsim with arguments while this process handles its messages, for
  // what waits for the manager's windows to answer ("remove").
  TRunResult SimAnswered(const std::vector<std::string>& args);
  TCardDump Dump();

  // The layout file's text, and writing one.
  std::string LayoutFile() const;
  void WriteLayoutFile(const std::string& text);

private:
  struct TWhen;
  void RunDue();

  std::unique_ptr<TSandbox> FBox;
  std::unique_ptr<TApplication> FApplication;
  std::shared_ptr<std::vector<std::string>> FBoxes = std::make_shared<std::vector<std::string>>();
  bool FStarted = false;
  // What When waits for, and the window whose messages look at it.
  std::vector<std::pair<std::function<bool()>, std::function<void()>>> FPending;
  std::unique_ptr<TWhen> FWhen;
};
