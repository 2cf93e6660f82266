#include "platform/display/qt/qtaccess.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <map>

#include "platform/display/qt/qtwindow.h"

namespace {

QAccessible::Role QtRole(TAccessibleRole role) {
  switch (role) {
  case TAccessibleRole::PushButton:
    return QAccessible::Button;
  // Qt of Debian 12 gives AT-SPI no toggle button: a button that stays
  // down is a check box there, whose checked state a screen reader says.
  case TAccessibleRole::ToggleButton:
  case TAccessibleRole::CheckBox:
    return QAccessible::CheckBox;
  case TAccessibleRole::RadioButton:
    return QAccessible::RadioButton;
  case TAccessibleRole::PageTab:
    return QAccessible::PageTab;
  case TAccessibleRole::ComboBox:
    return QAccessible::ComboBox;
  case TAccessibleRole::List:
    return QAccessible::List;
  case TAccessibleRole::ListItem:
    return QAccessible::ListItem;
  case TAccessibleRole::Slider:
    return QAccessible::Slider;
  case TAccessibleRole::ProgressBar:
    return QAccessible::ProgressBar;
  // Qt of Debian 12 knows no level bar: a meter is a slider that cannot be
  // changed (a progress bar would be read in percent, and its changes
  // announced as they come).
  case TAccessibleRole::LevelBar:
    return QAccessible::Slider;
  case TAccessibleRole::Label:
    return QAccessible::StaticText;
  case TAccessibleRole::Group:
    return QAccessible::Grouping;
  case TAccessibleRole::MenuItem:
    return QAccessible::MenuItem;
  default:
    return QAccessible::NoRole;
  }
}

// The actions a control's description names.
QStringList ActionNames(const TAccessibleNode& node) {
  if (node.Action == "press")
    return {QAccessibleActionInterface::pressAction()};
  if (node.Action == "toggle")
    return {QAccessibleActionInterface::toggleAction()};
  return {};
}

// Which part of a control an interface stands for: the control, a drop-down
// list's list, or one of its items.
constexpr int WholeControl = -2;
// Both markers are negative so that 0 and up can be the index of an item; tests for FPart >= 0
// rely on this.
constexpr int ItemList = -1;

class TWindowAccessible;

// A drop-down list's chosen item. Qt of Debian 12 gives AT-SPI no
// selection of a list's items, by which a screen reader tells the chosen
// one: the list reads as a text, its chosen item, instead; and while the
// list has the focus, its chosen item has it too, so that a choice made by
// the arrows is said as the focus moving to it.
QString ChosenItem(const TAccessibleNode& node) {
  return node.Role == TAccessibleRole::ComboBox && node.ItemIndex >= 0
             ? QString::fromStdString(node.Items.at(size_t(node.ItemIndex)))
             : QString();
}

// One control of a window, or a part of it, by the control's id: a weak
// reference that asks the window's client anew each time.
class TControlAccessible : public QAccessibleInterface,
                           public QAccessibleValueInterface,
                           public QAccessibleActionInterface,
                           public QAccessibleTextInterface {
public:
  TControlAccessible(TWindowWidget* widget, uint64_t id, int part)
      : FWidget(widget), FId(id), FPart(part) {}

  // Fails once the widget is gone or its client no longer describes the id. Callers then give an
  // empty answer and leave the node unread.
  bool Describe(TAccessibleNode& node) const {
    return FWidget && FWidget->Client().DescribeAccessible(FId, node);
  }

  bool isValid() const override {
    TAccessibleNode node;
    return Describe(node);
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FWidget ? FWidget->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int index) const override;
  int childCount() const override {
    TAccessibleNode node;
    if (!Describe(node))
      return 0;
    if (node.Role != TAccessibleRole::ComboBox)
      return FPart == WholeControl ? int(Children().size()) : 0;
    return FPart == WholeControl ? 1 : FPart == ItemList ? int(node.Items.size()) : 0;
  }
  // The controls listed under this one.
  std::vector<uint64_t> Children() const {
    return FWidget ? FWidget->Client().AccessibleChildren(FId) : std::vector<uint64_t>();
  }
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    TAccessibleNode node;
    if (!Describe(node))
      return {};
    if (FPart >= 0)
      return t == QAccessible::Name ? QString::fromStdString(node.Items.at(size_t(FPart)))
                                    : QString();
    switch (t) {
    case QAccessible::Name:
      return FPart == ItemList ? QString() : QString::fromStdString(node.Name);
    case QAccessible::Description:
      return FPart == ItemList ? QString() : QString::fromStdString(node.Description);
    case QAccessible::Value:
      if (node.Role == TAccessibleRole::ComboBox)
        return ChosenItem(node);
      if (!node.ValueText.empty())
        return QString::fromStdString(node.ValueText);
      return node.HasValue ? QString::number(node.Value) : QString();
    default:
      return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    TAccessibleNode node;
    if (!FWidget || !Describe(node))
      return {};
    QRect r(node.Bounds.Left, node.Bounds.Top, node.Bounds.Width(), node.Bounds.Height());
    return QRect(FWidget->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override {
    TAccessibleNode node;
    if (!Describe(node))
      return QAccessible::NoRole;
    if (FPart == ItemList)
      return QAccessible::List;
    if (FPart >= 0)
      return QAccessible::ListItem;
    return QtRole(node.Role);
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    TAccessibleNode node;
    if (!Describe(node)) {
      s.invalid = true;
      return s;
    }
    s.disabled = !node.Enabled;
    s.invisible = !node.Visible;
    if (FPart >= 0) {
      s.selectable = true;
      s.selected = node.ItemIndex == FPart;
      s.focused = s.selected && node.Focused && FWidget->isActiveWindow();
      return s;
    }
    if (FPart == ItemList)
      return s;
    s.focusable = node.Focusable;
    s.focused = node.Focused && FWidget->isActiveWindow();
    s.checkable = node.Checkable;
    s.checked = node.Checked;
    s.pressed = node.Pressed;
    s.readOnly =
        node.Role == TAccessibleRole::LevelBar || node.Role == TAccessibleRole::ProgressBar;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    TAccessibleNode node;
    if (FPart != WholeControl || !Describe(node))
      return nullptr;
    if (type == QAccessible::ValueInterface && node.HasValue)
      return static_cast<QAccessibleValueInterface*>(this);
    if (type == QAccessible::ActionInterface)
      return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::TextInterface && node.Role == TAccessibleRole::ComboBox)
      return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
  }

  // The chosen item of a drop-down list, as a text that cannot be edited.
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    return Chosen().mid(startOffset, endOffset - startOffset);
  }
  // The item is one line and one word as a screen reader moves in it.
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType, int* startOffset,
                           int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return QString();
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType, int* startOffset,
                          int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return QString();
  }
  QString textAtOffset(int, QAccessible::TextBoundaryType, int* startOffset,
                       int* endOffset) const override {
    QString chosen = Chosen();
    *startOffset = 0;
    *endOffset = int(chosen.size());
    return chosen;
  }
  int characterCount() const override { return int(Chosen().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
  }

  QVariant currentValue() const override { return Value(&TAccessibleNode::Value); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return Value(&TAccessibleNode::Maximum); }
  QVariant minimumValue() const override { return Value(&TAccessibleNode::Minimum); }
  QVariant minimumStepSize() const override { return Value(&TAccessibleNode::Step); }

  QStringList actionNames() const override {
    TAccessibleNode node;
    QStringList names;
    if (!Describe(node))
      return names;
    names = ActionNames(node);
    if (node.Focusable)
      names << setFocusAction();
    return names;
  }
  void doAction(const QString& name) override {
    if (!FWidget)
      return;
    if (name == setFocusAction())
      FWidget->Client().AccessibleFocus(FId);
    else if (actionNames().contains(name))
      FWidget->Client().AccessibleAction(FId);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  uint64_t Id() const { return FId; }
  int Part() const { return FPart; }

private:
  QString Chosen() const {
    TAccessibleNode node;
    return Describe(node) ? ChosenItem(node) : QString();
  }
  QVariant Value(double TAccessibleNode::*field) const {
    TAccessibleNode node;
    return Describe(node) && node.HasValue ? QVariant(node.*field) : QVariant();
  }

  // Becomes null by itself when the widget is destroyed, so an interface that outlives its window
  // turns invalid instead of dangling.
  QPointer<TWindowWidget> FWidget;
  uint64_t FId;
  int FPart;
};

// The window's widget: an accessible window whose children are its
// client's controls. It makes the controls' interfaces as they are asked
// for and takes them away with itself.
class TWindowAccessible : public QAccessibleWidget {
public:
  explicit TWindowAccessible(TWindowWidget* widget)
      : QAccessibleWidget(widget, QAccessible::Window), FWidget(widget) {}
  // Deleting by id also takes the interface out of Qt's table, which owns it from its registration
  // on.
  ~TWindowAccessible() override {
    for (const auto& [key, id] : FParts)
      QAccessible::deleteAccessibleInterface(id);
  }

  // The interface of a control or a part of it, made once.
  QAccessibleInterface* Part(uint64_t control, int part) {
    // The table keeps Qt's id for the interface, not a pointer. The entry of a control that has
    // gone stays until the window's interface is destroyed; its isValid answers false meanwhile.
    auto key = std::make_pair(control, part);
    auto it = FParts.find(key);
    if (it != FParts.end())
      return QAccessible::accessibleInterface(it->second);
    auto* made = new TControlAccessible(FWidget, control, part);
    FParts[key] = QAccessible::registerAccessibleInterface(made);
    return made;
  }

  QAccessible::Role role() const override {
    switch (FWidget ? FWidget->Client().AccessibleWindowRole() : TAccessibleWindowRole::Frame) {
    case TAccessibleWindowRole::Dialog:
      return QAccessible::Dialog;
    case TAccessibleWindowRole::Alert:
      return QAccessible::AlertMessage;
    case TAccessibleWindowRole::Menu:
      return QAccessible::PopupMenu;
    default:
      return QAccessible::Window;
    }
  }
  // The keyboard focus is the control's that has it, not the window's.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (focusChild())
      s.focused = false;
    return s;
  }
  QAccessibleInterface* focusChild() const override {
    if (!FWidget || !FWidget->isActiveWindow())
      return nullptr;
    for (uint64_t id : Controls()) {
      TAccessibleNode node;
      if (FWidget->Client().DescribeAccessible(id, node) && node.Focused)
        return const_cast<TWindowAccessible*>(this)->Part(id, WholeControl);
    }
    return nullptr;
  }

  int childCount() const override { return int(Children().size()); }
  QAccessibleInterface* child(int index) const override {
    std::vector<uint64_t> controls = Children();
    if (index < 0 || size_t(index) >= controls.size())
      return nullptr;
    return const_cast<TWindowAccessible*>(this)->Part(controls[size_t(index)], WholeControl);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* c = dynamic_cast<const TControlAccessible*>(child);
    if (!c || c->Part() != WholeControl)
      return -1;
    std::vector<uint64_t> controls = Children();
    for (size_t i = 0; i < controls.size(); ++i)
      if (controls[i] == c->Id())
        return int(i);
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    std::vector<uint64_t> controls = Controls();
    QAccessibleInterface* found = nullptr;
    for (uint64_t id : controls) {
      QAccessibleInterface* c = const_cast<TWindowAccessible*>(this)->Part(id, WholeControl);
      if (c->rect().contains(x, y))
        found = c; // the innermost, listed last
    }
    return found;
  }

private:
  std::vector<uint64_t> Controls() const {
    return FWidget ? FWidget->Client().AccessibleControls() : std::vector<uint64_t>();
  }
  std::vector<uint64_t> Children() const {
    return FWidget ? FWidget->Client().AccessibleChildren(0) : std::vector<uint64_t>();
  }

  QPointer<TWindowWidget> FWidget;
  std::map<std::pair<uint64_t, int>, QAccessible::Id> FParts;
};

// The query makes the interface through the factory if the widget has none yet. The cast gives
// null when Qt holds another kind of interface for it.
TWindowAccessible* WindowOf(TWindowWidget* widget) {
  return widget ? dynamic_cast<TWindowAccessible*>(QAccessible::queryAccessibleInterface(widget))
                : nullptr;
}

QAccessibleInterface* TControlAccessible::parent() const {
  TWindowAccessible* window = WindowOf(FWidget);
  if (!window)
    return nullptr;
  if (FPart == WholeControl) {
    uint64_t above = FWidget->Client().AccessibleParent(FId);
    return above ? window->Part(above, WholeControl) : window;
  }
  return window->Part(FId, FPart == ItemList ? WholeControl : ItemList);
}

QAccessibleInterface* TControlAccessible::child(int index) const {
  TWindowAccessible* window = WindowOf(FWidget);
  TAccessibleNode node;
  if (!window || index < 0 || index >= childCount() || !Describe(node))
    return nullptr;
  if (node.Role != TAccessibleRole::ComboBox)
    return window->Part(Children().at(size_t(index)), WholeControl);
  return window->Part(FId, FPart == WholeControl ? ItemList : index);
}

int TControlAccessible::indexOfChild(const QAccessibleInterface* child) const {
  auto* c = dynamic_cast<const TControlAccessible*>(child);
  if (!c)
    return -1;
  if (c->Id() != FId) {
    std::vector<uint64_t> children =
        FPart == WholeControl && c->Part() == WholeControl ? Children() : std::vector<uint64_t>();
    auto at = std::find(children.begin(), children.end(), c->Id());
    return at == children.end() ? -1 : int(at - children.begin());
  }
  if (FPart == WholeControl && c->Part() == ItemList)
    return 0;
  return FPart == ItemList && c->Part() >= 0 ? c->Part() : -1;
}

// A window that is one control: the widget as Qt knows it, with the role,
// name and action the window describes.
class TControlWindowAccessible : public QAccessibleWidget {
public:
  explicit TControlWindowAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

