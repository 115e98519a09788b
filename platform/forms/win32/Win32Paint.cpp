// Win32Paint: how the controls without a window of their own look, and the
// skinned button. Everything is drawn with GDI+ into the host window's
// back buffer, so a page paints in one piece without flicker.
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "platform/forms/win32/Win32Common.h"

namespace velmorak::win32 {

// Two passes through MultiByteToWideChar: the first, with no buffer, returns the count of UTF-16
// units needed, and the second fills a string sized to exactly that count. An empty input returns
// at once, because a zero length would make the first call report an error rather than a size.
std::wstring Widen(const std::string& Utf8) {
  if (Utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), out.data(), n);
  return out;
}

// The reverse of Widen: Length counts UTF-16 units and is not read up to a terminator. A length of
// zero or less yields an empty string without calling the API.
std::string Narrow(const wchar_t* Wide, int Length) {
  if (Length <= 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, Wide, Length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Wide, Length, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Narrow(const std::wstring& Wide) {
  return Narrow(Wide.data(), static_cast<int>(Wide.size()));
}

// A system colour is resolved through GetSysColor using its low byte as the index. Any other
// colour keeps only its low 24 bits, so high bits never reach the COLORREF.
COLORREF ToColorRef(TColor Color) {
  if (IsSystemColor(Color)) return GetSysColor(static_cast<int>(Color & 0xFF));
  return static_cast<COLORREF>(Color & 0xFFFFFF);
}

// Alpha is taken separately because a COLORREF has none. The separator passes 0 for its
// transparent ends.
Gdiplus::Color ToGdiColor(TColor Color, BYTE Alpha) {
  const COLORREF c = ToColorRef(Color);
  return Gdiplus::Color(Alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}

// One brush per distinct resolved COLORREF, created on first use and handed out again afterwards.
// Two TColor values that resolve to the same COLORREF therefore share a brush.
HBRUSH CachedBrush(TColor Color) {
  static std::map<COLORREF, HBRUSH> brushes;
  const COLORREF c = ToColorRef(Color);
  HBRUSH& b = brushes[c];
  if (!b) b = CreateSolidBrush(c);
  return b;
}

// Pictures are RCDATA resources looked up by name in the executable and cached by that name. A
// name that fails to load is cached as null, so later calls return null without searching again,
// and callers must handle null.
Gdiplus::Bitmap* LoadPicture(const std::string& Name) {
  static std::map<std::string, std::unique_ptr<Gdiplus::Bitmap>> cache;
  auto it = cache.find(Name);
  if (it != cache.end()) return it->second.get();
  std::unique_ptr<Gdiplus::Bitmap> bitmap;
  const std::wstring wide = Widen(Name);
  if (HRSRC res = FindResourceW(nullptr, wide.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */)) {
    const DWORD size = SizeofResource(nullptr, res);
    // LockResource points into the loaded module image, which the stream must not own; hence the
    // copy into a movable HGLOBAL below.
    const void* data = LockResource(LoadResource(nullptr, res));
    // GDI+ reads from a stream; the stream owns a copy of the bytes.
    if (HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size)) {
      memcpy(GlobalLock(copy), data, size);
      GlobalUnlock(copy);
      IStream* stream = nullptr;
      // With TRUE, releasing the stream also frees the HGLOBAL. That is why GlobalFree is needed
      // only on the branch where the stream was never created.
      if (CreateStreamOnHGlobal(copy, TRUE, &stream) == S_OK) {
        std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream));
        // Decode now: the stream goes away with this function.
        if (decoded && decoded->GetLastStatus() == Gdiplus::Ok) {
          // The decoded image is redrawn into a premultiplied 32-bit bitmap that owns its pixels.
          // The cached copy then no longer depends on the stream, and premultiplied pixels are the
          // format GDI+ composites fastest.
          bitmap = std::make_unique<Gdiplus::Bitmap>(decoded->GetWidth(), decoded->GetHeight(),
                                                     PixelFormat32bppPARGB);
          Gdiplus::Graphics g(bitmap.get());
          g.DrawImage(decoded.get(), 0, 0, decoded->GetWidth(), decoded->GetHeight());
        }
        stream->Release();
      } else {
        GlobalFree(copy);
      }
    }
  }
  Gdiplus::Bitmap* result = bitmap.get();
  cache[Name] = std::move(bitmap);
  return result;
}

