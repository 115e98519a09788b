// wizdriver: uses the installer and the installed product as a person would
// and checks what that person sees. It starts the program, finds windows by
// their captions and the controls by the name each carries (the
// "VelmorakControl" property), clicks with the mouse, types with the
// keyboard, answers the message boxes, chooses folders in the folder
// chooser and the shell's folder browser, and saves a PNG of each step.
//
//   wizdriver install INSTALL.EXE OUTDIR NAME PATH [--tour] [--stops] [--earlier]
//       the wizard from its splash to the final page, installing into PATH
//       (a drive root is chosen in the chooser's list, any other folder
//       through the folder browser). --tour first walks back and forth
//       through the pages and checks the company page's inputs; --stops
//       first meets the stops before anything is written (a chosen folder
//       that was removed, Cancel at the confirmation, the package missing);
//       --earlier expects an earlier installation in PATH: Cancel at the
//       question changes nothing, then OK installs again. The values typed
//       are written to OUTDIR\typed.ini for the checks that follow.
//   wizdriver failure INSTALL.EXE OUTDIR NAME PATH
//       an installation that fails after the lock: the error box, the wizard
//       locked on the company page, the configuration database released.
//   wizdriver product LINK OUTDIR NAME [STOREDROOT]
//       the installed product started from its shortcut; its window shows
//       the values of OUTDIR\typed.ini, the installation folder STOREDROOT,
//       this year's exercise and the registry record. With no STOREDROOT,
//       what the window shows is only written to the log.
//   wizdriver silent INSTALL.EXE OUTDIR NAME CODE ARGUMENTS...
//       an unattended run: its progress window (for /SILENT) and its exit
//       code, expected to be CODE.
//
// Each check prints "ok" or "FAILED" with what it saw, into OUTDIR\NAME.log
// too; the last line is "N passed, M failed". Screenshots are OUTDIR\NAME-*.png.
// Exit status 0 when nothing failed.
#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <shlobj.h>
#include <wincodec.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/wizdriver/WideText.h"

namespace {

std::wstring gOut, gName;
FILE* gLog = nullptr;
int gPassed = 0, gFailed = 0, gShots = 0;
DWORD gPid = 0;
HANDLE gProcess = nullptr;

void Log(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char line[2048];
  vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  fputs(line, stdout);
  fflush(stdout);
  if (gLog) fputs(line, gLog), fflush(gLog);
}

std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

bool Check(bool ok, const std::string& what) {
  (ok ? gPassed : gFailed)++;
  Log("%s %s\n", ok ? "ok    " : "FAILED", what.c_str());
  return ok;
}

// "expected" against "seen", both shown when they differ.
bool CheckText(const std::wstring& seen, const std::wstring& expected, const std::string& what) {
  if (seen == expected) return Check(true, what);
  return Check(false, what + ": saw \"" + Narrow(seen) + "\", expected \"" + Narrow(expected) + "\"");
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < end) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

// A window's text through its own window procedure (a control's text).
std::wstring TextOf(HWND w) {
  wchar_t buffer[1024] = L"";
  if (w)
    SendMessageTimeoutW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
  return buffer;
}

std::wstring ClassOf(HWND w) {
  wchar_t name[128] = L"";
  GetClassNameW(w, name, 128);
  return name;
}

// Enumeration callbacks are stdcall on 32-bit Windows, which lambdas are not.
BOOL CALLBACK CollectTop(HWND w, LPARAM lp) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == gPid) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
  return TRUE;
}

BOOL CALLBACK CollectChildren(HWND w, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
  return TRUE;
}

std::vector<HWND> Children(HWND root) {
  std::vector<HWND> found;
  EnumChildWindows(root, CollectChildren, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::wstring ControlName(HWND w) {
  const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(w, L"VelmorakControl")));
  wchar_t text[128] = L"";
  if (atom) GlobalGetAtomNameW(atom, text, 128);
  return text;
}

// Top-level windows of the watched process.
std::vector<HWND> TopWindows() {
  std::vector<HWND> found;
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND FindTop(const std::function<bool(HWND)>& match) {
  for (HWND w : TopWindows())
    if (match(w)) return w;
  return nullptr;
}

// A control by the name it carries, among the visible descendants of root.
HWND Control(HWND root, const wchar_t* name) {
  for (HWND w : Children(root))
    if (IsWindowVisible(w) && ControlName(w) == name) return w;
  return nullptr;
}

void Click(HWND w, int dx = -1, int dy = -1) {
  RECT r;
  GetWindowRect(w, &r);
  const int x = dx >= 0 ? r.left + dx : (r.left + r.right) / 2,
            y = dy >= 0 ? r.top + dy : (r.top + r.bottom) / 2;
  SetCursorPos(x, y);
  Sleep(60);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
  Sleep(250);
  SetCursorPos(5, 5);  // away, so no hint balloon covers the next target
}

// Characters as the keyboard delivers them to the edit under the focus.
int TextLength(HWND w) {
  DWORD_PTR n = 0;
  SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &n);
  return static_cast<int>(n);
}