  QAccessible::Role role() const override { return QtRole(Node().Role); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name)
      return QString::fromStdString(Node().Name);
    if (t == QAccessible::Description)
      return QString::fromStdString(Node().Description);
    return QAccessibleWidget::text(t);
  }
  // The window's own action first: a screen reader's default.
  QStringList actionNames() const override {
    return ActionNames(Node()) + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (!ActionNames(Node()).contains(name))
      QAccessibleWidget::doAction(name);
    else if (auto* control = dynamic_cast<TAccessibleControlWindow*>(widget()))
      control->AccessibleAction();
  }

private:
  TAccessibleNode Node() const {
    TAccessibleNode node;
    if (auto* control = dynamic_cast<const TAccessibleControlWindow*>(widget()))
      control->DescribeAccessible(node);
    return node;
  }
};

// The widget classes have no meta-object of their own: asked under any
// name, the factory knows them by their types.
QAccessibleInterface* WindowFactory(const QString&, QObject* object) {
  if (auto* widget = dynamic_cast<TWindowWidget*>(object))
    return new TWindowAccessible(widget);
  if (auto* widget = dynamic_cast<QWidget*>(object);
      widget && dynamic_cast<TAccessibleControlWindow*>(widget))
    return new TControlWindowAccessible(widget);
  return nullptr;
}

