// The message loop of the user-interface thread.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/win/wintypes.h"

namespace MessageLoop {

// How many posted messages may wait at once, as on Windows: one more makes
// PostMessageA fail. Input from the display, messages sent from other
// threads and notifications are not counted.
constexpr size_t PostedMessageLimit = 10000;
// How many notifications may wait at once, each for another window,
// message and lParam; a driver registers far fewer.
constexpr size_t NotificationLimit = 10000;

// Makes the calling thread the user-interface thread and turns SIGTERM and
// SIGHUP into the end of the session: WM_QUERYENDSESSION to every top-level
// window, then WM_ENDSESSION (wParam TRUE when all agreed).
void Initialize();
bool IsUIThread();
// True once the session has ended (WM_ENDSESSION went out with TRUE): from
// then on modal loops end, no message box is shown, and the application
// counts as terminated, whatever loop was running when the end came.
bool SessionEnded();

// Posts a mouse move (WM_MOUSEMOVE) as a display reports one: when the
// last message still waiting for the window is a move, it takes the new
// point and keys instead, so that a fast drag leaves at most one pending
// move per window and the window sees the newest place. Safe from any
// thread; FALSE when the window does not exist.
BOOL PostMouseMove(HWND hwnd, WPARAM keys, LPARAM point);
// Posts another input message (a button, a key) as a display reports it:
// input waits apart from the posted messages, so that a full queue refuses
// none. Safe from any thread; FALSE when the window does not exist.
BOOL PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts a notification: a driver tells the window of a value it reads back
// when the message comes (wParam a constant) or of a state it carries in
// wParam. One waits per window, message and lParam, with the latest wParam:
// a flood leaves one waiting, at the place of the first, and the window
// gets the last word. A notification whose wParam has a bit of ignore set
// says nothing to the window: it does not replace one waiting that does.
// Notifications wait apart from the posted messages, so that a flood of
// them takes the room of no post of the program's own; FALSE when the
// window does not exist, or when NotificationLimit of them wait already.
// Safe from any thread.
BOOL PostNotification(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, WPARAM ignore = 0);

// The loop's own timers: every period milliseconds (once, unless
// periodic) the loop posts msg to the window, with the timer's id as
// wParam and 0 as lParam, as it runs, waiting or not; a timer that fell
// behind takes up its rhythm from then. They run without a thread of their
// own: a loop that waits wakes when the next one is due. Started on the
// user-interface thread; stopped from any thread (false for an id that is
// not a timer of the loop).
void StartTimer(UINT id, UINT period, bool periodic, HWND window, UINT msg);
bool StopTimer(UINT id);

// Dispatches the next message. With wait, blocks until one arrives when
// none is pending; without, returns false when none is pending.
bool HandleOne(bool wait);
// Lets the display paint what changed, then dispatches the messages
// pending at the time of the call, no more.
void ProcessPending();

// Calls done once the window handler running now on this thread has
// returned, however many loops ran inside it meanwhile; at once when none
// runs. done runs before a thread that sent the message has the handler's
// result: it should only post.
void WhenHandlerReturns(std::function<void()> done);

} // namespace MessageLoop
