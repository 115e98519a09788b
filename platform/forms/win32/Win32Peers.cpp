// Win32Peers: windows for the controls, the host window procedure that paints
// the drawn controls and routes child notifications, and the subclassed
// standard controls (edit, button, combo box) that report what the user does.
#include "platform/forms/win32/Win32Peers.h"

#include <windowsx.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/forms/Forms.h"
#include "platform/forms/ShellCtrls.h"

namespace velmorak::win32 {

// Module handle used to register the host class and to create every window here, so it must be set
// before RegisterWindowClasses and before any peer is created.
HINSTANCE Instance = nullptr;

namespace {

constexpr const wchar_t* kHostClass = L"VelmorakWindow";
// Window property that holds the owning TPeer pointer; PeerOf reads it, and ~TPeer removes it.
constexpr const wchar_t* kPeerProp = L"VelmorakPeer";
// Window property that holds a global atom made from the control's Name; ~TPeer removes it and
// deletes the atom.
constexpr const wchar_t* kNameProp = L"VelmorakControl";

// Runs a handler through Application->Dispatch when an application object exists, and calls it at
// once otherwise, so window procedures and peers never run form code directly.
void Dispatch(const std::function<void()>& handler) {
  if (Application)
    Application->Dispatch(handler);
  else
    handler();
}

// Tooltip windows, one per top-level window, made on first use.
std::map<HWND, HWND>& Tooltips() {
  // Function-local static, so the map is built on first use; entries are keyed by the top-level
  // window handle.
  static std::map<HWND, HWND> tips;
  return tips;
}

HWND TooltipFor(HWND topLevel) {
  // Takes a reference into the map, so the assignment below stores the new tooltip; a stored
  // tooltip that is no longer a window is replaced rather than reused.
  HWND& tip = Tooltips()[topLevel];
  if (tip && IsWindow(tip)) return tip;
  DWORD style = WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP;
  if (Application && Application->HintsAsBalloons) style |= TTS_BALLOON;
  tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, topLevel, nullptr, Instance, nullptr);
  if (tip) {
    // A maximum width lets long hints wrap onto several lines of at most 320 pixels instead of one
    // long line.
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 320);
    if (Application)
      SendMessageW(tip, WM_SETFONT, reinterpret_cast<WPARAM>(GdiHFont(Application->HintFont)), 0);
  }
  return tip;
}

// Paints the drawn children of Parent (offset by X, Y in the host), recursing
// into group boxes; edits get their frame painted here, around their window.
void PaintChildren(Gdiplus::Graphics& g, TWinControl& parent, int x, int y) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    TControl* c = parent.Controls(i);
    if (!c->Visible()) continue;
    // Child positions are relative to their parent, so they are added to the running offset; a
    // label at (5,5) inside a box at (10,40) paints at (15,45).
    const int cx = x + c->Left(), cy = y + c->Top();
    if (auto* box = dynamic_cast<TGroupBox*>(c)) {
      if (!box->Transparent()) {
        Gdiplus::SolidBrush fill(ToGdiColor(box->Color()));
        g.FillRectangle(&fill, cx, cy, box->Width(), box->Height());
      }
      // The box is painted before its children, so they appear on top of it.
      PaintGroupBox(g, *box, cx, cy);
      PaintChildren(g, *box, cx, cy);
    } else if (auto* edit = dynamic_cast<TEdit*>(c)) {
      auto* peer = static_cast<TPeer*>(edit->Peer());
      // The frame is drawn hot while the mouse is over the edit window or the edit has focus; Hot
      // is kept by ChildSubclass.
      PaintEditFrame(g, *edit, cx, cy, peer && (peer->Hot || edit->Focused()));
    } else if (auto* label = dynamic_cast<TLabel*>(c)) {
      PaintLabel(g, *label, cx, cy);
    } else if (auto* image = dynamic_cast<TImage*>(c)) {
      PaintImage(g, *image, cx, cy);
    } else if (auto* sep = dynamic_cast<TSeparator*>(c)) {
      PaintSeparator(g, *sep, cx, cy);
    } else if (auto* bar = dynamic_cast<TProgressBar*>(c)) {
      PaintProgressBar(g, *bar, cx, cy);
    } else if (auto* chooser = dynamic_cast<TShellFolderChooser*>(c)) {
      Gdiplus::Pen pen(Gdiplus::Color(255, 0x84, 0xC0, 0xFF));
      // The outline is drawn one pixel outside the combo box window on every side;
      // InvalidateOnHost grows its rectangle by 2 so this border is also repainted.
      g.DrawRectangle(&pen, cx - 1, cy - 1, chooser->Width() + 1, chooser->Height() + 1);
    }
  }
}