namespace {
// Fonts that differ in name, height or style get separate cache entries in FontEntry and GdiHFont.
std::string FontKey(const TFont& f) {
  return f.Name + "/" + std::to_string(f.Height) + "/" + std::to_string(f.Style);
}
}  // namespace

namespace {
struct TGdiFontEntry {
  std::unique_ptr<Gdiplus::Font> Font;
  bool FakeBold = false;
};

// The ink one sample drawn in Font leaves on a small canvas.
double InkOf(const Gdiplus::Font& Font) {
  // A 96 by 48 canvas holds the 24-pixel sample drawn at (2, 2).
  constexpr int kSide = 96;
  Gdiplus::Bitmap canvas(kSide, kSide / 2, PixelFormat32bppPARGB);
  {
    Gdiplus::Graphics g(&canvas);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::SolidBrush ink(Gdiplus::Color(255, 0, 0, 0));
    g.DrawString(L"HIlm", -1, &Font, Gdiplus::PointF(2, 2), &ink);
  }
  double sum = 0;
  Gdiplus::Color c;
  for (int y = 0; y < kSide / 2; ++y)
    for (int x = 0; x < kSide; ++x)
      if (canvas.GetPixel(x, y, &c) == Gdiplus::Ok) sum += c.GetA();
  return sum;
}

// Wine ships its Tahoma in the regular weight only, and its GDI+ answers a
// bold request for it with the bold's wider spacing but the regular strokes:
// thin letters spread apart. A bold that leaves hardly more ink than the
// regular weight is such a stand-in; that face gets its bold drawn by hand
// instead (the regular letters twice, a pixel apart), at the regular
// spacing, as GDI does when it emboldens a face itself.
bool HasRealBold(const Gdiplus::FontFamily& Family, int Style) {
  // A face that offers no bold style at all is treated as having no real bold and is emboldened by
  // hand.
  if (!Family.IsStyleAvailable(Style | Gdiplus::FontStyleBold)) return false;
  const Gdiplus::Font regular(&Family, 24, Style, Gdiplus::UnitPixel);
  const Gdiplus::Font bold(&Family, 24, Style | Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
  // The bold must leave more than 1.2 times the regular ink to count as real. For example, regular
  // 10000 and bold 11500 fails the test, because 11500 is not above 12000.
  return InkOf(bold) > 1.2 * InkOf(regular);
}

// The entry is created in the map before it is filled; a reference into std::map stays valid as
// other keys are added. An entry that already has a Font is returned as built, so the ink test
// runs at most once per font key that finds a face.
TGdiFontEntry& FontEntry(const TFont& Font) {
  static std::map<std::string, TGdiFontEntry> cache;
  TGdiFontEntry& entry = cache[FontKey(Font)];
  if (entry.Font) return entry;
  int style = Gdiplus::FontStyleRegular;
  if (Font.Underline()) style |= Gdiplus::FontStyleUnderline;
  // GDI+ draws only outline fonts: the bitmap MS Sans Serif gives way to its
  // outline successors, and any missing face to Tahoma, then to the system's
  // sans-serif.
  std::vector<std::wstring> names{Widen(Font.Name)};
  // Candidates are tried in order: the requested name, then Microsoft Sans Serif only when MS Sans
  // Serif was asked for, then Tahoma.
  if (Font.Name == "MS Sans Serif") names.push_back(L"Microsoft Sans Serif");
  names.push_back(L"Tahoma");
  const auto size = static_cast<Gdiplus::REAL>(Font.Height);
  for (const std::wstring& name : names) {
    Gdiplus::FontFamily family(name.c_str());
    if (family.GetLastStatus() != Gdiplus::Ok) continue;
    // Real bold is requested from GDI+ only when this family passes the ink test. Otherwise the
    // regular face is built and FakeBold marks it for a second, shifted pass.
    const bool realBold = Font.Bold() && HasRealBold(family, style);
    entry.Font = std::make_unique<Gdiplus::Font>(
        &family, size, realBold ? style | Gdiplus::FontStyleBold : style, Gdiplus::UnitPixel);
    if (entry.Font->GetLastStatus() == Gdiplus::Ok) {
      entry.FakeBold = Font.Bold() && !realBold;
      return entry;
    }
    // A family that exists but cannot build the font is dropped, and the next candidate is tried.
    entry.Font.reset();
  }
  // When no candidate works, the generic sans-serif is used with an ordinary bold request.
  // FakeBold stays false here, so no second pass is drawn.
  entry.Font = std::make_unique<Gdiplus::Font>(Gdiplus::FontFamily::GenericSansSerif(), size,
                                               Font.Bold() ? style | Gdiplus::FontStyleBold : style,
                                               Gdiplus::UnitPixel);
  return entry;
}

// How far apart the two passes of a hand-drawn bold are.
Gdiplus::REAL FakeBoldOffset(const TFont& Font) {
  // The offset scales with the height but is clamped to at least 0.8. An 11-pixel font gives 0.5,
  // clamped to 0.8; a 33-pixel font gives 1.5.
  return std::max(0.8f, static_cast<Gdiplus::REAL>(Font.Height) / 22.0f);
}
}  // namespace

Gdiplus::Font* GdiFont(const TFont& Font) {
  return FontEntry(Font).Font.get();
}

bool FakeBold(const TFont& Font) {
  return FontEntry(Font).FakeBold;
}

TTextFormat::TTextFormat() : Gdiplus::StringFormat(Gdiplus::StringFormat::GenericTypographic()) {
  // Text is measured and drawn without the padding GDI+ adds by default, so
  // a line takes the width its glyphs take and a label fits where the page
  // was laid out for it.
  SetFormatFlags(GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
}

void PaintText(Gdiplus::Graphics& G, const std::wstring& Text, const TFont& Font, const Gdiplus::RectF& Rect,
               const Gdiplus::StringFormat& Format, const Gdiplus::Brush& Brush) {
  Gdiplus::Font* font = GdiFont(Font);
  G.DrawString(Text.c_str(), -1, font, Rect, &Format, &Brush);
  // The hand-drawn bold repeats the same text in the same brush, shifted right by FakeBoldOffset.
  // Glyph spacing stays that of the regular face.
  if (FakeBold(Font)) {
    const Gdiplus::RectF shifted(Rect.X + FakeBoldOffset(Font), Rect.Y, Rect.Width, Rect.Height);
    G.DrawString(Text.c_str(), -1, font, shifted, &Format, &Brush);
  }
}

Gdiplus::RectF MeasureText(Gdiplus::Graphics& G, const std::wstring& Text, const TFont& Font,
                           const Gdiplus::RectF& Rect, const Gdiplus::StringFormat& Format) {
  Gdiplus::RectF used;
  G.MeasureString(Text.c_str(), -1, GdiFont(Font), Rect, &Format, &used);
  // The extra width of the second pass is added only when something was measured, so empty text
  // still measures zero.
  if (FakeBold(Font) && used.Width > 0) used.Width += FakeBoldOffset(Font);
  return used;
}

int MeasureTextWidth(const TFont& Font, const std::string& Text) {
  // A 1 by 1 bitmap gives a Graphics with the same PrepareGraphics settings as painting, so this
  // width matches what is drawn.
  Gdiplus::Bitmap scratch(1, 1, PixelFormat32bppPARGB);
  Gdiplus::Graphics g(&scratch);
  PrepareGraphics(g);
  TTextFormat format;
  format.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap);
  // The 10000-pixel box with no wrapping keeps one line of text from breaking. The result is
  // rounded up, so 37.2 becomes 38 and the text is never clipped.
  const Gdiplus::RectF used = MeasureText(g, Widen(Text), Font, Gdiplus::RectF(0, 0, 10000, 1000), format);
  return static_cast<int>(std::ceil(used.Width));
}

HFONT GdiHFont(const TFont& Font) {
  static std::map<std::string, HFONT> cache;
  HFONT& f = cache[FontKey(Font)];
  if (!f) {
    const std::wstring name = Widen(Font.Name);
    // A negative height asks GDI for that character height in pixels, not the cell height. Only
    // bold and underline are taken from the style, and the handle is cached and never rebuilt.
    f = CreateFontW(-Font.Height, 0, 0, 0, Font.Bold() ? FW_BOLD : FW_NORMAL, FALSE, Font.Underline(), FALSE,
                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                    DEFAULT_PITCH | FF_SWISS, name.c_str());
  }
  return f;
}

void PrepareGraphics(Gdiplus::Graphics& G) {
  // Unhinted glyphs keep the widths the fonts were designed with, so text
  // measures the same at every size and position.
  G.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
  // Anti-aliased shapes, bicubic scaling, and half-pixel offsets place pixel edges on whole
  // coordinates for fills and images.
  G.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  G.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  G.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
}

void DrawGradientText(Gdiplus::Graphics& G, const std::wstring& Text, const TFont& Font,
                      const Gdiplus::RectF& Rect, TColor From, TColor To,
                      const Gdiplus::StringFormat& Format) {
  // If either end is clNone, the text is drawn solid in the other colour. PaintLabel relies on
  // this by passing clNone as To for plain text.
  if (From == clNone || To == clNone) {
    Gdiplus::SolidBrush brush(ToGdiColor(From == clNone ? To : From));
    PaintText(G, Text, Font, Rect, Format, brush);
    return;
  }
  // The gradient runs across the text actually drawn, not the whole box.
  Gdiplus::RectF bounds = MeasureText(G, Text, Font, Rect, Format);
  // A zero-width measure, as for a line of spaces, would leave the gradient with no extent, so the
  // whole box is used instead.
  if (bounds.Width < 1) bounds = Rect;
  // The brush is one pixel wider on each side, so the end colours fall just outside the first and
  // last glyphs.
  Gdiplus::LinearGradientBrush brush(Gdiplus::RectF(bounds.X - 1, bounds.Y, bounds.Width + 2, bounds.Height),
                                     ToGdiColor(From), ToGdiColor(To), Gdiplus::LinearGradientModeHorizontal);
  PaintText(G, Text, Font, Rect, Format, brush);
}

void PaintLabel(Gdiplus::Graphics& G, TLabel& Label, int X, int Y) {
  TTextFormat format;
  format.SetAlignment(Label.Alignment == TAlignment::taCenter         ? Gdiplus::StringAlignmentCenter
                      : Label.Alignment == TAlignment::taRightJustify ? Gdiplus::StringAlignmentFar
                                                                      : Gdiplus::StringAlignmentNear);
  if (!Label.WordWrap) format.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap);
  // A line that does not wrap may run past the label's box where the face is
  // wider than designed: the room goes on the side away from the alignment,
  // so a right-aligned text still ends at the box's right edge.
  const int slack = Label.WordWrap ? 0 : 200;
  const int left = Label.Alignment == TAlignment::taRightJustify ? X - slack
                   : Label.Alignment == TAlignment::taCenter     ? X - slack / 2
                                                                 : X;
  const Gdiplus::RectF rect(static_cast<Gdiplus::REAL>(left), static_cast<Gdiplus::REAL>(Y),
                            static_cast<Gdiplus::REAL>(Label.Width() + slack),
                            static_cast<Gdiplus::REAL>(Label.Height() + 4));
  // Paragraph by paragraph: an empty line keeps its height.
  const std::wstring text = Widen(Label.Caption());
  Gdiplus::Font* font = GdiFont(Label.Font());
  const Gdiplus::REAL lineHeight = font->GetHeight(&G);
  // While the label blinks, the gradient is skipped and CurrentTextColor is used.
  const bool gradient = Label.GradientFrom != clNone && !Label.Blinking();
  Gdiplus::REAL y = rect.Y;
  std::size_t start = 0;
  // The test uses <= so that a trailing newline still yields a final empty line. An empty caption
  // is a single empty line that only advances y.
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    if (line.empty()) {
      y += lineHeight;
    } else {
      // Each paragraph's box starts at the current y and reaches one line height past the bottom
      // of the label's box, so the last line is not cut off by the running y.
      const Gdiplus::RectF box(rect.X, y, rect.Width, rect.Y + rect.Height - y + lineHeight);
      if (gradient)
        DrawGradientText(G, line, Label.Font(), box, Label.GradientFrom, Label.GradientTo, format);
      else
        DrawGradientText(G, line, Label.Font(), box, Label.CurrentTextColor(), clNone, format);
      const Gdiplus::RectF used = MeasureText(G, line, Label.Font(), box, format);
      // A wrapped paragraph advances by its measured height, and never by less than one line, so
      // the paragraphs after it move down.
      y += std::max(used.Height, lineHeight);
    }
    start = end + 1;
  }
}

