// The notification-area icon as a StatusNotifierItem on the session bus,
// the icons of KDE Plasma, of GNOME with the AppIndicator extension, of
// xfce4-panel and of most Wayland desktops. The item registers itself with
// the desktop's StatusNotifierWatcher whenever one owns the watcher's name,
// the one already there and every one that comes later, and counts as shown
// while that watcher has taken it and has a host registered. Nothing waits
// on the bus: the connection is made on a thread of its own and every call
// is asynchronous, so a watcher that never answers only leaves the item
// unshown. The item offers no menu, so that a host shows none; the host's
// requests (activation, secondary activation, context menu) are handed on.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "platform/user/shellapi.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class TNotifierObject;

class TStatusNotifierItem : public QObject {
  Q_OBJECT

public:
  enum class TRequest { Activate, SecondaryActivate, ContextMenu };
  // Told whenever the item comes to be shown in a host or stops being.
  using TShownHandler = std::function<void(bool shown)>;
  // Told on the thread that serves the bus, with the icon's data as the
  // item has it; only posts.
  using TRequestHandler = std::function<void(TRequest request, const NOTIFYICONDATAA& data)>;

  TStatusNotifierItem(const NOTIFYICONDATAA& data, TShownHandler onShown,
                      TRequestHandler onRequest);
  ~TStatusNotifierItem() override;

  void Update(const NOTIFYICONDATAA& data);
  bool Shown() const { return FShown; }
  // The item's service on the bus; empty until it has one.
  const QString& Service() const { return FService; }

private slots:
  void WatcherOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
  // The watcher's hosts may have changed: asked again.
  void HostsChanged();

private:
  void Connected();
  void NameRequested(QDBusPendingCallWatcher* call);
  void Register();
  void AskForHost();
  void SetShown(bool shown);

  TShownHandler FOnShown;
  std::unique_ptr<TNotifierObject> FObject;
  // Cleared when the item goes, so that the connecting thread's answer
  // finds nothing.
  std::shared_ptr<TStatusNotifierItem*> FSelf;
  std::thread FConnecting;
  bool FConnected = false;
  QString FService;
  std::unique_ptr<QDBusServiceWatcher> FWatcherWatch;
  // The watcher's owner that the item is registered with, and whether the
  // registration (or the question for a host) is still waiting.
  QString FWatcherOwner;
  bool FRegistered = false;
  bool FShown = false;
  // Counts the registrations, so that a late answer to an earlier one is
  // not taken for the current one.
  unsigned FAttempt = 0;
};
