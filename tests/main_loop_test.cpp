/*
 * Runs the editor's main loop on scripted keys and checks the state, the sector buffer, the disk,
 * the bells and the screens it leaves. A test builds a Harness, gives the disk its contents before
 * StartUp, may then overwrite the viewer state by hand, queues keys and calls Run. Run returns
 * true when F10 or Alt-X ends the loop and false when the keys run out, so a script that expects
 * true ends with one of those. At builds a state and Fields turns it into text for comparison,
 * while SeenWithRow24 looks for prompts among the screens recorded at each key read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/editor_commands.h"
#include "support/harness.h"

namespace glim2::test {
namespace {

// The fields of the editor's state that the keys change, as one comparable text.
std::string Fields(const ViewerState& v) {
  // A mismatch prints both states in full, so a failure shows each field that went wrong at once.
  // Flags and byte-sized fields come out as numbers. The sector buffer is not part of this text,
  // and tests that care about it compare it separately.
  return "sector " + std::to_string(v.currentSector) + ", cursor " + std::to_string(v.cursorOffset) +
         ", top " + std::to_string(v.topOffset) + ", mode " + std::to_string(v.editMode) + ", low " +
         std::to_string(v.lowNibble) + ", modified " + std::to_string(v.modified) + ", encoding " +
         std::to_string(v.encoding) + ", help " + std::to_string(v.helpPage);
}

// The defaults are viewing, the high digit, no edits, the DOS encoding and help page 0, so a table
// row spells out only what differs from them.
ViewerState At(std::int32_t sector, std::uint16_t cursor, std::uint16_t top, std::uint8_t mode = kViewing,
               bool low = false, bool modified = false, std::uint8_t encoding = kDos, std::uint8_t help = 0) {
  return {.currentSector = sector,
          .cursorOffset = cursor,
          .topOffset = top,
          .editMode = mode,
          .lowNibble = low,
          .modified = modified,
          .encoding = encoding,
          .helpPage = help};
}

std::string Blank(std::size_t n) { return std::string(n, ' '); }
// A prompt row as it stands on the screen: from column 2, the rest blank.
std::string PromptRow(const std::string& utf8) { return " " + utf8 + Blank(79 - Cp866FromUtf8(utf8).size()); }

// The screen at the first key read whose row 24 begins with the text.
const ScreenModel* SeenWithRow24(const Harness& h, const std::string& utf8) {
  // rfind with position 0 can match at the start of the row only, which makes it a prefix test.
  // The pointer returned leads into the harness's own record, so it must not outlive the harness;
  // it is null when no recorded screen matches.
  for (const auto& screen : h.console.seen)
    if (screen.RowUtf8(24).rfind(utf8, 0) == 0) return &screen;
  return nullptr;
}

// One row of the key table: the keys are pressed in order from the state before, and the state
// after must match in every field that Fields prints.
struct KeyCase {
  const char* name;
  ViewerState before;
  std::vector<KeyCode> keys;
  ViewerState after;
};

// Typed digits for a line input, then Enter.
std::vector<KeyCode> Line(std::vector<KeyCode> keys, const std::string& text) {
  // The cast keeps a character code within 0 to 255 where char is signed; a negative value would
  // turn into some other key code. An empty text adds Enter alone, which is how the table submits
  // an empty line.
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  keys.push_back(kEnter);
  return keys;
}

// The window shows 320 bytes in rows of 16, so its top runs from 0 to 192, where the last row ends
// at byte 511. While viewing, Up, Down, Home and End scroll the window, and the cursor moves only
// when it would stand above the top; while editing, these keys move the cursor and the window
// follows.
TEST(MainLoop, KeyTable) {
  // Some rows traced: Down from 319 gives 335, one row below a window at 0, so the top becomes 16
  // and Home then puts the cursor on 16. Ctrl-Right goes to the next multiple of four, 5 to 8, but
  // stays within the last group, so 509 gives 508. Ctrl-Left goes to the group before the cursor's
  // own, so 5 gives 0 and 8 gives 4. A refused F5 keeps the sector yet still resets cursor and top
  // to 0, while an empty line leaves both alone.
  const KeyCase cases[] = {
      {"F1", At(0, 0, 0), {kF1}, At(0, 0, 0, kViewing, false, false, kDos, 1)},
      {"F1 after page 3", At(0, 0, 0, kViewing, false, false, kDos, 3), {kF1}, At(0, 0, 0)},
      {"F4 into hex editing", At(0, 0, 0), {kF4}, At(0, 0, 0, kHexEditing)},
      {"F4 out of hex editing", At(0, 0, 0, kHexEditing), {kF4}, At(0, 0, 0)},
      {"F4 out of character editing", At(0, 0, 0, kCharEditing), {kF4}, At(0, 0, 0)},
      {"Tab hex to characters", At(0, 0, 0, kHexEditing), {kTab}, At(0, 0, 0, kCharEditing)},
      {"Tab characters to hex", At(0, 0, 0, kCharEditing, true), {kTab}, At(0, 0, 0, kHexEditing, true)},
      {"Tab while viewing", At(0, 0, 0), {kTab}, At(0, 0, 0)},
      {"Up editing", At(0, 20, 0, kHexEditing), {kUp}, At(0, 4, 0, kHexEditing)},
      {"Up editing below 16", At(0, 15, 0, kHexEditing), {kUp}, At(0, 15, 0, kHexEditing)},
      {"Up editing scrolls", At(0, 20, 16, kCharEditing), {kUp}, At(0, 4, 0, kCharEditing)},
      {"Up viewing", At(0, 32, 32), {kUp}, At(0, 32, 16)},
      {"Up viewing at the top", At(0, 0, 0), {kUp}, At(0, 0, 0)},
      {"Down editing from 496", At(0, 496, 192, kHexEditing), {kDown}, At(0, 496, 192, kHexEditing)},
      {"Down editing from 495", At(0, 495, 192, kHexEditing), {kDown}, At(0, 511, 192, kHexEditing)},
      {"Down viewing at 192", At(0, 192, 192), {kDown}, At(0, 192, 192)},
      {"Down viewing pulls the cursor", At(0, 0, 0), {kDown}, At(0, 16, 16)},
      {"Right viewing", At(0, 5, 0), {kRight}, At(0, 5, 0)},
      {"Left viewing", At(0, 5, 0, kViewing, true), {kLeft}, At(0, 5, 0, kViewing, true)},
      {"Right to the low digit", At(0, 5, 0, kHexEditing), {kRight}, At(0, 5, 0, kHexEditing, true)},
      {"Right to the next byte", At(0, 5, 0, kHexEditing, true), {kRight}, At(0, 6, 0, kHexEditing)},
      {"Right at 511", At(0, 511, 192, kHexEditing, true), {kRight}, At(0, 511, 192, kHexEditing, true)},
      {"Right in characters", At(0, 5, 0, kCharEditing, true), {kRight}, At(0, 6, 0, kCharEditing)},
      {"Right in characters at 511", At(0, 511, 192, kCharEditing), {kRight}, At(0, 511, 192, kCharEditing)},
      {"Left to the high digit", At(0, 5, 0, kHexEditing, true), {kLeft}, At(0, 5, 0, kHexEditing)},
      {"Left to the byte before", At(0, 5, 0, kHexEditing), {kLeft}, At(0, 4, 0, kHexEditing, true)},
      {"Left at 0", At(0, 0, 0, kHexEditing), {kLeft}, At(0, 0, 0, kHexEditing)},
      {"Left in characters", At(0, 5, 0, kCharEditing), {kLeft}, At(0, 4, 0, kCharEditing, true)},
      {"Left in characters scrolls", At(0, 16, 16, kCharEditing), {kLeft}, At(0, 15, 0, kCharEditing, true)},
      {"Ctrl-Right from 5", At(0, 5, 0, kHexEditing, true), {kCtrlRight}, At(0, 8, 0, kHexEditing)},
      {"Ctrl-Right from 509", At(0, 509, 192, kHexEditing), {kCtrlRight}, At(0, 508, 192, kHexEditing)},
      {"Ctrl-Right viewing", At(0, 5, 0, kViewing, true), {kCtrlRight}, At(0, 5, 0, kViewing, true)},
      {"Ctrl-Left from 5", At(0, 5, 0, kCharEditing, true), {kCtrlLeft}, At(0, 0, 0, kCharEditing)},
      {"Ctrl-Left from 8", At(0, 8, 0, kHexEditing), {kCtrlLeft}, At(0, 4, 0, kHexEditing)},
      {"Ctrl-Left from 2", At(0, 2, 0, kHexEditing), {kCtrlLeft}, At(0, 0, 0, kHexEditing)},
      {"Ctrl-Left viewing", At(0, 5, 0), {kCtrlLeft}, At(0, 5, 0)},
      {"Down from 319, then Home", At(0, 319, 0, kHexEditing), {kDown, kHome}, At(0, 16, 16, kHexEditing)},
      {"Home viewing", At(0, 100, 64), {kHome}, At(0, 100, 0)},
      {"End editing at 192", At(0, 200, 192, kHexEditing), {kEnd}, At(0, 511, 192, kHexEditing)},
      {"End editing at 0", At(0, 5, 0, kCharEditing), {kEnd}, At(0, 319, 0, kCharEditing)},
      {"End viewing raises the cursor", At(0, 10, 0), {kEnd}, At(0, 192, 192)},
      {"End viewing keeps a cursor below", At(0, 250, 0), {kEnd}, At(0, 250, 192)},
      {"PgUp viewing", At(0, 300, 192), {kPgUp}, At(0, 0, 0)},
      {"PgUp editing", At(0, 300, 192, kHexEditing, true), {kPgUp}, At(0, 0, 0, kHexEditing, true)},
      {"PgDn viewing", At(0, 5, 0), {kPgDn}, At(0, 192, 192)},
      {"PgDn hex", At(0, 5, 0, kHexEditing), {kPgDn}, At(0, 192, 192, kHexEditing)},
      {"PgDn characters", At(0, 511, 192, kCharEditing), {kPgDn}, At(0, 192, 192, kCharEditing)},
      {"Ctrl-PgUp", At(5, 40, 32, kHexEditing), {kCtrlPgUp}, At(4, 40, 32, kHexEditing)},
      {"Ctrl-PgUp at 0", At(0, 40, 32), {kCtrlPgUp}, At(0, 40, 32)},
      {"Ctrl-PgDn", At(5, 40, 32, kCharEditing), {kCtrlPgDn}, At(6, 40, 32, kCharEditing)},
      {"Ctrl-PgDn on the last sector", At(63, 0, 0), {kCtrlPgDn}, At(63, 0, 0)},
      {"Ctrl-PgDn discards edits", At(5, 0, 0, kViewing, false, true), {kCtrlPgDn}, At(6, 0, 0)},
      {"F5", At(0, 300, 192, kHexEditing, true), Line({kF5}, "10"), At(10, 0, 0, kHexEditing, true)},
      {"F5 relative", At(5, 0, 0), Line({kF5}, "+3"), At(8, 0, 0)},
      {"F5 relative backwards", At(5, 0, 0), Line({kF5}, "-$2"), At(3, 0, 0)},
      {"F5 before sector 0", At(5, 40, 32), Line({kF5}, "-10"), At(5, 0, 0)},  // refused like the end
      {"F5 empty line", At(5, 40, 32), Line({kF5}, ""), At(5, 40, 32)},
      {"F5 beyond the drive", At(5, 300, 192, kHexEditing), Line({kF5}, "64"), At(5, 0, 0, kHexEditing)},
      {"Backspace without history", At(0, 0, 0), {kBackspace}, At(0, 0, 0)},
      {"F8", At(0, 0, 0), {kF8}, At(0, 0, 0, kViewing, false, false, kWin)},
      {"F8 twice", At(0, 0, 0), {kF8, kF8}, At(0, 0, 0, kViewing, false, false, kUni)},
      {"F8 after Uni", At(0, 0, 0, kViewing, false, false, kUni), {kF8}, At(0, 0, 0, kViewing, false, false, kUtf)},
      {"F8 after UTF", At(0, 0, 0, kViewing, false, false, kUtf), {kF8}, At(0, 0, 0)},
      {"F3", At(0, 0, 0), {kF3}, At(0, 0, 0)},
      {"Ctrl-F3", At(0, 0, 0), {kCtrlF3}, At(0, 0, 0, kViewing, false, true)},
      {"Shift-F2 unmodified asks nothing",
       At(0, 0, 0),
       {kShiftF2, kF1},
       At(0, 0, 0, kViewing, false, false, kDos, 1)},
      {"a character while viewing", At(0, 0, 0), {'a', '7', kEnter}, At(0, 0, 0)},
      {"other extended keys",
       At(0, 5, 0, kHexEditing),
       {kF6, kInsert, kDelete, kCtrlHome},
       At(0, 5, 0, kHexEditing)},
  };
  for (const auto& c : cases) {
    Harness h;
    h.StartUp();
    // Only the viewer state is replaced here, after StartUp. The buffer keeps what start-up left
    // in it, so a row that begins on sector 5 has not read that sector; the checks below do not
    // look at the buffer.
    h.program.viewer = c.before;
    for (KeyCode key : c.keys) h.console.Press(key);
    h.console.Press(kF10);
    EXPECT_TRUE(h.Run()) << c.name;
    EXPECT_EQ(Fields(h.program.viewer), Fields(c.after)) << c.name;
    EXPECT_TRUE(h.ChangedSectors().empty()) << c.name;
    // Silence is part of each row's result: a refused F5 does not ring, and Shift-F2 without edits
    // asks no question. In that row the F1 that follows turns the help page, where a question
    // would have taken it as the answer.
    EXPECT_EQ(h.console.screen.bells, 0) << c.name;
  }
}

TEST(MainLoop, EveryExtendedKeyOfTheTableHasACommandAndNoTypedCharacterHasOne) {
  const KeyCode bound[] = {kF1,      kF4,      kUp,    kDown,  kLeft,     kRight,    kCtrlRight, kCtrlLeft,
                           kHome,    kEnd,     kPgUp,  kPgDn,  kCtrlPgUp, kCtrlPgDn, kShiftF5,   kCtrlF5,
                           kAltF5,   kF5,      kAltF9, kF9,    kF8,       kF3,       kCtrlF3,    kF7,
                           kShiftF7, kShiftF2, kF2,    kAltF2, kCtrlF2};
  for (KeyCode key : bound) EXPECT_NE(FindKeyCommand(key), nullptr) << key;
  // Tab and Backspace are the two codes below 256 that carry commands. A command on any other
  // would run when that character is typed into a sector, and this covers the upper half, where
  // the Cyrillic letters stand.
  for (KeyCode key = 0; key < 256; ++key)
    EXPECT_EQ(FindKeyCommand(key) != nullptr, key == kTab || key == kBackspace) << key;
}

TEST(MainLoop, F10AndAltXEndTheLoopAtOnce) {
  for (KeyCode end : {kF10, kAltX}) {
    Harness h;
    h.StartUp();
    // F4 before the ending key shows that earlier commands have run and their effect stays; F1
    // after it must remain in the queue.
    h.console.Press(kF4).Press(end).Press(kF1);
    EXPECT_TRUE(h.Run());
    EXPECT_EQ(h.console.keys.size(), 1u);  // F1 was never read
    EXPECT_EQ(h.program.viewer.editMode, kHexEditing);
  }
}

TEST(MainLoop, HexEditing) {
  Harness h;
  h.FillDistinct();
  h.StartUp();
  Sector expected = h.program.sectorBuffer;
  // 4 and a make 4A in byte 0, G is no hex digit and is skipped, F sets the high digit of byte 1,
  // z is skipped, and 0 completes F0. A skipped key moves neither the cursor nor the digit
  // position, so the cursor ends on byte 2 at its high digit.
  h.console.Press(kF4).Type("4aGFz0");
  expected[0] = 0x4A;
  expected[1] = 0xF0;
  h.console.Press(kF10);
  EXPECT_TRUE(h.Run());
  EXPECT_EQ(h.program.sectorBuffer, expected);
  EXPECT_EQ(Fields(h.program.viewer), Fields(At(0, 2, 0, kHexEditing, false, true)));
  EXPECT_TRUE(h.ChangedSectors().empty());  // leaving discards the edits
}

TEST(MainLoop, HexEditingOnTheLastByteStaysThere) {
  Harness h;
  h.StartUp();
  h.program.viewer = At(0, 511, 192, kHexEditing);
  // With no byte after 511, a completed byte leaves the cursor in place and returns it to the high
  // digit, so a third digit starts the same byte over. The cursor must not run past the buffer.
  h.console.Type("123").Press(kF10);
  EXPECT_TRUE(h.Run());
  EXPECT_EQ(h.program.sectorBuffer[511], 0x32);  // 12h, then 3 replaced the high digit
  EXPECT_EQ(h.program.sectorBuffer[510], 0x00);
  EXPECT_EQ(Fields(h.program.viewer), Fields(At(0, 511, 192, kHexEditing, true, true)));

  // An even number of digits ends on the high digit again, where the three typed above ended on
  // the low one.
  Harness two;
  two.StartUp();
  two.program.viewer = At(0, 511, 192, kHexEditing);
  two.console.Type("AB").Press(kF10);
  EXPECT_TRUE(two.Run());
  EXPECT_EQ(two.program.sectorBuffer[511], 0xAB);
  EXPECT_EQ(Fields(two.program.viewer), Fields(At(0, 511, 192, kHexEditing, false, true)));
}

TEST(MainLoop, CharacterEditingStoresEveryCharacterFrom32Up) {
  Harness h;
  h.FillDistinct();
  h.StartUp();
  Sector expected = h.program.sectorBuffer;
  // Control characters are ignored; Cyrillic letters are stored, even those
  // whose codes are also the low byte of a function key's code.
  h.console.Press(kF4).Press(kTab).Type("H\x01\x1b\x1f\r\n").Type("иСбша ~").Press(0xFF);
  // These are the code page 866 bytes of the typed text, without the five control characters. Nine
  // bytes are stored, which puts the cursor on 9; the Left pressed below brings it to 8 and sets
  // the low-digit flag, as it does in the key table.
  const std::uint8_t typed[] = {'H', 0xA8, 0x91, 0xA1, 0xE8, 0xA0, ' ', '~', 0xFF};
  std::copy(std::begin(typed), std::end(typed), expected.begin());
  // The extended keys still run their commands.
  h.console.Press(kF8).Press(kF1).Press(kLeft);
  h.console.Press(kF10);
  EXPECT_TRUE(h.Run());
  EXPECT_EQ(h.program.sectorBuffer, expected);
  EXPECT_EQ(Fields(h.program.viewer), Fields(At(0, 8, 0, kCharEditing, true, true, kWin, 1)));
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST(MainLoop, TypedCyrillicIsWrittenBack) {
  Harness h;
  h.FillDistinct();
  h.StartUp();
  // Y agrees to save and N declines the second question, which offers to cancel the write, so YN
  // is the pair that writes.
  h.console.Press(kF4).Press(kTab).Type("иСбша").Press(kShiftF2).Type("YN").Press(kF10);
  EXPECT_TRUE(h.Run());
  EXPECT_EQ(h.ChangedSectors(), std::vector<std::int64_t>{0});
  const std::uint8_t typed[] = {0xA8, 0x91, 0xA1, 0xE8, 0xA0};
  // The whole sector is compared, so the write must carry the untouched bytes back as they were
  // and not just the five typed ones.
  for (int i = 0; i < kSectorSize; ++i) EXPECT_EQ(h.disk.Sector(0)[i], i < 5 ? typed[i] : h.original[i]) << i;
  EXPECT_FALSE(h.program.viewer.modified);
}

TEST(MainLoop, F4FromCharacterEditingGoesToViewing) {
  Harness h;
  h.StartUp();
  // From character editing F4 leads to viewing, not back to hex. The A tells the modes apart: hex
  // editing would make byte 0 A0h and character editing 41h, while viewing leaves it 0.
  h.console.Press(kF4).Press(kTab).Press(kF4).Type("A").Press(kF10);
  EXPECT_TRUE(h.Run());
  EXPECT_EQ(h.program.viewer.editMode, kViewing);
  EXPECT_FALSE(h.program.viewer.modified);  // "A" while viewing changes nothing
  EXPECT_EQ(h.program.sectorBuffer[0], 0);
}

TEST(MainLoop, ShiftF2Answers) {
  struct Case {
    const char* answers;
    bool written;
  };
  // Only y then n, in either case, writes. Enter does not stand for the letter in brackets at
  // either question. In nN the first n already ends the dialogue, so N reaches the loop in hex
  // editing, where it is no digit and is ignored.
  const Case cases[] = {{"YN", true}, {"yn", true},  {"Y\r", false},  {"\r", false},
                        {"N", false}, {"YY", false}, {"\x1b", false}, {"nN", false}};
  for (const auto& c : cases) {
    Harness h;
    h.FillDistinct();
    h.StartUp();
    // Working on sector 1 shows that the write goes to the current sector and not to the start of
    // the disk. The 7 replaces the high digit of its first byte, and the low digit must survive.
    h.console.Press(kCtrlPgDn).Press(kF4).Type("7").Press(kShiftF2).Type(c.answers).Press(kF10);
    EXPECT_TRUE(h.Run()) << c.answers;
    EXPECT_EQ(h.program.viewer.modified, !c.written) << c.answers;
    if (c.written) {
      EXPECT_EQ(h.ChangedSectors(), std::vector<std::int64_t>{1}) << c.answers;
      EXPECT_EQ(h.disk.Sector(1)[0], (h.original[512] & 0x0F) | 0x70);
      for (int i = 1; i < kSectorSize; ++i) EXPECT_EQ(h.disk.Sector(1)[i], h.original[512 + i]) << i;
    } else {
      EXPECT_TRUE(h.ChangedSectors().empty()) << c.answers;
      // An unchanged disk alone would not rule out a write of identical bytes, so the log of
      // writes must be empty too.
      EXPECT_TRUE(h.disk.writes.empty()) << c.answers;
    }
    // Each question rings once; the questions stand from column 2 of row 24.
    EXPECT_EQ(h.console.screen.bells, c.answers[0] == 'Y' || c.answers[0] == 'y' ? 2 : 1) << c.answers;
    EXPECT_NE(SeenWithRow24(h, PromptRow("Действительно сохранить изменения? [Y]: ")), nullptr);
  }
}

TEST(MainLoop, ShiftF2SecondQuestionAndClearedPromptLines) {
  Harness h;
  h.StartUp();
  // Y passes the first question, so F1 arrives as the answer to the second, and any answer but N
  // there means no write. Had F1 reached the loop instead, the help page would be 1.
  h.console.Press(kF4).Type("1").Press(kShiftF2).Type("Y").Press(kF1).Press(kF10);
  EXPECT_TRUE(h.Run());
  EXPECT_NE(SeenWithRow24(h, PromptRow("Отменить запись? [N]: ")), nullptr);
  // F1 answered the second question: nothing written, and the next key is
  // read on the sector screen with help page 0 back on rows 24 and 25.
  EXPECT_TRUE(h.program.viewer.modified);
  EXPECT_TRUE(h.disk.writes.empty());
  EXPECT_EQ(h.program.viewer.helpPage, 0);
  // The last recorded screen is the one on display when F10 was read, after the dialogue had
  // closed.
  EXPECT_EQ(h.console.seen.back().Row(24).substr(0, 10), " F1-Помощь"_dos);
}

TEST(MainLoop, AFailedWriteRingsOnceAndKeepsTheEdits) {
  Harness h;
  h.FillDistinct();
  h.StartUp();
  // The failure is set for sector 0 after StartUp has read it, and affects writes only, so the
  // editing itself goes on as usual.
  h.disk.failWrite.insert(0);
  h.console.Press(kF4).Type("7").Press(kShiftF2).Type("YN").Press(kF10);
  EXPECT_TRUE(h.Run());
  EXPECT_EQ(h.console.screen.bells, 3);  // two questions, one failure
  // The flag has to stay set after a failure, or the edits would count as saved while the disk
  // still holds the old bytes.
  EXPECT_TRUE(h.program.viewer.modified);
  EXPECT_EQ(h.program.sectorBuffer[0] >> 4, 7);
  EXPECT_TRUE(h.ChangedSectors().empty());
  EXPECT_TRUE(h.disk.writes.empty());
}

TEST(MainLoop, CopyASectorOntoTheNext) {
  Harness h;
  h.FillDistinct();
  h.StartUp();
  // F3 takes sector 0 into the copy buffer, which survives the move to sector 1. Ctrl-F3 pastes it
  // there and marks the sector modified; without that mark Shift-F2 would ask nothing and write
  // nothing.
  h.console.Press(kF3).Press(kCtrlPgDn).Press(kCtrlF3).Press(kShiftF2).Type("YN").Press(kF10);
  EXPECT_TRUE(h.Run());
  EXPECT_EQ(h.ChangedSectors(), std::vector<std::int64_t>{1});
  EXPECT_TRUE(std::equal(h.disk.Sector(1), h.disk.Sector(1) + kSectorSize, h.original.begin()));
  EXPECT_EQ(Fields(h.program.viewer), Fields(At(1, 0, 0)));
}

TEST(MainLoop, PasteOfAnUntouchedCopyBufferZeroFills) {
  Harness h;
  // The disk needs contents first: on a blank one the buffer would be zero already, and the check
  // would pass without a paste.
  h.FillDistinct();
  h.StartUp();
  h.console.Press(kCtrlF3).Press(kF10);
  EXPECT_TRUE(h.Run());
  EXPECT_EQ(h.program.sectorBuffer, Sector{});
  EXPECT_TRUE(h.program.viewer.modified);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST(MainLoop, NumberConverter) {
  struct Case {
    std::int32_t sector;
    const char* entry;
    const char* shown;  // row 24 while the result waits for a key; null: no result
  };
  // A signed entry counts from the current sector: +3 on sector 5 gives 8, and -10 gives -5, shown
  // in hex as its 32-bit two's complement, FFFFFFFB. The entry -2147483648 on sector 0 reaches the
  // lowest 32-bit value and must not overflow.
  const Case cases[] = {
      {0, "$FF", "Dec / Hex = 255 / $000000FF"},
      {5, "+3", "Dec / Hex = 8 / $00000008"},
      {5, "-10", "Dec / Hex = -5 / $FFFFFFFB"},
      {0, "-2147483648", "Dec / Hex = -2147483648 / $80000000"},
      {0, "", nullptr},
      {0, "zz", nullptr},
  };
  for (const auto& c : cases) {
    Harness h;
    h.StartUp();
    h.program.viewer.currentSector = c.sector;
    // F1 tells the two outcomes apart. A result on display swallows it, leaving help page 0; when
    // the entry gives no result, F1 reaches the loop and turns to page 1.
    h.console.Press(kAltF9).Line(c.entry).Press(kF1).Press(kF10);
    EXPECT_TRUE(h.Run()) << c.entry;
    const ScreenModel* result = SeenWithRow24(h, " Dec / Hex");
    if (c.shown) {
      ASSERT_NE(result, nullptr) << c.entry;
      EXPECT_EQ(result->RowUtf8(24), PromptRow(c.shown)) << c.entry;
      EXPECT_EQ(result->RowUtf8(25), Blank(80)) << c.entry;
      EXPECT_EQ(h.program.viewer.helpPage, 0) << c.entry;  // F1 only closed the result
    } else {
      EXPECT_EQ(result, nullptr) << c.entry;
      EXPECT_EQ(h.program.viewer.helpPage, 1) << c.entry;
    }
    // The converter only calculates; even a relative entry, which F5 would follow, leaves the
    // current sector alone.
    EXPECT_EQ(h.program.viewer.currentSector, c.sector) << c.entry;
  }
}

TEST(MainLoop, ViewMenuWithoutAViewChangesNothing) {
  for (KeyCode choice : {KeyCode{'3'}, KeyCode{'x'}, kEnter, kF9}) {
    Harness h;
    h.FillDistinct();
    h.StartUp();
    // Every field that could be reset, such as cursor, top, mode, digit and edit flag, starts away
    // from its default, so a menu that restored defaults on its way out would be noticed.
    h.program.viewer = At(0, 20, 16, kHexEditing, true, true);
    // This edit exists in the buffer alone, so reading the sector again after the menu would lose
    // it and fail the comparison.
    h.program.sectorBuffer[3] = 0x99;
    Sector before = h.program.sectorBuffer;
    h.console.Press(kF9).Press(choice).Press(kF10);
    EXPECT_TRUE(h.Run()) << choice;
    EXPECT_NE(SeenWithRow24(h, PromptRow("1-Как MBR  2-Как BootSector  3-FAT  4-Directory: ")), nullptr);
    EXPECT_EQ(Fields(h.program.viewer), Fields(At(0, 20, 16, kHexEditing, true, true))) << choice;
    EXPECT_EQ(h.program.sectorBuffer, before) << choice;
    EXPECT_TRUE(h.ChangedSectors().empty()) << choice;
  }
}

TEST(MainLoop, HistoryWalkThroughBackspace) {
  // Sector 100 needs a disk larger than the harness's default, on which the key table has F5
  // refuse sector 64.
  Harness h(200);
  h.FillDistinct();
  h.StartUp();
  struct Step {
    std::vector<KeyCode> keys;
    std::int32_t sector;
    std::uint8_t index;
  };
  // The steps share one harness, so each begins where the last one stopped. The index starts at 1,
  // rises with each move to another sector and falls with each Backspace; at 1 there is nothing to
  // go back to, so the last Backspace changes nothing.
  const Step steps[] = {
      {Line({kF5}, "100"), 100, 2}, {{kCtrlPgDn}, 101, 3}, {{kBackspace}, 100, 2},
      {{kBackspace}, 0, 1},         {{kBackspace}, 0, 1},
  };
  for (const auto& step : steps) {
    for (KeyCode key : step.keys) h.console.Press(key);
    EXPECT_FALSE(h.Run());  // the script ran out: the loop was still waiting
    EXPECT_EQ(h.program.viewer.currentSector, step.sector);
    EXPECT_EQ(h.program.history.index, step.index);
    EXPECT_EQ(h.program.sectorBuffer[0], h.disk.Sector(step.sector)[0]);
    // The title row is read from its second column: eight characters of label and eight hex
    // digits, so sector 100 ends in 00000064.
    EXPECT_EQ(h.console.screen.Row(1).substr(1, 16),
              "Сектор: "_dos + HexLong(static_cast<std::uint32_t>(step.sector)));
  }
  // Going back clears the slots it leaves, so places 2 and 3, used on the way to 100 and 101, hold
  // -1 again.
  EXPECT_EQ(h.program.history.entries[2], -1);
  EXPECT_EQ(h.program.history.entries[3], -1);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST(MainLoop, AFailedReadMovesAndSaysSo) {
  Harness h;
  h.StartUp();
  h.disk.failRead.insert(1);
  // The flag is set by hand, standing in for typed edits, to show that a move drops it even when
  // the read of the new sector fails.
  h.program.viewer.modified = true;
  h.console.Press(kCtrlPgDn).Press(kF10);
  EXPECT_TRUE(h.Run());
  EXPECT_EQ(h.program.viewer.currentSector, 1);
  // The edits of sector 0 are gone with it: they can never land on sector 1.
  EXPECT_FALSE(h.program.viewer.modified);
  // The zeros shown are no content: the bell and the prompt row say so.
  EXPECT_EQ(h.console.screen.bells, 1);
  EXPECT_EQ(h.console.seen.back().RowUtf8(24).rfind(" Ошибка чтения сектора", 0), 0u);
}

}  // namespace
}  // namespace glim2::test