void PaintImage(Gdiplus::Graphics& G, TImage& Image, int X, int Y) {
  Gdiplus::Bitmap* bitmap = LoadPicture(Image.Picture().Resource());
  // A picture that is missing or failed to decode draws nothing.
  if (!bitmap) return;
  // Stretch fits the picture to the control. Otherwise it is drawn at its own pixel size, from the
  // top-left, and may overflow the control.
  if (Image.Stretch)
    G.DrawImage(bitmap, X, Y, Image.Width(), Image.Height());
  else
    G.DrawImage(bitmap, X, Y, static_cast<int>(bitmap->GetWidth()), static_cast<int>(bitmap->GetHeight()));
}

void PaintSeparator(Gdiplus::Graphics& G, TSeparator& Separator, int X, int Y) {
  Gdiplus::LinearGradientBrush brush(Gdiplus::Point(X, Y), Gdiplus::Point(X + Separator.Width(), Y),
                                     ToGdiColor(clWhite, 0), ToGdiColor(clWhite, 0));
  Gdiplus::Color colors[] = {ToGdiColor(Separator.LineColor, 0), ToGdiColor(Separator.LineColor),
                             ToGdiColor(Separator.LineColor, 0)};
  Gdiplus::REAL positions[] = {0.0f, 0.5f, 1.0f};
  // The brush's own two colours are replaced by three stops. The 1-pixel line fades from
  // transparent at both ends to full LineColor at the middle.
  brush.SetInterpolationColors(colors, positions, 3);
  G.FillRectangle(&brush, X, Y, Separator.Width(), 1);
}