void Type(HWND edit, const std::wstring& text) {
  const int before = TextLength(edit);
  for (wchar_t c : text) {
    PostMessageW(edit, WM_CHAR, c, 1);
    Sleep(20);
  }
  // On a busy machine the program may still be working through the keys:
  // wait until they are in (an edit at its maximum length takes no more, so
  // the wait is bounded).
  WaitFor([&] { return TextLength(edit) >= before + static_cast<int>(text.size()); }, 2000);
  Sleep(250);
}

// Presses a button: the same notification as a mouse click on it, which a
// disabled button ignores.
void Press(HWND button) {
  PostMessageW(button, BM_CLICK, 0, 0);
  Sleep(400);
}

// Clicks into an edit and types, as a user filling a field.
void Fill(HWND edit, const std::wstring& text) {
  Click(edit, 6);
  Type(edit, text);
}

// Selects everything in an edit and types over it.
void Replace(HWND edit, const std::wstring& text) {
  Click(edit, 6);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  PostMessageW(edit, WM_KEYDOWN, VK_DELETE, 1);
  PostMessageW(edit, WM_KEYUP, VK_DELETE, 1);
  Sleep(200);
  Type(edit, text);
}

// The colour on screen at a point of a window (relative to its frame).
COLORREF PixelAt(HWND w, int dx, int dy) {
  RECT r;
  GetWindowRect(w, &r);
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, r.left + dx, r.top + dy);
  ReleaseDC(nullptr, dc);
  return c;
}

// A copy of a rectangle of the screen, as 32-bit BGRA rows.
struct TFrame {
  int Width = 0, Height = 0;
  std::vector<BYTE> Bits;
};

TFrame Grab(const RECT& r) {
  TFrame f;
  f.Width = r.right - r.left;
  f.Height = r.bottom - r.top;
  if (f.Width <= 0 || f.Height <= 0) return f;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = f.Width;
  bi.bmiHeader.biHeight = -f.Height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, f.Width, f.Height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
  SelectObject(mem, old);
  auto* px = static_cast<BYTE*>(bits);
  f.Bits.assign(px, px + static_cast<std::size_t>(f.Width) * f.Height * 4);
  // Opaque pixels: the screen has no alpha worth keeping.
  for (std::size_t i = 3; i < f.Bits.size(); i += 4) f.Bits[i] = 255;
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return f;
}

bool SavePng(const TFrame& f, const std::wstring& path) {
  if (f.Bits.empty()) return false;
  bool ok = false;
  IWICImagingFactory* factory = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)))) {
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    if (SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(f.Width, f.Height))) {
      WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
      std::vector<BYTE> bits = f.Bits;
      ok =
          SUCCEEDED(frame->SetPixelFormat(&format)) &&
          SUCCEEDED(frame->WritePixels(f.Height, f.Width * 4, static_cast<UINT>(bits.size()), bits.data())) &&
          SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    factory->Release();
  }
  return ok;
}

// Screenshots are numbered in the order they are taken: NAME-NN-what.png.
std::wstring ShotName(const wchar_t* what) {
  wchar_t number[8];
  swprintf(number, 8, L"%02d", ++gShots);
  return gName + L"-" + number + L"-" + what + L".png";
}

void SaveFrame(const TFrame& f, const wchar_t* what) {
  const std::wstring file = ShotName(what);
  Check(SavePng(f, gOut + L"\\" + file), "saved " + Narrow(file));
}

void Shot(HWND w, const wchar_t* what) {
  Sleep(300);  // let the last paint land
  RECT r;
  GetWindowRect(w, &r);
  SaveFrame(Grab(r), what);
}

bool IsPink(COLORREF c) {
  return GetRValue(c) == 0xFF && GetGValue(c) == 0xF0 && GetBValue(c) == 0xF0;
}
bool IsGreen(COLORREF c) {
  return GetRValue(c) == 0xE6 && GetGValue(c) == 0xFF && GetBValue(c) == 0xE6;
}

std::string Hex(COLORREF c) {
  char s[16];
  snprintf(s, sizeof s, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return s;
}

// --- message boxes ---------------------------------------------------------

// A visible dialog box of the watched process with this caption (any
// caption when it is null).
HWND Box(const wchar_t* caption) {
  return FindTop([&](HWND w) {
    return ClassOf(w) == L"#32770" && IsWindowVisible(w) && (!caption || TextOf(w) == caption);
  });
}

HWND WaitBox(const wchar_t* caption, DWORD timeoutMs = 10000) {
  HWND box = nullptr;
  WaitFor([&] { return (box = Box(caption)) != nullptr; }, timeoutMs);
  return box;
}

// The message: the longest static text of the box.
std::wstring BoxText(HWND box) {
  std::wstring text;
  for (HWND w : Children(box))
    if (ClassOf(w) == L"Static") {
      const std::wstring t = TextOf(w);
      if (t.size() > text.size()) text = t;
    }
  return text;
}

// The kind of the box's icon, told by its colours as a person would: the
// error icon is mostly red, the warning icon mostly yellow.
std::string IconKind(HWND box) {
  for (HWND w : Children(box)) {
    if (ClassOf(w) != L"Static" || (GetWindowLongW(w, GWL_STYLE) & SS_TYPEMASK) != SS_ICON ||
        !IsWindowVisible(w))
      continue;
    RECT r;
    GetWindowRect(w, &r);
    const TFrame f = Grab(r);
    int red = 0, yellow = 0;
    for (std::size_t i = 0; i + 3 < f.Bits.size(); i += 4) {
      const int b = f.Bits[i], g = f.Bits[i + 1], rr = f.Bits[i + 2];
      if (rr > 180 && g < 90 && b < 90) ++red;
      if (rr > 180 && g > 160 && b < 90) ++yellow;
    }
    if (red > yellow && red > 20) return "error";
    if (yellow > red && yellow > 20) return "warning";
    return "unknown";
  }
  return "none";
}

// What a box shows: caption, text, icon and the buttons it has.
void CheckBox(HWND box, const wchar_t* caption, const std::wstring& text, const char* icon, bool cancel,
              const std::string& what) {
  if (!Check(box != nullptr, what + ": the box appears")) return;
  CheckText(TextOf(box), caption, what + ": the caption");
  CheckText(BoxText(box), text, what + ": the text");
  Check(IconKind(box) == icon, what + ": the " + icon + " icon (" + IconKind(box) + ")");
  HWND ok = GetDlgItem(box, IDOK), no = GetDlgItem(box, IDCANCEL);
  Check(ok && TextOf(ok) == L"OK" && (cancel ? no && TextOf(no) == L"Annuler" : !no || !IsWindowVisible(no)),
        what + (cancel ? ": OK and Annuler" : ": OK alone"));
}

void Answer(HWND box, int id) {
  if (box) Press(GetDlgItem(box, id));
  WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5000);
  Sleep(300);
}

