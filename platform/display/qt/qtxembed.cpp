#include "platform/display/qt/qtxembed.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace {

constexpr uint32_t SystemTrayRequestDock = 0;
// _XEMBED_INFO: protocol version 0, mapped.
constexpr uint32_t XEmbedMapped = 1;
// WM_NORMAL_HINTS: a least size and a base size are given.
constexpr uint32_t SizeHintMinSize = 16;
constexpr uint32_t SizeHintBaseSize = 256;

// The screen the display names (":0.1" is screen 1), as the connection
// took it.
int ScreenNumber() {
  const char* display = std::getenv("DISPLAY");
  const char* dot = display ? std::strrchr(display, '.') : nullptr;
  const char* colon = display ? std::strrchr(display, ':') : nullptr;
  return dot && colon && dot > colon ? std::atoi(dot + 1) : 0;
}

// The atoms of the names, asked for in one round trip.
template <size_t N>
std::array<uint32_t, N> Atoms(xcb_connection_t* c, const std::array<std::string, N>& names) {
  std::array<xcb_intern_atom_cookie_t, N> cookies;
  for (size_t i = 0; i < N; ++i)
    cookies[i] = xcb_intern_atom(c, 0, uint16_t(names[i].size()), names[i].c_str());
  std::array<uint32_t, N> atoms{};
  for (size_t i = 0; i < N; ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
    atoms[i] = reply ? reply->atom : 0;
    free(reply);
  }
  return atoms;
}

// The depth of a visual of the screen; 0 when it has none of that id.
int VisualDepth(xcb_screen_t* screen, uint32_t visual) {
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem;
       xcb_depth_next(&d))
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
         xcb_visualtype_next(&v))
      if (v.data->visual_id == visual)
        return d.data->depth;
  return 0;
}

} // namespace

TXEmbedTray::TXEmbedTray(std::function<void()> changed) : FChanged(std::move(changed)) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection())
    return;
  FConnection = x11->connection();
  int screen = ScreenNumber();
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
  for (int n = screen; n > 0 && screens.rem > 1; --n)
    xcb_screen_next(&screens);
  FScreen = screens.data;
  FRoot = FScreen->root;
  // A tray manager announces itself to the root window's structure
  // listeners; added to what the connection already listens to there.
  xcb_get_window_attributes_cookie_t root = xcb_get_window_attributes(FConnection, FRoot);
  auto [selection, opcode, manager, info, visual] = Atoms<5>(
      FConnection, {"_NET_SYSTEM_TRAY_S" + std::to_string(screen), "_NET_SYSTEM_TRAY_OPCODE",
                    "MANAGER", "_XEMBED_INFO", "_NET_SYSTEM_TRAY_VISUAL"});
  FSelection = selection;
  FOpcode = opcode;
  FManagerAtom = manager;
  FXEmbedInfo = info;
  FVisualAtom = visual;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(FConnection, root, nullptr);
  uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  free(attributes);
  xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
  qApp->installNativeEventFilter(this);
  FindManager();
}

TXEmbedTray::~TXEmbedTray() {
  if (FConnection)
    qApp->removeNativeEventFilter(this);
}

void TXEmbedTray::FindManager() {
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      FConnection, xcb_get_selection_owner(FConnection, FSelection), nullptr);
  FManager = owner ? owner->owner : 0;
  free(owner);
  FAlpha = false;
  if (!FManager)
    return;
  // Its window's end is the manager's.
  uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(FConnection, FManager, XCB_CW_EVENT_MASK, &mask);
  xcb_get_property_reply_t* visual = xcb_get_property_reply(
      FConnection, xcb_get_property(FConnection, 0, FManager, FVisualAtom, XCB_ATOM_VISUALID, 0, 1),
      nullptr);
  if (visual && xcb_get_property_value_length(visual) == 4) {
    uint32_t id = *static_cast<uint32_t*>(xcb_get_property_value(visual));
    FAlpha = VisualDepth(FScreen, id) == 32;
  }
  free(visual);
  xcb_flush(FConnection);
}

