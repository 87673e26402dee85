/*
 * Builds the row texts of the ext views as code page 866 strings, where one byte is one screen
 * column. Labels and fixed words are converted from UTF-8 before they are padded or measured,
 * since the widths here are counted in bytes.
 */
#include "editor/views/ext_view_text.h"

#include <algorithm>

#include "base/civil_date.h"
#include "base/cp866.h"
#include "base/number_format.h"
#include "term/console.h"

namespace glim2 {
namespace {

// Holds for 0 to 99 only; a larger n would give a first character that is no digit.
std::string TwoDigits(std::int64_t n) {
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

// Codes 0 to 7 index the names; from 8 on the code itself is shown, as "08h".
std::string FileTypeText(std::uint8_t type) {
  constexpr std::string_view kNames[] = {"?", "файл", "катал", "симв", "блоч", "FIFO", "сокет", "ссылк"};
  return type < std::size(kNames) ? DosText(kNames[type]) : HexByte(type) + "h";
}

// A name as the UTF reading shows it: "?" for what code page 866 lacks, "."
// for the codes the console would obey.
std::string NameText(const std::string& utf8) {
  std::string text = Cp866FromUtf8(utf8);
  for (char& c : text)
    if (IsConsoleControl(static_cast<std::uint8_t>(c))) c = '.';
  return text;
}

}  // namespace

// The widths 11, 5 and 7 match the heads in kExtEntryColumns, whose first column belongs to the
// selection mark; change them together.
std::string ExtEntryText(const ExtDirEntry& e) {
  return RightAligned(DecimalText(e.inode), 11) + "  " + LeftAligned(FileTypeText(e.fileType), 5) +
         RightAligned(DecimalText(e.recordLength), 7) + "  " + (e.deleted ? "удалён "_dos : "") + NameText(e.name);
}

std::string ExtDateText(std::int64_t seconds) {
  if (seconds == 0) return "-";
  // Division truncates toward zero, so times before 1970 are shifted to round down. For -1 the day
  // is -86400 / 86400 = -1 and the rest is 86399, which is 23:59:59 on 31.12.1969.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t rest = seconds - days * 86400;
  const CivilDate date = CivilFromDays(days);
  return TwoDigits(date.day) + "." + TwoDigits(date.month) + "." + std::to_string(date.year) + " " +
         TwoDigits(rest / 3600) + ":" + TwoDigits(rest / 60 % 60) + ":" + TwoDigits(rest % 60);
}

// The computed value appears only when it differs from the stored one.
std::string ExtCheckText(std::uint32_t stored, std::uint32_t computed, CrcCheck check, int digits) {
  std::string text = HexDigits(stored, digits);
  switch (check) {
    case CrcCheck::kMatches:
      return text + " верна"_dos;
    case CrcCheck::kDiffers:
      return text + " неверна, вычислена "_dos + HexDigits(computed, digits);
    case CrcCheck::kNotChecked:
      break;
  }
  return text + " не проверяется"_dos;
}

std::string TwoFieldLine(std::string_view leftLabel, const std::string& left, std::string_view rightLabel,
                         const std::string& right) {
  std::string line = RightAligned(DosText(leftLabel), 22) + left;
  if (rightLabel.empty()) return line;
  // A value too long for the row (a count of 20 digits) takes the blanks
  // before its label rather than lose its last digits.
  std::string label = RightAligned(DosText(rightLabel), 22);
  line = LeftAligned(line, 40);
  const std::size_t over = line.size() + label.size() + right.size();
  // On an 80-column screen a 20-digit right value makes 40 + 22 + 20 = 82, so 3 blanks go. The min
  // stops at the label's first letter.
  if (over > kScreenColumns - 1) label.erase(0, std::min(over - (kScreenColumns - 1), label.find_first_not_of(' ')));
  return line + label + right;
}

void AddNameLines(std::vector<std::string>& lines, std::string_view label, std::vector<std::string> names) {
  constexpr std::size_t kLineWidth = kScreenColumns - 1;
  std::string line = TwoFieldLine(label, "", "", "");
  const std::size_t indent = line.size();
  if (names.empty()) names.push_back("-");
  for (const std::string& name : names) {
    // The first test keeps a name too long for any row beside its label, instead of pushing a row
    // with the label alone. With an indent of 22 and 79 columns, a line of 70 still takes a name
    // of 8, but not one of 9.
    if (line.size() > indent && line.size() + 1 + name.size() > kLineWidth) {
      lines.push_back(line);
      line = std::string(indent, ' ');
    }
    line += (line.size() > indent ? " " : "") + name;
  }
  if (line.size() > kLineWidth) line.resize(kLineWidth);
  lines.push_back(line);
}

}  // namespace glim2