// --- the wizard --------------------------------------------------------------

const wchar_t* const kMainCaption = L"Software VELMORAK Installer v  3.6";
const wchar_t* const kConfirmCaption = L"Confirmation de l'installation";
const wchar_t* const kErrorCaption = L"Erreur d'installation";
const wchar_t* const kConfirmText =
    L"Etes vous sur de vouloir installer l'application utilisant ces informations ?";
const wchar_t* const kPathMissingText =
    L"Attention, le chemin d'installation choisis n'existe pas. Veuillez SVP faire choisir un chemin "
    L"existant ?";
const wchar_t* const kEarlierText =
    L"Attention, Une installation de cette application a été détectée dans le chemin choisi. Voulez vous "
    L"écraser cette installation et la remplacer par cette version ? (N.B: Vous risquez de perdre vos "
    L"anciennes données.)";
const wchar_t* const kPackageMissingText =
    L"Attention, le package fichiers d'installation n'existe pas. Veuillez SVP contacter le support "
    L"technique. http://www.velmorak.example/ ";
const wchar_t* const kPackageName = L"zrvpkg_Kolvane_Pro_5.6_B1_01-12-2017.zvp";

// What the driver types on the company page. The name has 45 characters,
// accents among them; the product keeps its first 40.
struct TTyped {
  const wchar_t* Field;
  const wchar_t* Edit;
  std::wstring Value;
};
std::vector<TTyped> Typed() {
  return {
      {L"Societe", L"Edit_Societe", L"Société Générale d'Équipements Hôteliers Sàrl"},
      {L"Activite", L"Edit_Activite", L"Négoce de matériel de cuisine professionnelle"},
      {L"Adresse", L"Edit_Adresse", L"12 rue des Oliviers, Hôtel de ville"},
      {L"Tel", L"Edit_Tel", L"021 55 66 78"},
      {L"Fax", L"Edit_Fax", L"021 55 66 79"},
      {L"Email", L"Edit_Email", L"contact@atlas.example"},
      {L"URL", L"Edit_URL", L"www.atlas.example"},
      {L"CBank", L"Edit_CBank", L"CPA 00400123 0012345678 90"},
      {L"RC", L"Edit_RC", L"16B0012345"},
      {L"MF", L"Edit_MF", L"001216098765432"},
      {L"AI", L"Edit_AI", L"16012345678"},
      {L"NIF", L"Edit_NIF", L"000216001234567"},
      {L"NIS", L"Edit_NIS", L"0016 1601 0001"},
      {L"CapitalS", L"Edit_CapitalS", L"1500000"},
  };
}

// The values as the checks that follow read them: UTF-8, one key=value a line.
void WriteTyped() {
  FILE* f = _wfopen((gOut + L"\\typed.ini").c_str(), L"wb");
  if (!f) return;
  for (const TTyped& t : Typed()) fprintf(f, "%s=%s\n", Narrow(t.Field).c_str(), Narrow(t.Value).c_str());
  fclose(f);
}

std::map<std::wstring, std::wstring> ReadTyped() {
  std::map<std::wstring, std::wstring> values;
  FILE* f = _wfopen((gOut + L"\\typed.ini").c_str(), L"rb");
  if (!f) return values;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const std::size_t eq = s.find('=');
    if (eq != std::string::npos) values[Widen(s.substr(0, eq))] = Widen(s.substr(eq + 1));
  }
  fclose(f);
  return values;
}

bool Start(const std::wstring& exe, const std::wstring& arguments = L"") {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  // The package is looked for in the current directory: the program's own.
  std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/"));
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                      &pi)) {
    Check(false, "start " + Narrow(exe) + " (error " + std::to_string(GetLastError()) + ")");
    return false;
  }
  gPid = pi.dwProcessId;
  gProcess = pi.hProcess;
  CloseHandle(pi.hThread);
  return true;
}

