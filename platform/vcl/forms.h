// Forms and the application object.
#pragma once

#include <memory>
#include <string>

#include "platform/display/desktop.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/sysutils.h"

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TForm : public TWinControl {
public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // Creates a form and fires its OnCreate, as constructing a form from its
  // design does. Forms are made this way, not with new alone.
  template <class T, class... Args> static T* Create(Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
  }
  // Fires OnCreate; an exception from it goes to the application's error
  // box and the form stays.
  void AfterConstruction();

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle value) { FFormStyle = value; }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState value) { FWindowState = value; }
  HICON Icon() const { return FIcon; }
  void SetIcon(HICON value);

  // The client area: the bounds less the frame and the caption.
  int ClientWidth() const { return Width() - 2 * FrameSize(); }
  int ClientHeight() const { return Height() - 2 * FrameSize() - CaptionHeight(); }
  void SetClientWidth(int value) { SetWidth(value + 2 * FrameSize()); }
  void SetClientHeight(int value) { SetHeight(value + 2 * FrameSize() + CaptionHeight()); }

  void SetVisible(bool value) override;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Asks OnCloseQuery, then runs OnClose with the default action (hide; for
  // the main form, end the application) and carries the action out.
  void Close();
  bool CloseQuery();
  // Frees the form once the messages pending now have been handled.
  void Release();

  // Shows the form and runs a message loop until ModalResult is set.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  void DefaultHandler(TMessage& Message) override;

protected:
  void CreateHandle() override;
  void DestroyHandle() override;
  void BeforeDestruction() override;
  void Changed() override;

private:
  int FrameSize() const;
  int CaptionHeight() const;
  void ApplyToNative();

  TFormBorderStyle FBorderStyle = bsSizeable;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  HICON FIcon = HICON(0);
  TModalResult FModalResult = mrNone;
  bool FDestroying = false;
  bool FInModal = false;
  std::unique_ptr<TNativeWindow> FNative;
};

class TApplication : public TComponent {
public:
  // The one application object; it sets the global Application.
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // Readies the message loop for this thread.
  void Initialize();

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value) { FTitle = value; }
  TForm* MainForm() const { return FMainForm; }

  // Creates a form owned by the application, stores it in ref before its
  // OnCreate runs, and makes the first form the main form, which gets its
  // window handle at once.
  template <class T> void CreateForm(T*& ref) {
    T* form = new T(this);
    ref = form;
    AdoptForm(form);
    form->AfterConstruction();
  }

  // Handles one message, waiting for one if none is pending.
  void HandleMessage();
  // Handles the messages pending now.
  void ProcessMessages();
  // Handles messages until Terminate is called.
  void Run();
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }

  // Shows the exception in flight in the standard error box, captioned with
  // the title; the silent abort shows nothing. OnException, when set, is
  // called instead.
  void HandleException();
  void ShowException(const std::string& message);
  std::function<void(TObject* Sender, const std::exception& E)> OnException;

  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

private:
  void AdoptForm(TForm* form);

  std::string FTitle;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
};

extern TApplication* Application;