namespace {
// Corner arcs of diameter 2r are added clockwise from the top-left, and GDI+ joins them with
// straight edges. Width and height should be at least 2r for the corners not to overlap.
void RoundedRect(Gdiplus::GraphicsPath& path, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL w,
                 Gdiplus::REAL h, Gdiplus::REAL r) {
  const Gdiplus::REAL d = r * 2;
  path.AddArc(x, y, d, d, 180, 90);
  path.AddArc(x + w - d, y, d, d, 270, 90);
  path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
  path.AddArc(x, y + h - d, d, d, 90, 90);
  path.CloseFigure();
}
}  // namespace

void PaintProgressBar(Gdiplus::Graphics& G, TProgressBar& Bar, int X, int Y) {
  const Gdiplus::REAL w = static_cast<Gdiplus::REAL>(Bar.Width()),
                      h = static_cast<Gdiplus::REAL>(Bar.Height());
  Gdiplus::GraphicsPath frame;
  RoundedRect(frame, static_cast<Gdiplus::REAL>(X), static_cast<Gdiplus::REAL>(Y), w - 1, h - 1, 4);
  Gdiplus::SolidBrush back(Gdiplus::Color(255, 0xF4, 0xF7, 0xFB));
  G.FillPath(&back, &frame);
  const int percent = Bar.Percent();
  if (percent > 0) {
    // The fill is measured against the interior width, w minus 3. For example, a bar 203 wide at
    // 50 percent fills 100 pixels.
    const Gdiplus::REAL fill = (w - 3) * static_cast<Gdiplus::REAL>(percent) / 100.0f;
    Gdiplus::GraphicsPath bar;
    // The fill is at least 6 wide, so its radius-3 corners still form at low percentages; at 1
    // percent it shows as a 6-pixel stub.
    RoundedRect(bar, static_cast<Gdiplus::REAL>(X) + 1, static_cast<Gdiplus::REAL>(Y) + 1,
                std::max(fill, 6.0f), h - 3, 3);
    // The gradient spans the full bar width, not the fill, so a given point keeps its colour as
    // the bar grows.
    Gdiplus::LinearGradientBrush brush(Gdiplus::PointF(static_cast<Gdiplus::REAL>(X), 0),
                                       Gdiplus::PointF(static_cast<Gdiplus::REAL>(X) + w, 0),
                                       ToGdiColor(Bar.BarFrom), ToGdiColor(Bar.BarTo));
    G.FillPath(&brush, &bar);
  }
  // The frame is stroked after the fill, so the border stays on top of the bar's ends.
  Gdiplus::Pen pen(Gdiplus::Color(255, 0x9A, 0xB4, 0xD0));
  G.DrawPath(&pen, &frame);
  if (Bar.ShowPercent) {
    TTextFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    // The label is the same integer percent used for the fill, followed by a space and a percent
    // sign.
    const std::wstring text = std::to_wstring(percent) + L" %";
    Gdiplus::SolidBrush ink(Gdiplus::Color(255, 0x1A, 0x42, 0x84));
    PaintText(G, text, TFont::Make("Tahoma", 11, true),
              Gdiplus::RectF(static_cast<Gdiplus::REAL>(X), static_cast<Gdiplus::REAL>(Y), w, h), format,
              ink);
  }
}