// Waits for the end of the watched process; its exit code, or -1.
int WaitExit(DWORD timeoutMs) {
  if (WaitForSingleObject(gProcess, timeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(gProcess, 1);
    return -1;
  }
  DWORD code = 1;
  GetExitCodeProcess(gProcess, &code);
  return static_cast<int>(code);
}

struct TWizard {
  HWND Main = nullptr, Next = nullptr, Previous = nullptr, Quit = nullptr;
  bool Page(const wchar_t* control) const { return Control(Main, control) != nullptr; }
  HWND Edit(const wchar_t* name) const { return Control(Main, name); }
};

// The splash, then the main window. With tour, the splash is measured.
bool Open(TWizard& w, bool tour) {
  const ULONGLONG started = GetTickCount64();
  HWND splash = nullptr;
  Check(WaitFor(
            [&] {
              return (splash = FindTop(
                          [](HWND h) { return ClassOf(h) == L"VelmorakSplash" && IsWindowVisible(h); }));
            },
            30000),
        "the splash appears");
  if (splash && tour) {
    RECT r;
    GetWindowRect(splash, &r);
    Check(r.right - r.left == 601 && r.bottom - r.top == 371, "the splash is 601 x 371");
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    Check(r.left == (sw - 601) / 2 && r.top == (sh - 371) / 2, "the splash is centred on the screen");
    Sleep(4500);  // a few lines into the sequence
    Shot(splash, L"splash");
  }
  Check(
      WaitFor(
          [&] {
            return (w.Main = FindTop([](HWND h) { return IsWindowVisible(h) && TextOf(h) == kMainCaption; }));
          },
          40000),
      "the main window appears with its caption");
  if (!w.Main) return false;
  if (tour) {
    const ULONGLONG splashMs = GetTickCount64() - started;
    Check(splashMs >= 9000, "the splash sequence took " + std::to_string(splashMs) + " ms (at least 9 s)");
    Check(WaitFor(
              [] {
                return !FindTop([](HWND h) { return ClassOf(h) == L"VelmorakSplash" && IsWindowVisible(h); });
              },
              3000),
          "the splash has closed");
    RECT mr;
    GetWindowRect(w.Main, &mr);
    const int expectLeft = (GetSystemMetrics(SM_CXSCREEN) + 1) / 2 - 400;
    Check(mr.left == expectLeft || mr.left == GetSystemMetrics(SM_CXSCREEN) / 2 - 400,
          "the main window is placed at left " + std::to_string(mr.left));
  }
  Sleep(500);
  w.Next = Control(w.Main, L"Btn_Next");
  w.Previous = Control(w.Main, L"Btn_Previous");
  w.Quit = Control(w.Main, L"Btn_Quit");
  return Check(w.Next && w.Previous && w.Quit, "the three buttons are there");
}

// Welcome, agreement (and back and forth with tour), then the company page.
bool ToDetails(TWizard& w, bool tour) {
  if (tour) {
    Check(TextOf(w.Next) == L"&Suivant" && IsWindowEnabled(w.Next), "welcome: Suivant enabled");
    Check(!IsWindowEnabled(w.Previous), "welcome: Précédent disabled");
    Check(TextOf(w.Quit) == L"&Quitter", "welcome: Quitter");
    Shot(w.Main, L"welcome");
  }
  Press(w.Next);
  Check(WaitFor([&] { return w.Page(L"Memo_Contrat"); }, 3000), "Suivant opens the agreement");
  if (tour) {
    Check(IsWindowEnabled(w.Previous), "agreement: Précédent enabled");
    const std::wstring text = TextOf(Control(w.Main, L"Memo_Contrat"));
    Check(text.find(L"Contrat d'utilisation des produits de Software VELMORAK") == 0 &&
              text.find(L"mise à jour de contrat d'utilisation.") != std::wstring::npos &&
              text.find(L"http://www.velmorak.example/") != std::wstring::npos,
          "agreement: the text, accents and web site");
    Shot(w.Main, L"contrat");
    Press(w.Previous);
    Check(WaitFor([&] { return !w.Page(L"Memo_Contrat") && !IsWindowEnabled(w.Previous); }, 3000),
          "Précédent goes back to the welcome page");
    Press(w.Next);
    Check(WaitFor([&] { return w.Page(L"Memo_Contrat"); }, 3000), "forward to the agreement again");
  }
  Press(w.Next);
  if (!Check(WaitFor([&] { return w.Page(L"Edit_Societe"); }, 3000),
             "Suivant opens the company details page"))
    return false;
  Check(TextOf(w.Next) == L"&Installer" && !IsWindowEnabled(w.Next), "details: Installer, disabled on entry");
  return true;
}

// The chooser's drop-down: the entry whose text is path, or "Parcourir...".
int ChooserIndex(HWND chooser, const std::wstring& path) {
  const int count = static_cast<int>(SendMessageW(chooser, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t item[MAX_PATH] = L"";
    if (SendMessageW(chooser, CB_GETLBTEXTLEN, i, 0) < MAX_PATH)
      SendMessageW(chooser, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    if (_wcsicmp(item, path.c_str()) == 0) return i;
  }
  return -1;
}

void SelectEntry(HWND chooser, int index) {
  SendMessageW(chooser, CB_SETCURSEL, index, 0);
  PostMessageW(GetParent(chooser), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(chooser), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(chooser));
  Sleep(300);
}

// Chooses path in the folder chooser: a drive from its list, any other
// folder through "Parcourir..." and the shell's folder browser, where the
// folder is selected and OK pressed.
bool ChooseFolder(TWizard& w, const std::wstring& path, bool shot) {
  HWND chooser = Control(w.Main, L"Combo_Path");
  if (!Check(chooser != nullptr, "the folder chooser is there")) return false;
  const int drive = path.size() == 3 ? ChooserIndex(chooser, path) : -1;
  if (path.size() == 3) {
    Check(drive >= 0, "the chooser lists the drive " + Narrow(path));
    SelectEntry(chooser, drive);
  } else {
    const int browse = ChooserIndex(chooser, L"Parcourir...");
    if (!Check(browse >= 0, "the chooser offers Parcourir...")) return false;
    SelectEntry(chooser, browse);
    HWND dialog = nullptr;
    Check(WaitFor(
              [&] {
                dialog = Box(nullptr);
                if (!dialog) return false;
                for (HWND c : Children(dialog))
                  if (ClassOf(c) == L"SysTreeView32") return true;
                return false;
              },
              10000),
          "Parcourir... opens the folder browser");
    if (!dialog) return false;
    // The browser's own message for the selection takes the path in the
    // browser's memory.
    const std::size_t bytes = (path.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(gProcess, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
    if (remote && WriteProcessMemory(gProcess, remote, path.c_str(), bytes, nullptr))
      SendMessageTimeoutW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote),
                          SMTO_ABORTIFHUNG, 5000, nullptr);
    Sleep(500);
    if (shot) Shot(dialog, L"folder-browser");
    Answer(dialog, IDOK);
    if (remote) VirtualFreeEx(gProcess, remote, 0, MEM_RELEASE);
  }
  return CheckText(TextOf(chooser), path, "the chooser shows the chosen folder");
}

// Types the company's details; with tour, checks the inputs on the way.
void FillDetails(TWizard& w, bool tour) {
  HWND societe = w.Edit(L"Edit_Societe"), tel = w.Edit(L"Edit_Tel");
  if (tour) {
    Check(WaitFor([&] { return IsPink(PixelAt(societe, 300, 10)); }, 3000),
          "details: Société starts pink (" + Hex(PixelAt(societe, 300, 10)) + ")");
    Shot(w.Main, L"params-empty");
    Fill(societe, L"SARL Atlas Négoce");
    Check(TextOf(societe) == L"SARL Atlas Négoce", "typed the company, accents included");
    Check(WaitFor([&] { return IsGreen(PixelAt(societe, 300, 10)); }, 3000),
          "Société turns green (" + Hex(PixelAt(societe, 300, 10)) + ")");
    Fill(w.Edit(L"Edit_Activite"), L"Distribution");
    Fill(w.Edit(L"Edit_Adresse"), L"12 rue des Oliviers");
    Fill(tel, L"02155667");
    Check(!IsWindowEnabled(w.Next), "8-character telephone: Installer stays disabled");
    Check(WaitFor([&] { return IsPink(PixelAt(tel, 150, 10)); }, 3000),
          "8-character telephone stays pink (" + Hex(PixelAt(tel, 150, 10)) + ")");
    ChooseFolder(w, L"C:\\", false);
    Check(!IsWindowEnabled(w.Next), "folder chosen, telephone still short: disabled");
    Fill(tel, L"8");
    Check(WaitFor([&] { return IsWindowEnabled(w.Next); }, 2000),
          "ninth telephone character: Installer enabled");
    Check(WaitFor([&] { return IsGreen(PixelAt(tel, 150, 10)); }, 3000), "the telephone turns green");
    Fill(w.Edit(L"Edit_AI"), L"123456789012345");
    Check(TextOf(w.Edit(L"Edit_AI")) == L"12345678901", "Article d'imposition stops at 11 characters");
    // Clearing the company disables the button at once.
    Replace(societe, L"");
    Check(TextOf(societe).empty() && !IsWindowEnabled(w.Next), "clearing Société disables Installer");
    Check(WaitFor([&] { return IsPink(PixelAt(societe, 300, 10)); }, 3000), "Société is pink again");
  }
  for (const TTyped& t : Typed()) {
    HWND edit = w.Edit(t.Edit);
    if (!Check(edit != nullptr, "the input " + Narrow(t.Edit) + " is there")) continue;
    Replace(edit, t.Value);
    if (std::wstring(t.Edit) != L"Edit_CapitalS")
      CheckText(TextOf(edit), t.Value, "typed " + Narrow(t.Field));
  }
  // Leaving the numeric edit shows the number as the locale writes it.
  Click(w.Edit(L"Edit_Societe"), 6);
  Check(TextOf(w.Edit(L"Edit_Societe")).size() == 45, "the company's name has its 45 characters");
  WriteTyped();
}

bool Unlocked(const TWizard& w) {
  return IsWindowVisible(w.Next) && IsWindowEnabled(w.Next) && IsWindowEnabled(w.Previous) &&
         TextOf(w.Quit) == L"&Quitter" && w.Page(L"Edit_Societe");
}

bool TypedKept(const TWizard& w) {
  for (const TTyped& t : Typed())
    if (std::wstring(t.Edit) != L"Edit_CapitalS" && TextOf(w.Edit(t.Edit)) != t.Value) return false;
  return true;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The installed configuration database for the path P.
std::wstring ConfigFile(const std::wstring& p) {
  return p + (p.back() == L'\\' ? L"" : L"\\") + L"VELMORAK\\Kolvane_Pro\\scg.zvc";
}

// The stops before anything is written, each leaving the page as it was.
void Stops(TWizard& w, const std::wstring& path) {
  // A folder chosen, then removed before Installer is pressed.
  const std::wstring gone = L"C:\\Dossier supprimé";
  CreateDirectoryW(gone.c_str(), nullptr);
  ChooseFolder(w, gone, true);
  RemoveDirectoryW(gone.c_str());
  Press(w.Next);
  HWND box = WaitBox(kErrorCaption);
  CheckBox(box, kErrorCaption, kPathMissingText, "error", false, "a removed folder");
  if (box) Shot(box, L"path-missing");
  Answer(box, IDOK);
  Check(Unlocked(w) && TypedKept(w), "after the path error the page is unlocked, the values kept");

  // Cancel at the confirmation.
  ChooseFolder(w, path, false);
  Press(w.Next);
  box = WaitBox(kConfirmCaption);
  CheckBox(box, kConfirmCaption, kConfirmText, "warning", true, "the confirmation");
  Answer(box, IDCANCEL);
  Check(Unlocked(w) && TypedKept(w), "Annuler at the confirmation: the page as it was");
  Check(!Exists(path + L"\\VELMORAK"), "Annuler at the confirmation: nothing written");

  // The package taken away.
  const std::wstring package = std::wstring(kPackageName), aside = package + L".aside";
  Check(MoveFileW(package.c_str(), aside.c_str()), "the package is taken out of the demo folder");
  Press(w.Next);
  box = WaitBox(kConfirmCaption);
  Answer(box, IDOK);
  box = WaitBox(kErrorCaption);
  CheckBox(box, kErrorCaption, kPackageMissingText, "error", false, "the missing package");
  if (box) Shot(box, L"package-missing");
  Answer(box, IDOK);
  MoveFileW(aside.c_str(), package.c_str());
  Check(Unlocked(w) && TypedKept(w), "after the package error the page is unlocked, the values kept");
  Check(!Exists(path + L"\\VELMORAK"), "without the package nothing was written");
}

// After OK: frames of the main window while the bar moves, then the final
// page. The last frame taken while the wizard was locked shows the progress.
bool Installed(TWizard& w) {
  TFrame progress;
  bool finished = false;
  for (const ULONGLONG end = GetTickCount64() + 60000; !finished && GetTickCount64() < end; Sleep(10)) {
    finished = Control(w.Main, L"Form_Finish") != nullptr;
    if (!finished && IsWindowVisible(w.Next) && !IsWindowEnabled(w.Next) && !IsWindowEnabled(w.Previous)) {
      RECT r;
      GetWindowRect(w.Main, &r);
      progress = Grab(r);
    }
  }
  // The procedure pumps no messages: how many frames fall inside it depends
  // on the machine, so the picture is kept when there is one.
  if (!progress.Bits.empty()) SavePng(progress, gOut + L"\\" + ShotName(L"progress"));
  if (!Check(finished, "the installation ends on the final page")) return false;
  Sleep(500);
  Check(!IsWindowVisible(w.Next) && !IsWindowVisible(w.Previous), "final page: Suivant and Précédent hidden");
  CheckText(TextOf(w.Quit), L"&Terminer", "final page: the quit button");
  Check(!w.Page(L"Edit_Societe"), "final page: the company page is closed");
  Shot(w.Main, L"final");
  return true;
}

// The close box, Non (the page stays), then Terminer, Oui: the wizard ends
// with 0.
void Finish(TWizard& w) {
  PostMessageW(w.Main, WM_SYSCOMMAND, SC_CLOSE, 0);
  HWND box = WaitBox(L"Confirmation", 5000);
  if (Check(box != nullptr, "the close box asks the quit question")) {
    CheckText(BoxText(box), L"Etes vous sur de vouloir quitter l'assistant d'installation ?",
              "the question's text");
    HWND no = GetDlgItem(box, IDNO), yes = GetDlgItem(box, IDYES);
    Check(no && yes && TextOf(yes) == L"&Oui" && TextOf(no) == L"&Non", "the buttons read Oui and Non");
    Answer(box, IDNO);
    Check(IsWindowVisible(w.Main), "after Non the wizard stays");
    Press(w.Quit);
    Answer(WaitBox(L"Confirmation", 5000), IDYES);
  }
  Check(WaitExit(10000) == 0, "Oui ends the installer with status 0");
}

FILETIME WriteTime(const std::wstring& path) {
  FILETIME t{};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) t = data.ftLastWriteTime;
  return t;
}

int Install(const std::wstring& exe, const std::wstring& path, bool tour, bool stops, bool earlier) {
  if (!Start(exe)) return 1;
  TWizard w;
  if (!Open(w, tour) || !ToDetails(w, tour)) return 1;
  FillDetails(w, tour);
  if (stops) Stops(w, path);
  ChooseFolder(w, path, !stops && !tour);
  Check(WaitFor([&] { return IsWindowEnabled(w.Next); }, 2000), "everything typed: Installer enabled");
  Shot(w.Main, L"params-filled");

  Press(w.Next);
  HWND box = WaitBox(kConfirmCaption);
  CheckBox(box, kConfirmCaption, kConfirmText, "warning", true, "the confirmation");
  if (box) Shot(box, L"confirmation");
  if (earlier) {
    const std::wstring config = ConfigFile(path);
    const FILETIME before = WriteTime(config);
    Answer(box, IDOK);
    box = WaitBox(kConfirmCaption);
    CheckBox(box, kConfirmCaption, kEarlierText, "warning", true, "the earlier installation");
    if (box) Shot(box, L"earlier-installation");
    Answer(box, IDCANCEL);
    const FILETIME after = WriteTime(config);
    Check(Unlocked(w) && TypedKept(w), "Annuler at the question: the page as it was");
    Check(CompareFileTime(&before, &after) == 0, "Annuler at the question: the configuration untouched");
    Press(w.Next);
    Answer(WaitBox(kConfirmCaption), IDOK);
    box = WaitBox(kConfirmCaption);
    Check(box && BoxText(box) == kEarlierText, "Installer again: the question again");
  }
  // OK, and at once the watch on the progress.
  if (box) PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  if (Installed(w)) Finish(w);
  return 0;
}

// A failure after the lock (the configuration database refuses the
// password): the error box, the wizard locked, nothing left open.
int Failure(const std::wstring& exe, const std::wstring& path) {
  if (!Start(exe)) return 1;
  TWizard w;
  if (!Open(w, false) || !ToDetails(w, false)) return 1;
  FillDetails(w, false);
  ChooseFolder(w, path, false);
  Press(w.Next);
  Answer(WaitBox(kConfirmCaption), IDOK);
  HWND box = WaitBox(L"Software VELMORAK Installer", 30000);
  if (Check(box != nullptr, "the failure shows the application's error box")) {
    const std::wstring text = BoxText(box);
    Check(text.find(L"Access denied") != std::wstring::npos, "the box says why: \"" + Narrow(text) + "\"");
    Check(IconKind(box) == "error", "the error icon");
    Check(IsWindowVisible(w.Next) && !IsWindowEnabled(w.Next) && !IsWindowEnabled(w.Previous) &&
              TextOf(w.Quit) == L"&Terminer" && w.Page(L"Edit_Societe"),
          "the wizard is locked on the company page, Terminer");
    // Nothing holds the configuration database while the box shows: it
    // opens with no sharing at all.
    const std::wstring config = ConfigFile(path);
    HANDLE h =
        CreateFileW(config.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    Check(h != INVALID_HANDLE_VALUE, "the configuration database is released while the box shows");
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    Shot(w.Main, L"failure");
    Answer(box, IDOK);
  }
  Check(!Control(w.Main, L"Form_Finish"), "no final page after the failure");
  Finish(w);
  return 0;
}

// The installed product, started from its shortcut as a double click does.
// A link file's target and working directory, as the shell resolves them.
bool ResolveLink(const std::wstring& link, std::wstring& target, std::wstring& directory) {
  IShellLinkW* shellLink = nullptr;
  IPersistFile* file = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shellLink))))
    return false;
  wchar_t path[MAX_PATH] = L"", dir[MAX_PATH] = L"";
  const bool ok = SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                  SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
                  SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, 0)) &&
                  SUCCEEDED(shellLink->GetWorkingDirectory(dir, MAX_PATH));
  if (file) file->Release();
  shellLink->Release();
  target = path;
  directory = dir;
  return ok && *path;
}

