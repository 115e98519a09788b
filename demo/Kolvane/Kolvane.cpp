// Kolvane: the program entry of the demo product. It reads what the
// installation left in its own folder and in the registry, and shows it in
// its window until the user closes it. It never fails on a missing piece:
// the window says what is missing.
#include <windows.h>

#include <string>

#include "demo/Kolvane/KolvaneMain.h"
#include "platform/forms/Forms.h"
#include "platform/forms/win32/Win32Common.h"
#include "platform/forms/win32/Win32Peers.h"
#include "platform/forms/win32/Win32WidgetSet.h"

namespace {

// The folder the program was started from, whatever the working directory
// of the shortcut says.
std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return velmorak::win32::Narrow(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1));
}

// The values are for reading: the edits take no typing, but still let the
// user select and copy a path.
void MakeValuesReadOnly(velmorak::TWinControl& Parent) {
  for (int i = 0; i < Parent.ControlCount(); ++i) {
    velmorak::TControl* c = Parent.Controls(i);
    if (auto* edit = dynamic_cast<velmorak::TEdit*>(c)) {
      if (auto* peer = static_cast<velmorak::win32::TPeer*>(edit->Peer()); peer && peer->Handle)
        SendMessageW(peer->Handle, EM_SETREADONLY, TRUE, 0);
    } else if (auto* w = dynamic_cast<velmorak::TWinControl*>(c)) {
      MakeValuesReadOnly(*w);
    }
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using namespace velmorak;
  SetWidgetSet(CreateWin32WidgetSet());
  KolvaneFolder = ProgramFolder();
  CreateApplication();
  Application->Initialize();
  Application->SetTitle("Kolvane Pro 5.6");
  // The window is the application's main form: closing it ends the run.
  Application->CreateForm(Form_Kolvane);
  Form_Kolvane->OnShow = [](TObject*) { MakeValuesReadOnly(*Form_Kolvane); };
  Application->Run();
  DestroyApplication();
  SetWidgetSet(nullptr);
  return 0;
}
