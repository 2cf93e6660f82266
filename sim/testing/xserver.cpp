#include "sim/testing/xserver.h"

#include <cstdlib>
#include <xcb/xcb.h>

bool OnPath(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TXServer::TXServer()
    : Server([](const std::string& fd) {
        return std::vector<std::string>{"Xvfb",        "-displayfd", fd,    "-screen", "0",
                                        "1024x768x24", "-nolisten",  "tcp", "-noreset"};
      }) {
  // Xvfb reports a bare number, so 1 becomes ":1".
  if (!Server.Line().empty())
    Name = ":" + Server.Line();
}

std::vector<uint32_t> GrabWindow(const std::string& display, const std::string& window, int x,
                                 int y, int width, int height) {
  std::vector<uint32_t> pixels;
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c) == 0) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(std::stoul(window)), int16_t(x),
                      int16_t(y), uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    if (image != nullptr && xcb_get_image_data_length(image) == 4 * width * height) {
      const uint8_t* data = xcb_get_image_data(image);
      pixels.assign(reinterpret_cast<const uint32_t*>(data),
                    reinterpret_cast<const uint32_t*>(data) + width * height);
    }
    std::free(image);
  }
  xcb_disconnect(c);
  return pixels;
}

bool RepaintTrayBackground(const std::string& display, const std::string& window, uint32_t colour) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool done = false;
  auto icon = xcb_window_t(std::stoul(window));
  xcb_query_tree_reply_t* tree = xcb_connection_has_error(c) == 0
                                     ? xcb_query_tree_reply(c, xcb_query_tree(c, icon), nullptr)
                                     : nullptr;
  if (tree != nullptr && tree->parent != tree->root) {
    xcb_change_window_attributes(c, tree->parent, XCB_CW_BACK_PIXEL, &colour);
    xcb_clear_area(c, 0, tree->parent, 0, 0, 0, 0);
    // An event is sent as 32 bytes.
    union {
      xcb_expose_event_t Expose;
      char Bytes[32];
    } event{};
    event.Expose.response_type = XCB_EXPOSE;
    event.Expose.window = icon;
    event.Expose.width = UINT16_MAX;
    event.Expose.height = UINT16_MAX;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, icon, XCB_EVENT_MASK_EXPOSURE, event.Bytes));
    done = error == nullptr;
    std::free(error);
  }
  std::free(tree);
  xcb_disconnect(c);
  return done;
}