// The installed product, started from its shortcut as the desktop does on a
// double click: the link's target, in the link's working directory.
int Product(const std::wstring& link, const std::wstring& storedRoot) {
  std::wstring target, directory;
  const bool resolved = ResolveLink(link, target, directory);
  if (!Check(resolved, "the desktop link resolves to " + Narrow(target))) return 1;
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  sei.lpVerb = L"open";
  sei.lpFile = target.c_str();
  sei.lpDirectory = directory.c_str();
  sei.nShow = SW_SHOWNORMAL;
  if (!Check(ShellExecuteExW(&sei) && sei.hProcess, "the shortcut starts the product")) return 1;
  gProcess = sei.hProcess;
  gPid = GetProcessId(sei.hProcess);
  HWND main = nullptr;
  Check(WaitFor(
            [&] {
              return (main = FindTop([](HWND h) {
                        return IsWindowVisible(h) && TextOf(h) == L"Kolvane Pro 5.6 - Gestion Commerciale";
                      }));
            },
            30000),
        "the product's window opens with its title");
  if (!main) return 1;
  Sleep(500);
  auto value = [&](const wchar_t* name) {
    return TextOf(Control(main, (std::wstring(L"Value_") + name).c_str()));
  };
  if (storedRoot.empty()) {
    // Only a look: what the window shows goes to the log.
    for (HWND c : Children(main))
      if (ControlName(c).rfind(L"Value_", 0) == 0)
        Log("       %s: %s\n", Narrow(ControlName(c).substr(6)).c_str(), Narrow(TextOf(c)).c_str());
    Log("       %s\n", Narrow(TextOf(Control(main, L"Memo_Etat"))).c_str());
    Shot(main, L"product");
    Press(Control(main, L"Btn_Fermer"));
    Check(WaitExit(10000) == 0, "Fermer ends the product");
    return 0;
  }
  const auto typed = ReadTyped();
  for (const auto& [field, text] : typed) {
    std::wstring expected = field == L"Societe" ? text.substr(0, 40) : text;
    if (field == L"CapitalS") expected = L"1 500 000";
    CheckText(value(field.c_str()), expected, "the product shows " + Narrow(field));
  }
  Check(!typed.empty(), "the typed values were there to compare");
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t year[8], today[16];
  swprintf(year, 8, L"%04d", now.wYear);
  swprintf(today, 16, L"%02d/%02d/%04d", now.wDay, now.wMonth, now.wYear);
  CheckText(value(L"Exercice"), year, "the exercise is this year");
  CheckText(value(L"DBEx"), L"présente", "the exercise database is there");
  CheckText(value(L"Install_Date"), today, "installed today");
  CheckText(value(L"App_Path"), storedRoot, "the product's folder");
  CheckText(value(L"Prn_PdfPath"), storedRoot + L"\\Files_Export", "the PDF folder");
  CheckText(value(L"Save_Path"), storedRoot + L"\\BackUp", "the backup folder");
  CheckText(value(L"Langue"), L"FR", "the language the installer does not write");
  CheckText(value(L"ZORV_Application"), L"Kolvane_Pro", "the registry's application");
  CheckText(value(L"ZORV_Version"), L"5.6", "the registry's version");
  CheckText(value(L"ZORV_Build"), L"1", "the registry's build");
  CheckText(value(L"Release_Date"), L"01/12/2017", "the registry's release date");
  CheckText(value(L"ZORV_Path"), storedRoot, "the registry's path");
  const std::wstring state = TextOf(Control(main, L"Memo_Etat"));
  Check(state.find(L"Installation complète") == 0,
        "the product finds nothing missing: \"" + Narrow(state) + "\"");
  Shot(main, L"product");
  Press(Control(main, L"Btn_Fermer"));
  Check(WaitExit(10000) == 0, "Fermer ends the product");
  return 0;
}

