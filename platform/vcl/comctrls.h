// The common controls: page controls (pages of controls with a row of tabs
// to choose between them) and progress bars.
#pragma once

#include <vector>

#include "platform/vcl/controls.h"

class TPageControl;

// One page; its caption is the text of its tab.
class TTabSheet : public TWinControl {
public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;

  TPageControl* PageControl() const { return FPageControl; }
  // Makes the sheet a page of the control (the last one), or of none.
  void SetPageControl(TPageControl* value);
  // The page's place among its control's pages; -1 without a control.
  int PageIndex() const;
  // A screen reader's page tab: the active page's is checked, and has the
  // focus while its page control has it; its action chooses the page.
  void DescribeAccessible(TAccessibleNode& node) const override;
  void AccessiblePress() override;

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
};

// Ordinary tabs above a frame around the pages, or a row of buttons above
// the pages: raised ones, or flat ones parted by etched lines. The button
// of the active page is pushed in.
enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };

class TPageControl : public TWinControl {
public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;

  int PageCount() const { return int(FPages.size()); }
  // Raises EListError for an index that names no page.
  TTabSheet* Pages(int index) const;
  // The page shown; there may be none. Only the active page is visible.
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* value);
  TTabStyle Style() const { return FStyle; }
  void SetStyle(TTabStyle value);
  // Where the tab of a page lies.
  TRect TabRect(int index) const;
  // A click on a tab makes its page the active one, then runs OnChange;
  // so do Left and Right while the control has the focus (it is a tab
  // stop, and a click on a tab focuses it), and Ctrl+Tab or Ctrl+PageDown
  // (the next page, round) and Ctrl+Shift+Tab or Ctrl+PageUp (the page
  // before) while the focus is on the control or on one of its pages. A
  // focus on the page that goes moves to the first tab stop of the new
  // one, or to the control when that page has none.
  TNotifyEvent OnChange;

  void KeyDown(WORD& Key, TShiftState Shift) override;
  bool DialogKey(WORD Key, TShiftState Shift) override;
  // A screen reader hears the focus on the active page's tab: when the
  // control gets it, and when the page changes while it has it.
  void DoEnter() override;

protected:
  void SizeChanged() override;
  void EraseBackground(TCanvas& canvas) override;
  void Paint(TCanvas& canvas) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  // Makes the page the active one as the user's choice: OnChange.
  void ChoosePage(TTabSheet* page);
  int TabHeight() const;
  // Where the pages lie, below the tabs and inside the frame.
  TRect DisplayRect() const;
  void PlacePages();
  void PaintTabs(TCanvas& canvas);
  void PaintButtons(TCanvas& canvas);

  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  TTabStyle FStyle = tsTabs;
};

// A bar that fills from the left as Position goes from Min to Max, in
// blocks of the highlight colour inside a thin sunken edge.
class TProgressBar : public TWinControl {
public:
  explicit TProgressBar(TComponent* AOwner);

  int Min() const { return FMin; }
  void SetMin(int value) { SetRange(value, FMax); }
  int Max() const { return FMax; }
  void SetMax(int value) { SetRange(FMin, value); }
  // Kept between Min and Max.
  int Position() const { return FPosition; }
  void SetPosition(int value);
  int Step() const { return FStep; }
  void SetStep(int value) { FStep = value; }
  // Moves the position on by Step, or by delta.
  void StepIt() { SetPosition(FPosition + FStep); }
  void StepBy(int delta) { SetPosition(FPosition + delta); }

  void DescribeAccessible(TAccessibleNode& node) const override;

  // Where the blocks lie when the position is at Max.
  TRect BarRect() const;
  // The width of one block and of the gap after it.
  int BlockWidth() const;
  static constexpr int BlockGap = 2;

protected:
  void Paint(TCanvas& canvas) override;

private:
  void SetRange(int min, int max);

  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FStep = 10;
};