// Only the rounded frame is drawn here; the box's caption is not painted by this function.
void PaintGroupBox(Gdiplus::Graphics& G, TGroupBox& Box, int X, int Y) {
  Gdiplus::GraphicsPath frame;
  RoundedRect(frame, static_cast<Gdiplus::REAL>(X), static_cast<Gdiplus::REAL>(Y),
              static_cast<Gdiplus::REAL>(Box.Width() - 1), static_cast<Gdiplus::REAL>(Box.Height() - 1), 5);
  Gdiplus::Pen pen(Gdiplus::Color(255, 0xD5, 0xE0, 0xEE));
  G.DrawPath(&pen, &frame);
}

void PaintEditFrame(Gdiplus::Graphics& G, TEdit& Edit, int X, int Y, bool Hot) {
  Gdiplus::SolidBrush fill(ToGdiColor(Edit.Color()));
  G.FillRectangle(&fill, X, Y, Edit.Width(), Edit.Height());
  Gdiplus::Pen pen(ToGdiColor(Hot ? Edit.FrameHotColor : Edit.FrameColor));
  // Smoothing is turned off so the 1-pixel border lands on whole pixels instead of blurring across
  // two. It is then restored to the anti-aliasing PrepareGraphics set, which later paints in the
  // same Graphics expect.
  G.SetSmoothingMode(Gdiplus::SmoothingModeNone);
  G.DrawRectangle(&pen, X, Y, Edit.Width() - 1, Edit.Height() - 1);
  G.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
}