void AnnounceFocus(QAccessibleInterface* object) {
  QAccessibleEvent event(object, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

// Qt's accessibility comes on once its bridge has heard from the
// accessibility bus, which it asks without waiting: the program's first
// window can be up and active by then (a box at start-up), and Qt told
// nothing of its activation or focus. A screen reader is told now, in a
// form Orca reads. Qt carries a window's activation to AT-SPI for a frame
// alone: a frame is activated and its control focused. Any other window is
// focused itself, as its activation also does, and Orca, taking it as its
// point of focus, reads it as on its activation (an alert's caption and
// text, a dialog's caption and labels); of focus events in one go Orca
// takes only the last, so the control's, which would take the window's
// place, waits for the focus to move.
void AnnounceActivation(QWidget* widget) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(widget);
  if (!window || !QAccessible::isActive())
    return;
  if (window->role() != QAccessible::Window) {
    AnnounceFocus(window);
    return;
  }
  QAccessible::State changed;
  changed.active = true;
  QAccessibleStateChangeEvent activated(window, changed);
  QAccessible::updateAccessibility(&activated);
  if (QAccessibleInterface* control = window->focusChild())
    AnnounceFocus(control);
}

// Qt tells of its accessibility coming on before its bridge to AT-SPI can
// send: the window active then is announced from the loop, if it still is
// (one activated meanwhile was told of as it came).
class TActivationObserver : public QAccessible::ActivationObserver {
public:
  void accessibilityActiveChanged(bool active) override {
    QPointer<QWidget> window = QApplication::activeWindow();
    if (!active || !window)
      return;
    QMetaObject::invokeMethod(
        qApp,
        [window] {
          if (window && window == QApplication::activeWindow())
            AnnounceActivation(window);
        },
        Qt::QueuedConnection);
  }
};

} // namespace

