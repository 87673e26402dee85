#include "editor/startup.h"

#include <cerrno>
#include <cstring>

#include "base/cp866.h"
#include "base/number_format.h"
#include "base/number_grammar.h"
#include "base/visible_text.h"
#include "editor/main_loop.h"
#include "editor/sector_text.h"
#include "editor/sector_transfer.h"
#include "editor/tools/write_failure.h"

namespace glim2 {

namespace {

constexpr const char* kVersion = GLIM2_VERSION;  // the project's, from CMake

// The message of the failure, then the backend's word on its cause; for an
// argument that named nothing, what was typed rather than the drive it meant.
int StartFailure(const Program& program, std::ostream& out, std::ostream& errors, const char* message,
                 int exitCode) {
  out << Tr(message) << "\a\n" << std::flush;
  const std::string& typed = program.drive.notFound;
  if (typed.empty())
    errors << DriveFaultLine(program.disk.Fault());
  else
    errors << "glim2: " << VisibleText(typed) << ": " << std::strerror(ENOENT) << " (read as drive "
           << HexByte(program.drive.driveNumber) << "h)\n";
  errors.flush();
  return exitCode;
}

// "Путь - ссылка на устройство /dev/loop0", cut to the prompt row; empty
// for no device.
std::string DeviceBehindLinkNotice(const std::string& device) {
  if (device.empty()) return {};
  std::string notice = "Путь - ссылка на устройство "_dos + Cp866FromUtf8(device);
  for (char& c : notice)
    if (static_cast<unsigned char>(c) < 0x20 || IsConsoleControl(static_cast<std::uint8_t>(c))) c = '?';
  notice.resize(std::min<std::size_t>(notice.size(), kScreenColumns - 1));
  return notice;
}

// The container format an image is served in, before what the drive
// refuses: a raw image says nothing of its format.
std::string FormatNotice(const std::string& format, const std::string& refusal) {
  if (format.empty()) return refusal;
  std::string notice = "Формат образа: "_dos + format;
  return refusal.empty() ? notice : notice + ". " + refusal;
}

}  // namespace

bool IsUsageRequest(std::string_view argument) { return argument == "?" || argument == "/?"; }

// Only the low 8 bits survive: "$80" gives 128, "256" gives 0 and "-1" gives 255.
std::uint8_t ParseDriveArgument(std::string_view argument) {
  std::int32_t value = 0;
  if (!ParseTerm(argument, value)) value = 0;
  return static_cast<std::uint8_t>(value);
}

void PrintUsage(std::ostream& out) {
  out << Tr("ГЛИМ v") << kVersion << Tr(" (c) разработчики glim2\n")
      << Tr("Вызов: glim2 <номер_устройства>\n")
      << Tr("Пример: FDD0 - \"glim2 0\"\n")
      << "        HDD0 - \"glim2 $80\"\n"
      << "        HDD1 - \"glim2 $81\"\n"
      << Tr("        Файл или устройство - \"glim2 disk.img\", \"glim2 /dev/sdb\" (как HDD0)\n")
      << Tr("        GLIM2_DRIVE_<hex>=<путь> - путь для устройства $<hex>\n")
      << Tr("        Образ ВМ или NBD - \"glim2 vm.qcow2\", \"glim2 nbd://host/export\"\n")
      << Tr("        -r, --read-only - только для чтения; --version - версия\n")
      << Tr("        -f, --format raw|qcow2|qcow|qed|vmdk|vhdx|vdi|vpc - формат образа\n");
  out.flush();
}

int RefuseOption(std::string_view option, std::ostream& errors) {
  errors << "glim2: unknown option " << VisibleText(option) << "\n";
  PrintUsage(errors);
  return 2;
}

int RefuseFormat(std::string_view format, std::ostream& errors) {
  if (format.empty())
    errors << "glim2: -f, --format: no format given\n";
  else
    errors << "glim2: unknown format " << VisibleText(format) << "\n";
  PrintUsage(errors);
  return 2;
}

void PrintVersion(std::ostream& out) { out << "glim2 " << kVersion << "\n" << std::flush; }

SectorNumber TotalSectorsOf(std::uint64_t sectorCount) {
  // Only a count no byte offset could address is cut; every real drive is whole.
  constexpr std::uint64_t kLargest = INT64_MAX / kSectorSize;
  // The cut keeps the count positive as a signed number, and its product with kSectorSize within
  // 64 bits.
  return static_cast<SectorNumber>(sectorCount > kLargest ? kLargest : sectorCount);
}

int StartDrive(Program& program, std::ostream& out, std::ostream& errors) {
  if (!program.disk.ExtensionsPresent())
    return StartFailure(program, out, errors, "Устройство не поддерживает расширенный доступ", 1);
  DriveParameters& parameters = program.drive.parameters;
  parameters = DriveParameters{};
  parameters.bufferSize = 26;
  if (!program.disk.GetDeviceInfo(parameters))
    return StartFailure(program, out, errors, "Ошибка при вызове функции GetDeviceInfo!", 2);
  program.drive.sectorsPerTrack = static_cast<std::uint16_t>(parameters.physSectorsPerTrack);
  program.drive.totalSectors = TotalSectorsOf(parameters.sectorCount);
  program.drive.sizeText = SizeTextOf(program.drive.totalSectors);
  program.history = SectorHistory{};
  program.copyBuffer.fill(0);
  ReadSector(program, 0, true);  // a failed read still starts the editor on sector 0
  // Said before anyone edits a sector and answers two questions to no avail;
  // an unreadable sector 0 is said first, as its zeros are no data. A device
  // the path led to through a link is said before a refusal of writes, which
  // every write says again.
  if (program.notice.empty()) program.notice = DeviceBehindLinkNotice(program.disk.DeviceBehindLink());
  if (program.notice.empty())
    program.notice = FormatNotice(program.drive.imageFormat, RefusalNotice(program.disk.WriteRefusal()));
  return 0;
}

int RunProgram(Program& program, std::ostream& out, const ScreenSession& session, std::ostream& errors) {
  if (int failure = StartDrive(program, out, errors)) return failure;
  session.enter();
  program.console.ClearScreen();
  if (MainLoop(program) == LoopEnd::kInputEnded) {
    session.leave();
    errors << Tr("glim2: ввод закончился, программа завершена\n") << std::flush;
    return 1;
  }
  program.console.ClearScreen();
  session.leave();
  PrintUsage(out);
  return 0;
}

}  // namespace glim2