void PaintSkinButton(HDC Dc, TSkinButton& Button, const RECT& Rect, bool Pressed, bool Hot, bool Focused) {
  const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  // The button is drawn into its own buffer and copied to the device context in one call, so no
  // half-drawn state is seen.
  Gdiplus::Bitmap buffer(w, h, PixelFormat32bppPARGB);
  {
    Gdiplus::Graphics g(&buffer);
    PrepareGraphics(g);
    // The "Black" skin: a dark glassy face, lighter under the mouse, darker
    // and shifted when pressed, dimmed when disabled.
    Gdiplus::SolidBrush back(ToGdiColor(clBtnFace));
    g.FillRectangle(&back, 0, 0, w, h);
    const bool enabled = Button.Enabled();
    BYTE top = Hot && enabled ? 0x5C : 0x46, bottom = Hot && enabled ? 0x1C : 0x0E;
    // Pressing swaps the two grey levels, so the gradient runs dark to light.
    if (Pressed) std::swap(top, bottom);
    Gdiplus::GraphicsPath face;
    RoundedRect(face, 0.5f, 0.5f, static_cast<Gdiplus::REAL>(w) - 2, static_cast<Gdiplus::REAL>(h) - 2, 4);
    Gdiplus::LinearGradientBrush fill(
        Gdiplus::PointF(0, 0), Gdiplus::PointF(0, static_cast<Gdiplus::REAL>(h)),
        Gdiplus::Color(255, top, top, top), Gdiplus::Color(255, bottom, bottom, bottom));
    g.FillPath(&fill, &face);
    // A highlight across the upper half gives the glass look.
    Gdiplus::GraphicsPath gloss;
    RoundedRect(gloss, 2, 2, static_cast<Gdiplus::REAL>(w) - 5, static_cast<Gdiplus::REAL>(h) / 2 - 2, 3);
    // The gloss is fainter when pressed: alpha 10 instead of 34.
    Gdiplus::SolidBrush shine(Gdiplus::Color(Pressed ? 10 : 34, 255, 255, 255));
    g.FillPath(&shine, &gloss);
    Gdiplus::Pen border(Focused && enabled ? Gdiplus::Color(255, 0xE0, 0x8A, 0x1E)
                                           : Gdiplus::Color(255, 0, 0, 0));
    g.DrawPath(&border, &face);

    const std::wstring caption = Widen(Button.Caption());
    // The accelerator's "&" is not drawn; like the system with keyboard cues
    // hidden, the letter is not underlined either.
    std::wstring shown;
    for (std::size_t i = 0; i < caption.size(); ++i) {
      // An ampersand skips to the next character, so "&File" shows "File" and "&&" shows one "&".
      // A lone "&" at the end is kept.
      if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
      shown += caption[i];
    }
    const TTextFormat format;
    const Gdiplus::RectF measured = MeasureText(
        g, shown, Button.Font(), Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(w), 100), format);
    Gdiplus::Bitmap* glyph = LoadPicture(Button.Glyph().Resource());
    // A glyph always takes a 16 by 16 square with a 6-pixel gap, whatever the bitmap's own size.
    const int glyphW = glyph ? 16 : 0, gap = glyph ? 6 : 0;
    const Gdiplus::REAL total = measured.Width + static_cast<Gdiplus::REAL>(glyphW + gap);
    // Text and glyph are centred together. With w 100, text 40 and a glyph, the total is 62 and x
    // starts at 19; pressing moves everything 1 pixel right and down.
    Gdiplus::REAL x = (static_cast<Gdiplus::REAL>(w) - total) / 2 + (Pressed ? 1 : 0);
    const Gdiplus::REAL y = (static_cast<Gdiplus::REAL>(h) - measured.Height) / 2 + (Pressed ? 1 : 0);
    const int glyphY = (h - 16) / 2 + (Pressed ? 1 : 0);
    Gdiplus::ImageAttributes dim;
    // When disabled, the glyph is drawn grey using weighted RGB sums, at 0.45 of its alpha.
    Gdiplus::ColorMatrix grey = {{{0.3f, 0.3f, 0.3f, 0, 0},
                                  {0.59f, 0.59f, 0.59f, 0, 0},
                                  {0.11f, 0.11f, 0.11f, 0, 0},
                                  {0, 0, 0, 0.45f, 0},
                                  {0, 0, 0, 0, 1}}};
    dim.SetColorMatrix(&grey);
    auto drawGlyph = [&](Gdiplus::REAL gx) {
      if (!glyph) return;
      const Gdiplus::Rect dest(static_cast<int>(gx), glyphY, 16, 16);
      if (enabled)
        g.DrawImage(glyph, dest, 0, 0, static_cast<int>(glyph->GetWidth()),
                    static_cast<int>(glyph->GetHeight()), Gdiplus::UnitPixel);
      else
        g.DrawImage(glyph, dest, 0, 0, static_cast<int>(glyph->GetWidth()),
                    static_cast<int>(glyph->GetHeight()), Gdiplus::UnitPixel, &dim);
    };
    if (Button.GlyphPosition == TGlyphPosition::gpLeft) {
      drawGlyph(x);
      // For a left glyph, the text starts after the glyph and the gap: 41 in the example above.
      x += static_cast<Gdiplus::REAL>(glyphW + gap);
    }
    Gdiplus::SolidBrush ink(enabled ? Gdiplus::Color(255, 255, 255, 255)
                                    : Gdiplus::Color(255, 0x7A, 0x7A, 0x7A));
    // The text rect is 4 wider and 2 taller than measured, so the fake-bold pass and rounding are
    // not clipped.
    PaintText(g, shown, Button.Font(), Gdiplus::RectF(x, y, measured.Width + 4, measured.Height + 2), format,
              ink);
    if (Button.GlyphPosition == TGlyphPosition::gpRight)
      drawGlyph(x + measured.Width + static_cast<Gdiplus::REAL>(gap) - 4);
  }
  // The buffer is copied at the rect's position on the device context, at its own size.
  Gdiplus::Graphics screen(Dc);
  screen.DrawImage(&buffer, Rect.left, Rect.top, w, h);
}

}  // namespace velmorak::win32