void InstallWindowAccessibility() {
  static TActivationObserver observer;
  static const bool installed = [] {
    QAccessible::installFactory(WindowFactory);
    QAccessible::installActivationObserver(&observer);
    return true;
  }();
  (void)installed;
}

void NotifyAccessible(TWindowWidget* widget, uint64_t id, TAccessibleChange change) {
  if (!QAccessible::isActive())
    return;
  TWindowAccessible* window = WindowOf(widget);
  if (!window)
    return;
  QAccessibleInterface* control = window->Part(id, WholeControl);
  if (!control->isValid())
    return;
  switch (change) {
  case TAccessibleChange::Focus: {
    QAccessibleEvent event(control, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
    break;
  }
  case TAccessibleChange::Value: {
    QVariant value = control->text(QAccessible::Value);
    if (auto* v = control->valueInterface())
      value = v->currentValue();
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
    TAccessibleNode node;
    if (widget->Client().DescribeAccessible(id, node) && node.Role == TAccessibleRole::ComboBox &&
        node.Focused && node.ItemIndex >= 0 && widget->isActiveWindow()) {
      QAccessibleEvent chosen(window->Part(id, node.ItemIndex), QAccessible::Focus);
      QAccessible::updateAccessibility(&chosen);
    }
    break;
  }
  case TAccessibleChange::State: {
    QAccessible::State changed;
    changed.checked = true;
    changed.pressed = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
    break;
  }
  case TAccessibleChange::Name: {
    QAccessibleEvent event(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    break;
  }
  }
}