// An unattended run; with /SILENT its progress window is photographed
// when the run is slow enough to be caught.
int Silent(const std::wstring& exe, int expected, const std::wstring& arguments) {
  if (!Start(exe, arguments)) return 1;
  TFrame frame;
  WaitFor(
      [&] {
        if (WaitForSingleObject(gProcess, 0) == WAIT_OBJECT_0) return true;
        if (HWND h = FindTop([](HWND t) {
              return IsWindowVisible(t) &&
                     TextOf(t) == L"Installation de Kolvane Pro 5.6 - Gestion Commerciale";
            })) {
          RECT r;
          GetWindowRect(h, &r);
          frame = Grab(r);
        }
        return false;
      },
      60000);
  if (!frame.Bits.empty()) SavePng(frame, gOut + L"\\" + ShotName(L"progress"));
  const int code = WaitExit(60000);
  Check(code == expected, "Install.exe " + Narrow(arguments) + " exits with " + std::to_string(code) +
                              " (expected " + std::to_string(expected) + ")");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    fprintf(stderr,
            "usage: wizdriver install INSTALL.EXE OUTDIR NAME PATH [--tour] [--stops] [--earlier]\n"
            "       wizdriver failure INSTALL.EXE OUTDIR NAME PATH\n"
            "       wizdriver product LINK OUTDIR NAME [STOREDROOT]\n"
            "       wizdriver silent INSTALL.EXE OUTDIR NAME CODE ARGUMENTS...\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring mode = argv[1], target = argv[2];
  gOut = argv[3];
  gName = argv[4];
  CreateDirectoryW(gOut.c_str(), nullptr);
  gLog = _wfopen((gOut + L"\\" + gName + L".log").c_str(), L"w");
  // The package is looked for beside the program, where the stops move it.
  SetCurrentDirectoryW(target.substr(0, target.find_last_of(L"\\/")).c_str());

  auto flag = [&](const wchar_t* name) {
    for (int i = 6; i < argc; ++i)
      if (wcscmp(argv[i], name) == 0) return true;
    return false;
  };
  const std::wstring arg5 = argc > 5 ? argv[5] : L"";
  if (mode == L"install" && argc > 5)
    Install(target, arg5, flag(L"--tour"), flag(L"--stops"), flag(L"--earlier"));
  else if (mode == L"failure" && argc > 5)
    Failure(target, arg5);
  else if (mode == L"product")
    Product(target, arg5);
  else if (mode == L"silent" && argc > 5) {
    std::wstring arguments;
    for (int i = 6; i < argc; ++i) {
      const std::wstring a = argv[i];
      arguments +=
          (arguments.empty() ? L"" : L" ") + (a.find(L' ') != std::wstring::npos ? L"\"" + a + L"\"" : a);
    }
    Silent(target, _wtoi(arg5.c_str()), arguments);
  } else {
    fprintf(stderr, "wizdriver: unknown scenario\n");
    return 2;
  }
  if (gProcess && WaitForSingleObject(gProcess, 0) != WAIT_OBJECT_0) TerminateProcess(gProcess, 1);
  Log("%d passed, %d failed\n", gPassed, gFailed);
  if (gLog) fclose(gLog);
  return gFailed ? 1 : 0;
}