// The drawn control under a point of the host, deepest first.
TControl* HitTest(TWinControl& parent, int x, int y, int px, int py) {
  // Walks from the last child to the first, so a control added later, which paints over earlier
  // ones, wins the hit.
  for (int i = parent.ControlCount() - 1; i >= 0; --i) {
    TControl* c = parent.Controls(i);
    // Windowed controls get their own mouse messages, so they are skipped unless they are graphic
    // containers.
    if (!c->Visible() || (c->IsWindowed() && !dynamic_cast<TGraphicContainer*>(c))) continue;
    const int cx = x + c->Left(), cy = y + c->Top();
    // The right and bottom edges are exclusive: a 20-wide control at x 10 covers x 10 to 29.
    if (px < cx || py < cy || px >= cx + c->Width() || py >= cy + c->Height()) continue;
    if (auto* box = dynamic_cast<TGroupBox*>(c))
      if (TControl* inner = HitTest(*box, cx, cy, px, py)) return inner;
    return c;
  }
  return nullptr;
}

void FocusActiveControl(TControl& top) {
  // The showing page's active control gets the focus back on activation.
  auto* w = dynamic_cast<TWinControl*>(&top);
  if (!w) return;
  // Depth-first search: the first showing form found with an active control that has a peer takes
  // the focus, and the search stops there.
  for (int i = 0; i < w->ControlCount(); ++i) {
    TControl* c = w->Controls(i);
    if (auto* f = dynamic_cast<TForm*>(c);
        f && f->Showing() && f->ActiveControl() && f->ActiveControl()->Peer()) {
      f->ActiveControl()->SetFocus();
      return;
    }
    if (c->IsWindowed()) FocusActiveControl(*c);
  }
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* peer = PeerOf(hwnd);
  // Messages sent during CreateWindowExW arrive before SetPropW attaches the peer, so they go to
  // default handling.
  if (!peer) return DefWindowProcW(hwnd, msg, wp, lp);
  auto* control = dynamic_cast<TWinControl*>(&peer->Control);
  switch (msg) {
    case WM_ERASEBKGND:
      // The background is left unerased because WM_PAINT covers the whole client area from a
      // buffer; erasing first would show a flash.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      if (rc.right > 0 && rc.bottom > 0) {
        // The whole client area is drawn into an off-screen bitmap and then copied to the screen
        // in one step; an empty client area skips painting but still ends the paint cycle.
        Gdiplus::Bitmap buffer(rc.right, rc.bottom, PixelFormat32bppPARGB);
        {
          Gdiplus::Graphics g(&buffer);
          PrepareGraphics(g);
          Gdiplus::SolidBrush back(ToGdiColor(control->Color()));
          g.FillRectangle(&back, 0, 0, rc.right, rc.bottom);
          PaintChildren(g, *control, 0, 0);
        }
        Gdiplus::Graphics screen(dc);
        screen.DrawImage(&buffer, 0, 0, rc.right, rc.bottom);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_COMMAND:
      // lParam carries the child window for control notifications; it is zero for menu and
      // accelerator commands, which fall through to default handling.
      if (lp) {
        if (TPeer* child = PeerOf(reinterpret_cast<HWND>(lp))) {
          const WORD code = HIWORD(wp);
          // The peer and the notification code are captured by value, so the handler can run after
          // this message has returned.
          Dispatch([child, code] { child->Command(code); });
          return 0;
        }
      }
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      // Owner-drawn buttons are painted by their peer; TRUE tells Windows the item was drawn.
      if (TPeer* child = PeerOf(item->hwndItem))
        if (child->DrawItem(*item)) return TRUE;
      break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
      if (TPeer* child = PeerOf(reinterpret_cast<HWND>(lp)))
        if (HBRUSH b = child->CtlColor(reinterpret_cast<HDC>(wp))) return reinterpret_cast<LRESULT>(b);
      break;
    case WM_SETCURSOR:
      // Only the host's own client area is checked; cursors over child windows and over the frame
      // keep their default handling.
      if (reinterpret_cast<HWND>(wp) == hwnd && LOWORD(lp) == HTCLIENT) {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        // A label with IsLink under the cursor shows the hand cursor; anything else keeps the
        // class arrow.
        if (auto* label = dynamic_cast<TLabel*>(HitTest(*control, 0, 0, pt.x, pt.y));
            label && label->IsLink) {
          SetCursor(LoadCursor(nullptr, IDC_HAND));
          return TRUE;
        }
      }
      break;
    case WM_LBUTTONUP:
      // A click on a drawn control is reported on button release.
      if (TControl* hit = HitTest(*control, 0, 0, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)))
        Dispatch([hit] { hit->Click(); });
      return 0;
    case WM_ACTIVATE:
      // Any activation, whether by click or otherwise, restores the focus to the showing page's
      // active control.
      if (LOWORD(wp) != WA_INACTIVE) FocusActiveControl(*control);
      break;
    case WM_CLOSE:
      // The close box goes through the form's own Close, with its question.
      if (auto* form = dynamic_cast<TForm*>(control)) {
        Dispatch([form] { form->Close(); });
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The ref data is the TPeer passed to SetWindowSubclass, so each subclassed child reaches its peer
// without a property lookup.
LRESULT CALLBACK ChildSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
  auto* peer = reinterpret_cast<TPeer*>(ref);
  switch (msg) {
    case WM_MOUSEMOVE:
      // Tracking is started only on the first move after entering; without TrackMouseEvent no
      // WM_MOUSELEAVE would arrive to clear Hot.
      if (!peer->Hot) {
        peer->Hot = true;
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&tme);
        // A Style change repaints the control and the host area around it, where the edit frame is
        // drawn.
        peer->Changed(TChange::Style);
      }
      break;
    case WM_MOUSELEAVE:
      peer->Hot = false;
      peer->Changed(TChange::Style);
      break;
    case WM_SETFOCUS:
      if (auto* w = dynamic_cast<TWinControl*>(&peer->Control)) w->FocusedByUser();
      peer->Changed(TChange::Style);
      break;
    case WM_KILLFOCUS:
      // A numeric edit commits its text when it loses focus; the text is read now, while the
      // window still holds it, and handed to the dispatched handler as a copy.
      if (auto* num = dynamic_cast<TNumEdit*>(&peer->Control)) {
        const int n = GetWindowTextLengthW(hwnd);
        // The buffer has room for the terminating null that GetWindowTextW writes; the resize then
        // drops it.
        std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
        GetWindowTextW(hwnd, text.data(), n + 1);
        text.resize(static_cast<std::size_t>(n));
        Dispatch([num, t = Narrow(text)] { num->CommitUserText(t); });
      }
      peer->Changed(TChange::Style);
      break;
    case WM_CHAR:
      if (wp == VK_RETURN) {
        if (auto* edit = dynamic_cast<TEdit*>(&peer->Control)) {
          // Returning without calling DefSubclassProc keeps the Return character from reaching the
          // edit window.
          Dispatch([edit] { edit->KeyPressEnter(); });
          return 0;
        }
      }
      break;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message a window receives, so the subclass is removed here before
      // the window is gone.
      RemoveWindowSubclass(hwnd, ChildSubclass, 0);
      break;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

// --- the peers of each kind ---------------------------------------------

class THostPeer : public TPeer {
 public:
  using TPeer::TPeer;
  void Create() override {
    auto* form = dynamic_cast<TForm*>(&Control);
    // Only a form with no parent gets a top-level window; panels and embedded forms become child
    // host windows.
    if (form && !form->Parent()) {
      const bool dialog = form->BorderStyle() == TFormBorderStyle::bsDialog;
      const DWORD style =
          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | (dialog ? 0 : WS_MINIMIZEBOX);
      const DWORD ex = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW | (dialog ? WS_EX_DLGMODALFRAME : 0);
      RECT r{0, 0, form->ClientWidth(), form->ClientHeight()};
      // Turns the wanted client size into the outer window size, adding the caption and borders
      // for this style, so the form's ClientWidth and ClientHeight are what the user sees.
      AdjustWindowRectEx(&r, style, FALSE, ex);
      const std::wstring caption = Widen(form->Caption());
      Handle = CreateWindowExW(ex, kHostClass, caption.c_str(), style, form->Left(), form->Top(),
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, Instance, nullptr);
      // The peer is attached after creation, so HostProc handles no message as this peer until
      // this line has run.
      SetPropW(Handle, kPeerProp, this);
      if (form->Visible()) ShowWindow(Handle, SW_SHOW);
    } else {
      CreateChild(kHostClass, WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT);
    }
  }
  void Changed(TChange What) override {
    auto* form = dynamic_cast<TForm*>(&Control);
    if (form && !form->Parent() && Handle) {
      if (What == TChange::Bounds) {
        // Only the position is applied; SWP_NOSIZE keeps the window size that was worked out from
        // the client size at creation.
        SetWindowPos(Handle, nullptr, form->Left(), form->Top(), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
      }
      if (What == TChange::Text) {
        SetWindowTextW(Handle, Widen(form->Caption()).c_str());
        return;
      }
      if (What == TChange::Visible) {
        ShowWindow(Handle, form->Visible() ? SW_SHOW : SW_HIDE);
        if (form->Visible()) {
          // Bringing the form to the front and painting at once shows it fully even if no messages
          // are pumped afterwards.
          SetForegroundWindow(Handle);
          UpdateWindow(Handle);
        }
        return;
      }
    }
    // An embedded form, used as a page, is shown or hidden like any child window before its focus
    // is set.
    if (form && form->Parent() && Handle && What == TChange::Visible) {
      TPeer::Changed(What);
      // A page made visible gives the focus to the control its OnShow chose.
      if (form->Visible() && form->ActiveControl() && form->ActiveControl()->Peer())
        form->ActiveControl()->Peer()->SetFocus();
      return;
    }
    TPeer::Changed(What);
  }
};

class TEditPeer : public TPeer {
 public:
  using TPeer::TPeer;
  void Create() override {
    auto& edit = static_cast<TEdit&>(Control);
    CreateChild(L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, 0);
    // Subclassing gives the edit hover, focus, Return and lost-focus handling through
    // ChildSubclass.
    SetWindowSubclass(Handle, ChildSubclass, 0, reinterpret_cast<DWORD_PTR>(this));
    // A MaxLength of zero or less becomes 0, which EM_LIMITTEXT takes as the largest limit the
    // control allows.
    SendMessageW(Handle, EM_LIMITTEXT, edit.MaxLength() > 0 ? edit.MaxLength() : 0, 0);
    SetWindowTextW(Handle, Widen(edit.Text()).c_str());
    UpdateTooltip();
  }
  void Command(WORD Code) override {
    // FSetting is true only while Changed writes the model's text into the window; the EN_CHANGE
    // that causes is ignored, so the model is not told about its own change.
    if (Code != EN_CHANGE || FSetting) return;
    auto& edit = static_cast<TEdit&>(Control);
    const std::string text = WindowText();
    // The model is updated only when the window text differs from it, so an unchanged text does
    // not fire a user edit.
    if (text != edit.Text()) edit.ReplaceTextByUser(text);
  }
  HBRUSH CtlColor(HDC Dc) override {
    SetBkColor(Dc, ToColorRef(Control.Color()));
    SetTextColor(Dc, ToColorRef(Control.Font().Color));
    // The returned brush paints the edit's background in the control's colour, matching the frame
    // drawn around it on the host.
    return CachedBrush(Control.Color());
  }
  void Changed(TChange What) override {
    if (What == TChange::Text && Handle) {
      const std::string& text = static_cast<TEdit&>(Control).Text();
      // The window text is replaced only when it differs, which keeps the caret and selection when
      // the text is already the same.
      if (text != WindowText()) {
        FSetting = true;
        SetWindowTextW(Handle, Widen(text).c_str());
        FSetting = false;
      }
      return;
    }
    if (What == TChange::Style && Handle)
      SendMessageW(Handle, EM_LIMITTEXT, static_cast<TEdit&>(Control).MaxLength(), 0);
    TPeer::Changed(What);
  }

 protected:
  // Reads the whole window text as UTF-16 and converts it to a narrow string with Narrow.
  std::string WindowText() {
    const int n = GetWindowTextLengthW(Handle);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(Handle, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return Narrow(text);
  }
  // Set only around the SetWindowTextW call in Changed; Command reads it to ignore the change
  // notification that call causes.
  bool FSetting = false;
};

class TMemoPeer : public TPeer {
 public:
  using TPeer::TPeer;
  void Create() override {
    auto& memo = static_cast<TMemo&>(Control);
    CreateChild(L"EDIT",
                WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | (memo.ReadOnly ? ES_READONLY : 0) |
                    (memo.VerticalScrollBar ? WS_VSCROLL : 0),
                0);
    // Eight-pixel margins on both sides; FitFont subtracts these 16 pixels when it measures the
    // room for text.
    SendMessageW(Handle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(8, 8));
    SetWindowTextW(Handle, Widen(memo.Text()).c_str());
    // The font is fitted after the text is set and the window sized, because FitFont measures the
    // client area.
    if (memo.ReadOnly) FitFont(memo);
  }
  // A read-only memo shows a fixed text whose lines were broken by hand for
  // the designed font. Where the system's face is wider (Wine's Tahoma is),
  // a line would wrap and leave a word alone on a row before the designed
  // break: the font then steps down a pixel at a time, to no less than
  // three quarters of its size, until the widest line fits.
  void FitFont(TMemo& memo) {
    RECT client;
    GetClientRect(Handle, &client);
    // The room is the client width minus the 8+8 pixel margins and 4 more pixels; a 300-pixel
    // client leaves 280 pixels for the widest line.
    const int room = client.right - client.left - 16 - 4;
    HDC dc = GetDC(Handle);
    TFont font = memo.Font();
    // With a designed height of 16 the loop measures 16, 15, 14 and 13, stopping at the first that
    // fits; if none fits it ends at 12, three quarters of 16, without measuring it.
    for (; font.Height > memo.Font().Height * 3 / 4; --font.Height) {
      HGDIOBJ old = SelectObject(dc, GdiHFont(font));
      int widest = 0;
      for (const std::string& line : memo.Lines()) {
        const std::wstring text = Widen(line);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
      }
      // The previous font is selected back into the DC before the next height is tried and before
      // the DC is released.
      SelectObject(dc, old);
      if (widest <= room) break;
    }
    ReleaseDC(Handle, dc);
    // A new font is sent only when the height changed, and TRUE redraws the memo with it.
    if (font.Height != memo.Font().Height)
      SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(GdiHFont(font)), TRUE);
  }
  HBRUSH CtlColor(HDC Dc) override {
    SetBkColor(Dc, RGB(255, 255, 255));
    SetTextColor(Dc, RGB(0x20, 0x20, 0x20));
    return CachedBrush(clWhite);
  }
  void Changed(TChange What) override {
    if (What == TChange::Lines && Handle) {
      SetWindowTextW(Handle, Widen(static_cast<TMemo&>(Control).Text()).c_str());
      return;
    }
    TPeer::Changed(What);
  }
};

class TButtonPeer : public TPeer {
 public:
  using TPeer::TPeer;
  void Create() override {
    // BS_OWNERDRAW makes the button send WM_DRAWITEM to the host, which routes it to DrawItem
    // below.
    CreateChild(L"BUTTON", WS_TABSTOP | BS_OWNERDRAW, 0);
    SetWindowSubclass(Handle, ChildSubclass, 0, reinterpret_cast<DWORD_PTR>(this));
    UpdateTooltip();
  }
  void Command(WORD Code) override {
    if (Code == BN_CLICKED) Control.Click();
  }
  bool DrawItem(const DRAWITEMSTRUCT& Item) override {
    // The skin is drawn pressed while the button is selected, hot while Hot is set by
    // ChildSubclass, and with focus while it holds the focus.
    PaintSkinButton(Item.hDC, static_cast<TSkinButton&>(Control), Item.rcItem, Item.itemState & ODS_SELECTED,
                    Hot, Item.itemState & ODS_FOCUS);
    return true;
  }
  void Changed(TChange What) override {
    // Picture, style and font changes only repaint the button, because DrawItem draws everything
    // from the control.
    if (Handle && (What == TChange::Picture || What == TChange::Style || What == TChange::Font)) {
      InvalidateRect(Handle, nullptr, FALSE);
      return;
    }
    TPeer::Changed(What);
  }
};

class TChooserPeer : public TPeer {
 public:
  using TPeer::TPeer;
  void Create() override {
    // For a drop-down list the window height includes the opened list, so 260 sets how far the
    // list drops instead of the control's height.
    CreateChild(L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 260);
    SetWindowSubclass(Handle, ChildSubclass, 0, reinterpret_cast<DWORD_PTR>(this));
    // An index of -1 sets the height of the selection field, 6 pixels less than the control,
    // instead of the height of the list items.
    SendMessageW(Handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Control.Height() - 6);
    Fill();
  }
  // The namespace from the desktop down: the desktop folder, then every drive;
  // the last entry opens the shell's folder browser for any other folder.
  void Fill() {
    // The combo items and FPaths are cleared together, so item i stays the folder FPaths[i] and
    // the browse entry follows the last path.
    SendMessageW(Handle, CB_RESETCONTENT, 0, 0);
    FPaths.clear();
    wchar_t desktop[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop) == S_OK) Add(desktop);
    wchar_t drives[512];
    const DWORD n = GetLogicalDriveStringsW(511, drives);
    // A return of 0 means failure, and 511 or more means the drive list did not fit, so neither
    // walks the buffer; each drive is null-terminated and an empty string ends the list.
    for (const wchar_t* d = drives; n && n < 511 && *d; d += wcslen(d) + 1) Add(d);
    // The browse entry is always added after every path, so Command can tell it apart by an index
    // of FPaths.size() or more.
    SendMessageW(Handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Parcourir..."));
    const std::wstring current = Widen(static_cast<TShellFolderChooser&>(Control).Text());
    Select(current);
  }
  void Add(const std::wstring& path) {
    FPaths.push_back(path);
    SendMessageW(Handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
  }
  void Select(const std::wstring& path) {
    int index = -1;
    for (std::size_t i = 0; i < FPaths.size(); ++i)
      if (_wcsicmp(FPaths[i].c_str(), path.c_str()) == 0) index = static_cast<int>(i);
    if (index < 0 && !path.empty()) {
      // A path not in the list is appended to FPaths and inserted at the same index, just before
      // the browse entry. With the desktop and two drives, the new path goes to index 3 and the
      // browse entry moves to 4.
      FPaths.insert(FPaths.end(), path);
      index = static_cast<int>(
          SendMessageW(Handle, CB_INSERTSTRING, FPaths.size() - 1, reinterpret_cast<LPARAM>(path.c_str())));
    }
    // An empty path not in the list leaves index at -1, which clears the selection.
    SendMessageW(Handle, CB_SETCURSEL, index, 0);
  }
  void Command(WORD Code) override {
    if (Code != CBN_SELCHANGE) return;
    auto& chooser = static_cast<TShellFolderChooser&>(Control);
    const int index = static_cast<int>(SendMessageW(Handle, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL returns a negative value when nothing is selected, which is ignored.
    if (index < 0) return;
    if (static_cast<std::size_t>(index) < FPaths.size()) {
      // A listed folder is passed straight to the chooser as a narrow string.
      chooser.ChooseFolder(Narrow(FPaths[static_cast<std::size_t>(index)]));
      return;
    }
    // "Parcourir...": the shell's own browser, rooted at the desktop.
    BROWSEINFOW bi{};
    bi.hwndOwner = TopLevelOf(Control);
    bi.lpszTitle = L"Choisissez le dossier d'installation :";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    std::wstring chosen;
    if (PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi)) {
      wchar_t path[MAX_PATH];
      if (SHGetPathFromIDListW(pidl, path)) chosen = path;
      CoTaskMemFree(pidl);
    }
    // A cancelled or non-file-system choice puts the selection back on the chooser's current
    // folder instead of leaving the browse entry selected.
    if (chosen.empty()) {
      Select(Widen(chooser.Text()));
      return;
    }
    chooser.ChooseFolder(Narrow(chosen));
    // Selecting the chooser's text after ChooseFolder shows whatever folder it actually took,
    // adding it to the list if needed.
    Select(Widen(chooser.Text()));
  }
  HBRUSH CtlColor(HDC Dc) override {
    SetBkColor(Dc, RGB(255, 255, 255));
    return CachedBrush(clWhite);
  }
  void Changed(TChange What) override {
    if (What == TChange::Text && Handle) {
      // A text set from code only moves the selection; it does not fire the chooser's own choose
      // handler.
      Select(Widen(static_cast<TShellFolderChooser&>(Control).Text()));
      return;
    }
    TPeer::Changed(What);
  }

 private:
  // Folder path of each combo item in order; the browse entry has no path, so it comes after the
  // last index.
  std::vector<std::wstring> FPaths;
};

// Drawn controls: a change repaints their part of the host.
class TDrawnPeer : public TPeer {
 public:
  using TPeer::TPeer;
  void Changed(TChange What) override {
    TPeer::Changed(What);
    // A progress bar shows each value as it is set: the work it reports runs
    // on this thread and pumps no messages until it is done.
    if (What == TChange::Value && dynamic_cast<TProgressBar*>(&Control)) {
      int x = 0, y = 0;
      // UpdateWindow paints the invalidated area of the host at once instead of waiting for a
      // WM_PAINT the message loop would deliver.
      if (HWND host = Control.Parent() ? HostOf(Control, x, y) : nullptr) UpdateWindow(host);
    }
  }
};

std::unique_ptr<TPeer> MakePeer(TControl& c) {
  // The first matching test decides the peer; a control matching none becomes a drawn peer with no
  // window of its own.
  if (dynamic_cast<TForm*>(&c) || dynamic_cast<TPanel*>(&c)) return std::make_unique<THostPeer>(c);
  if (dynamic_cast<TEdit*>(&c)) return std::make_unique<TEditPeer>(c);
  if (dynamic_cast<TMemo*>(&c)) return std::make_unique<TMemoPeer>(c);
  if (dynamic_cast<TSkinButton*>(&c)) return std::make_unique<TButtonPeer>(c);
  if (dynamic_cast<TShellFolderChooser*>(&c)) return std::make_unique<TChooserPeer>(c);
  return std::make_unique<TDrawnPeer>(c);
}

}  // namespace

TPeer* PeerOf(HWND Window) {
  // A null window gives null; otherwise the peer stored under kPeerProp, or null for windows these
  // peers did not create.
  return Window ? static_cast<TPeer*>(GetPropW(Window, kPeerProp)) : nullptr;
}

TPeer::~TPeer() {
  // A windowed peer removes its properties and its name atom before destroying its window; the
  // atom is stored in the property's handle value.
  if (Handle && IsWindow(Handle)) {
    RemovePropW(Handle, kPeerProp);
    if (ATOM atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(RemovePropW(Handle, kNameProp))))
      GlobalDeleteAtom(atom);
    DestroyWindow(Handle);
  } else {
    // A drawn peer has no window, so its area of the host is invalidated to paint the host without
    // it.
    InvalidateOnHost();
  }
}

void TPeer::SetFocus() {
  if (Handle) ::SetFocus(Handle);
}

void TPeer::InvalidateOnHost() {
  int x = 0, y = 0;
  HWND host = Control.Parent() ? HostOf(Control, x, y) : nullptr;
  if (!host) return;
  // The rectangle is grown by 2 pixels on each side to take in frames and outlines drawn just
  // outside the control; a 100x20 control at (10,10) invalidates (8,8) to (112,32).
  RECT r{x - 2, y - 2, x + Control.Width() + 2, y + Control.Height() + 2};
  InvalidateRect(host, &r, FALSE);
}

void TPeer::Changed(TChange What) {
  // Drawn peers have no window, so every change simply repaints their area of the host.
  if (!Handle) {
    InvalidateOnHost();
    return;
  }
  switch (What) {
    case TChange::Bounds: {
      int x = 0, y = 0;
      HostOf(Control, x, y);
      const bool framed = dynamic_cast<TEdit*>(&Control);
      // Edits sit inside a frame painted on the host: 4 pixels in from left and right, 3 from the
      // top and 2 from the bottom, the same inset CreateChild uses.
      if (framed)
        MoveWindow(Handle, x + 4, y + 3, Control.Width() - 8, Control.Height() - 5, TRUE);
      else
        MoveWindow(Handle, x, y, Control.Width(), Control.Height(), TRUE);
      InvalidateOnHost();
      break;
    }
    case TChange::Visible:
      // SW_SHOWNA shows the window without activating it, so showing a control does not take
      // activation away from the current window.
      ShowWindow(Handle, Control.Visible() ? SW_SHOWNA : SW_HIDE);
      InvalidateOnHost();
      break;
    case TChange::Enabled:
      EnableWindow(Handle, Control.Enabled());
      InvalidateRect(Handle, nullptr, FALSE);
      break;
    case TChange::Text:
      SetWindowTextW(Handle, Widen(Control.Caption()).c_str());
      InvalidateRect(Handle, nullptr, FALSE);
      break;
    case TChange::Font:
      // TRUE makes the control redraw with the new font at once.
      SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(GdiHFont(Control.Font())), TRUE);
      break;
    default:
      InvalidateRect(Handle, nullptr, FALSE);
      InvalidateOnHost();
      break;
  }
}

void TPeer::CreateChild(const wchar_t* ClassName, DWORD Style, DWORD ExStyle, int HeightOverride) {
  int x = 0, y = 0;
  // Children are placed in the nearest windowed ancestor, at the offset HostOf sums through any
  // drawn containers in between.
  HWND host = HostOf(Control, x, y);
  const bool framed = dynamic_cast<TEdit*>(&Control);
  // A height override replaces the control's height, as the combo box uses for its drop-down.
  int w = Control.Width(), h = HeightOverride ? HeightOverride : Control.Height();
  if (framed) x += 4, y += 3, w -= 8, h -= 5;
  const std::wstring text = Widen(Control.Caption());
  Handle = CreateWindowExW(ExStyle, ClassName, text.c_str(),
                           WS_CHILD | WS_CLIPSIBLINGS | Style | (Control.Visible() ? WS_VISIBLE : 0) |
                               (Control.Enabled() ? 0 : WS_DISABLED),
                           x, y, w, h, host, nullptr, Instance, nullptr);
  // Attaches this peer so PeerOf finds it when the host routes WM_COMMAND, WM_DRAWITEM and colour
  // messages.
  SetPropW(Handle, kPeerProp, this);
  if (!Control.Name().empty())
    SetPropW(Handle, kNameProp,
             reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(GlobalAddAtomW(Widen(Control.Name()).c_str()))));
  // FALSE sets the font without redrawing, since the window has just been created.
  SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(GdiHFont(Control.Font())), FALSE);
  // Single-line edits get 1-pixel margins; memos set their own 8-pixel margins in
  // TMemoPeer::Create.
  if (auto* edit = dynamic_cast<TEdit*>(&Control); edit && !dynamic_cast<TMemo*>(&Control))
    SendMessageW(Handle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
}

void TPeer::UpdateTooltip() {
  // Nothing is added when hints are off, the hint is empty or the control has no window.
  if (!Control.ShowHint() || Control.Hint().empty() || !Handle) return;
  HWND top = TopLevelOf(Control);
  HWND tip = top ? TooltipFor(top) : nullptr;
  if (!tip) return;
  FTipText = Widen(Control.Hint());
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // With TTF_IDISHWND the tool is the whole child window named in uId; TTF_SUBCLASS lets the
  // tooltip watch that window's mouse messages itself.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = GetParent(Handle);
  ti.uId = reinterpret_cast<UINT_PTR>(Handle);
  ti.lpszText = FTipText.data();
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

HWND HostOf(TControl& Control, int& X, int& Y) {
  X = Control.Left(), Y = Control.Top();
  // Walks up until the first windowed ancestor, adding each drawn ancestor's offset: an edit at
  // (10,5) in a group box at (20,30) on a panel comes out at (30,35) in the panel's client area.
  for (TWinControl* p = Control.Parent(); p; p = p->Parent()) {
    if (p->IsWindowed()) {
      auto* peer = static_cast<TPeer*>(p->Peer());
      // Stops at the first windowed ancestor even if its peer is missing, returning null rather
      // than searching higher.
      return peer ? peer->Handle : nullptr;
    }
    X += p->Left(), Y += p->Top();
  }
  return nullptr;
}

HWND TopLevelOf(TControl& Control) {
  TControl* top = &Control;
  while (top->Parent()) top = top->Parent();
  auto* peer = static_cast<TPeer*>(top->Peer());
  return peer ? peer->Handle : nullptr;
}

void RealizeTree(TControl& Control) {
  if (!Control.Peer()) {
    // The peer is handed to the control before Create runs, so the control owns it even during
    // creation.
    std::unique_ptr<TPeer> peer = MakePeer(Control);
    TPeer* raw = peer.get();
    Control.SetPeer(std::move(peer));
    raw->Create();
    // A peer still without a window after Create is a drawn control; Changed(Visible) makes it
    // invalidate its area of the host so it gets painted.
    if (!raw->Handle) raw->Changed(TChange::Visible);
  }
  if (auto* w = dynamic_cast<TWinControl*>(&Control))
    for (int i = 0; i < w->ControlCount(); ++i) RealizeTree(*w->Controls(i));
}

void RegisterWindowClasses() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HostProc;
  wc.hInstance = Instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // The icon is loaded from this module's resources by the name MAINICON.
  wc.hIcon = LoadIconW(Instance, L"MAINICON");
  wc.lpszClassName = kHostClass;
  // No background brush is set; HostProc skips erasing and paints the whole client area itself.
  RegisterClassExW(&wc);
}

}  // namespace velmorak::win32
