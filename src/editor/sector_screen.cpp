#include "editor/sector_screen.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/cp866.h"
#include "base/encodings.h"
#include "base/number_format.h"
#include "base/utf8_reading.h"
#include "editor/sector_text.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

// Help rows for the pages 0 plain keys, 1 Shift, 2 Ctrl, 3 Alt.
struct HelpPage {
  std::string_view row24;
  std::string_view row25;
};
constexpr std::array<HelpPage, 4> kHelpPages = {{
    {" F1-Помощь  F2-Сохр.в файл  F3-Копир.в буф.  F4-Ред/Просм.  Tab-Ред.код/симв.",
     " F5-Сектор...  F7-Поиск...  F8-Кодировка  F9-Показать как...  F10-Выход"},
    {" SHFT: F2-Сохр.измен.  F7-Продолж.поиск  F5-Кластер...", ""},
    {" CTRL: F2-Считать из файла  F3-Вставить из буф.  PgUp/PgDn-Пред./след.сектор",
     "       F5-В FAT на кластер..."},
    {" ALT:  F2-Сохр.в файл неск.секторов  F5-По цепочке FAT  F9-Dec<->Hex", ""},
}};

constexpr std::string_view kRuler =
    "────────0──1──2──3────4──5──6──7────8──9──A──B────C──D──E──F───0123456789ABCDEF─";
constexpr std::array<std::string_view, 4> kEncodingNames = {"DOS", "Win", "Uni", "UTF"};

// The texts of this screen in code page 866 and the current language.
struct ScreenTexts {
  std::string sector = "Сектор: "_dos;
  std::string address = "Адрес "_dos;
  std::string ruler = Cp866FromUtf8(kRuler);
  std::array<std::string, 4> row24, row25;
  ScreenTexts() {
    for (std::size_t i = 0; i < kHelpPages.size(); ++i) {
      row24[i] = DosText(kHelpPages[i].row24);
      row25[i] = DosText(kHelpPages[i].row25);
    }
  }
};

ScreenTexts Texts() { return {}; }

int HexColumn(int byteInRow) { return 8 + 3 * byteInRow + 2 * (byteInRow / 4); }

// An encoding out of range shows as DOS.
std::uint8_t ShownEncoding(const ViewerState& v) {
  return v.encoding >= kDos && v.encoding <= kUtf ? v.encoding : static_cast<std::uint8_t>(kDos);
}

// The byte the title's address names: the cursor's while editing, else the
// window's first.
std::uint16_t FocusOffset(const ViewerState& v) { return v.editMode == kViewing ? v.topOffset : v.cursorOffset; }

// The 16 bytes of a dump row in hex, a "-" between each group of four.
std::string HexCells(const Sector& sector, std::uint16_t r) {
  std::string cells;
  for (int i = 0; i < 16; ++i) {
    cells += HexByte(sector[r + i]) + " ";
    if (i == 3 || i == 7 || i == 11) cells += "- ";
  }
  return cells;
}

std::uint8_t CharacterCell(const Sector& sector, int offset, std::uint8_t encoding) {
  if (encoding == kUni) {
    // The byte after the last one of the sector counts as 00h.
    std::uint8_t next = offset + 1 < kSectorSize ? sector[offset + 1] : 0;
    return UniScreenChar(sector[offset], next);
  }
  if (encoding == kUtf) return Utf8ScreenChar(sector.data(), kSectorSize, offset);
  return ScreenChar(sector[offset], encoding);
}

// The character column of a dump row: one cell per byte in the encoding.
std::string CharacterColumn(const Sector& sector, std::uint16_t r, std::uint8_t encoding) {
  std::string cells;
  for (int offset = r; offset < r + 16; ++offset) cells += static_cast<char>(CharacterCell(sector, offset, encoding));
  return cells;
}