void TXEmbedTray::Dock(QWidget& widget, TBackground background) {
  if (!FManager)
    return;
  uint32_t window = uint32_t(widget.winId());
  uint32_t info[2] = {0, XEmbedMapped};
  xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, window, FXEmbedInfo, FXEmbedInfo, 32, 2,
                      info);
  FDocked = window;
  FBackground = FAlpha ? TBackground() : std::move(background);
  FMapped = false;
  FWidth = FHeight = 0;
  AskForSize(uint32_t(widget.minimumWidth()), uint32_t(widget.minimumHeight()));
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = FManager;
  request.type = FOpcode;
  request.data.data32[0] = XCB_CURRENT_TIME;
  request.data.data32[1] = SystemTrayRequestDock;
  request.data.data32[2] = window;
  xcb_send_event(FConnection, 0, FManager, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(FConnection);
  // Shown once the tray has taken it in: mapped before, it would race the
  // tray, which then may size it as a window without a size.
  FDockedWidget = &widget;
}

void TXEmbedTray::AskForSize(uint32_t width, uint32_t height) {
  // Set now: Qt sets it when it first shows the window, which is after the
  // tray has looked.
  uint32_t hints[18] = {};
  hints[0] = SizeHintMinSize | SizeHintBaseSize;
  hints[5] = hints[15] = width;
  hints[6] = hints[16] = height;
  xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FDocked, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  xcb_flush(FConnection);
}

void TXEmbedTray::ReadBackground() {
  if (!FBackground || !FDockedWidget || !FMapped)
    return;
  // Cleared, the window shows nothing but the tray's background.
  xcb_clear_area(FConnection, 0, FDocked, 0, 0, 0, 0);
  QScreen* screen = FDockedWidget->screen();
  QPixmap shown = screen ? screen->grabWindow(FDocked) : QPixmap();
  if (!shown.isNull())
    FBackground(shown);
}

bool TXEmbedTray::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t")
    return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7F) {
  case XCB_CLIENT_MESSAGE: {
    auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (client->window == FRoot && client->type == FManagerAtom &&
        client->data.data32[1] == FSelection) {
      FindManager();
      FChanged();
    }
    break;
  }
  case XCB_REPARENT_NOTIFY: {
    auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
    if (FDocked && reparent->window == FDocked && reparent->parent != FRoot && FDockedWidget) {
      if (FBackground) {
        // The server paints the tray's own background wherever the window
        // is cleared.
        uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
        xcb_change_window_attributes(FConnection, FDocked, XCB_CW_BACK_PIXMAP, &parentRelative);
      }
      FDockedWidget->show();
      FDockedWidget->update();
    }
    break;
  }
  case XCB_MAP_NOTIFY:
    if (FDocked && reinterpret_cast<xcb_map_notify_event_t*>(event)->window == FDocked)
      FMapped = true;
    break;
  case XCB_UNMAP_NOTIFY:
    if (FDocked && reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == FDocked)
      FMapped = false;
    break;
  case XCB_CONFIGURE_NOTIFY: {
    auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
    if (FDocked && configure->window == FDocked &&
        (configure->width != FWidth || configure->height != FHeight)) {
      FWidth = configure->width;
      FHeight = configure->height;
      ReadBackground();
    }
    break;
  }
  case XCB_EXPOSE: {
    // Also what a tray sends when its background has changed.
    auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
    if (FDocked && expose->window == FDocked && expose->count == 0)
      ReadBackground();
    break;
  }
  case XCB_DESTROY_NOTIFY: {
    auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
    if (FManager && destroyed->window == FManager) {
      // A manager that takes over may already own the selection.
      FindManager();
      FChanged();
    }
    break;
  }
  default:
    break;
  }
  return false;
}