void DrawTitleRow(const Program& program) {
  Console& console = program.console;
  console.MoveCursor(1, 1);
  console.ClearToEndOfRow();
  console.Write(TitleText(program.drive, program.viewer, program.sectorBuffer));
  console.EndLine();
}

// The rulers and the 20 dump rows between them, rows 2 to 23.
void DrawDumpRows(const Program& program) {
  Console& console = program.console;
  const ViewerState& v = program.viewer;
  const std::string ruler = Texts().ruler;
  console.Write(ruler);
  for (int k = 0; k < 20; ++k) {
    console.Write(DumpLine(program.sectorBuffer, static_cast<std::uint16_t>(v.topOffset + 16 * k), ShownEncoding(v)));
    console.EndLine();
  }
  console.Write(ruler);
  console.ClearToEndOfRow();
}

// The key help of the page shown, or the notice in its place.
void DrawPromptRows(const Program& program) {
  Console& console = program.console;
  if (!program.notice.empty()) {
    ShowPrompt(console, program.notice);
    return;
  }
  const ScreenTexts texts = Texts();
  std::size_t page = program.viewer.helpPage % kHelpPages.size();
  console.Write(texts.row24[page]);
  console.EndLine();
  console.Write(texts.row25[page]);
  console.ClearToEndOfRow();
}

// Where the next edit lands; out of the way on the last row while viewing.
void PlaceCursor(const Program& program) {
  const ViewerState& v = program.viewer;
  int d = v.cursorOffset - v.topOffset;
  if (v.editMode == kHexEditing)
    program.console.MoveCursor(HexColumn(d % 16) + (v.lowNibble ? 1 : 0), 3 + d / 16);
  else if (v.editMode == kCharEditing)
    program.console.MoveCursor(64 + v.cursorOffset % 16, 3 + d / 16);
  else
    program.console.MoveCursor(1, 25);
}

}  // namespace

std::string BitPattern(std::uint8_t value) {
  std::string bits;
  for (int bit = 7; bit >= 0; --bit) {
    bits += (value >> bit) & 1 ? '1' : '0';
    if (bit == 4) bits += '-';
  }
  return bits;
}

std::string DumpLine(const Sector& sector, std::uint16_t r, std::uint8_t encoding) {
  return " " + HexWord(r) + ": " + HexCells(sector, r) + "  " + CharacterColumn(sector, r, encoding);
}

std::string TitleText(const DriveValues& drive, const ViewerState& v, const Sector& sector) {
  const ScreenTexts texts = Texts();
  const std::uint16_t focus = FocusOffset(v);
  const std::uint8_t b = sector[focus];
  std::string title = (v.modified ? "*" : " ") + texts.sector + SectorHex(drive, v.currentSector) + drive.sizeText;
  std::string address = HexWord(focus) + ": " + HexByte(b) + " = " + BitPattern(b);
  // The title ends in column 79, so it never wraps into row 2. A longer size
  // text (seven integer digits of megabytes) takes blanks from before the
  // encoding name; one blank always stays. On a drive whose numbers need more
  // digits than that leaves room for, the word "Адрес" gives up its place.
  constexpr std::size_t kTitleWidth = kScreenColumns - 1;
  std::string_view name = kEncodingNames[ShownEncoding(v) - 1];
  std::string labelled = "  " + texts.address + address;
  if (drive.Wide() && title.size() + labelled.size() + 1 + name.size() > kTitleWidth)
    title += " " + address;
  else
    title += labelled;
  std::size_t fixed = title.size() + name.size();
  std::size_t blanks = fixed < kTitleWidth ? std::min<std::size_t>(4, kTitleWidth - fixed) : 1;
  title += std::string(blanks, ' ');
  title += name;
  title.resize(std::min(title.size(), kTitleWidth));
  return title;
}

void DrawSectorScreen(const Program& program) {
  DrawTitleRow(program);
  DrawDumpRows(program);
  DrawPromptRows(program);
  PlaceCursor(program);
}

}  // namespace glim2
