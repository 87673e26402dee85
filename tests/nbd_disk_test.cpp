// The NBD backend against real servers on unix sockets: nbdkit (file,
// memory and eval plugins; error, delay, log filters), qemu-nbd for images
// made by qemu-img, and a server of the test's own for answers in chunks.
// Every served file is checked byte for byte.
#include "disk/nbd_disk.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "disk/nbd_drive.h"
#include "disk/image_format.h"
#include "support/fs_images.h"
#include "support/nbdkit_server.h"
#include "support/unix_listener.h"

namespace glim2::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Fills the source for a server that already runs. The image field stays empty, and
// StartUpFailuresSayWhyAndNeverHang relies on that to tell which of the two names a fault line
// must carry.
NbdSource UriSource(const std::string& uri, std::chrono::milliseconds timeout = 10s, bool readOnly = false) {
  NbdSource source;
  source.uri = uri;
  source.timeout = timeout;
  source.readOnly = readOnly;
  return source;
}

// Fills the source for an image file that qemu-nbd is to serve. The format is handed over as
// given, not probed here, and a test that needs another timeout changes the field afterwards.
NbdSource ImageSource(const std::string& image, const std::string& format, bool readOnly = false) {
  NbdSource source;
  source.image = image;
  source.imageFormat = format;
  source.readOnly = readOnly;
  source.timeout = 10s;
  return source;
}

// Sends one packet, whose first field is its own length of 16 bytes. The count is cut to eight
// bits, so 256 would become 0; longer ranges go through ReadSectors. The buffer must hold count
// sectors.
std::uint8_t Read(DiskServices& disk, std::uint64_t sector, int count, std::uint8_t* buffer) {
  DiskAddressPacket packet{16, static_cast<std::uint8_t>(count), buffer, sector};
  return disk.ExtendedRead(packet);
}

// Writes exactly one sector, so data must hold at least kSectorSize bytes. The copy supplies the
// writable pointer that a packet needs while the caller's bytes stay const.
std::uint8_t Write(DiskServices& disk, std::uint64_t sector, const Bytes& data) {
  Bytes copy = data;
  DiskAddressPacket packet{16, 1, copy.data(), sector};
  return disk.ExtendedWrite(packet);
}

// Cuts whole sectors out of an image in memory. Nothing checks the bounds: sector + count must not
// pass the end of data. Slice(original, 17, 3000) takes the bytes from 8704 up to, but not
// including, 1544704.
Bytes Slice(const Bytes& data, std::uint64_t sector, std::uint64_t count) {
  auto begin = data.begin() + static_cast<std::ptrdiff_t>(sector * kSectorSize);
  return Bytes(begin, begin + static_cast<std::ptrdiff_t>(count * kSectorSize));
}

// Overwrites in place and never grows data, so the sector must already lie inside it. Tests use it
// to build the image they expect after a write.
void Put(Bytes& data, std::uint64_t sector, const Bytes& sectorBytes) {
  std::copy(sectorBytes.begin(), sectorBytes.end(), data.begin() + static_cast<std::ptrdiff_t>(sector * kSectorSize));
}

// A file that cannot be opened gives an empty string, not an error. QemuNbdChildren depends on
// this for /proc entries that have no stat file and for processes that end during the scan.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ImageFormat, TellsTheContainerByItsHeaderBytes) {
  // Places a signature in an otherwise zero header. A literal with a zero byte in the middle needs
  // its length spelled out: without the 8, "QFI\xfb\0\0\0\3" would end after four bytes and lose
  // its version.
  auto header = [](std::size_t offset, std::string_view bytes) {
    Bytes data(kImageHeaderBytes, 0);
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
    return data;
  };
  // A signed boot sector is the usual start of a raw disk. Its jump byte and its 55h AAh at 510
  // must not be taken for a container.
  Bytes mbr(kImageHeaderBytes, 0);
  mbr[0] = 0xEB, mbr[510] = 0x55, mbr[511] = 0xAA;
  // An empty format means that no container was recognised. The name has a default because it
  // decides the outcome only for the text descriptor; rows about that give their own.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* format;
    const char* name = "disk.img";
  } cases[] = {
      {"qcow2 version 3", header(0, std::string_view("QFI\xfb\0\0\0\3", 8)), "qcow2"},
      {"qcow2 version 2", header(0, std::string_view("QFI\xfb\0\0\0\2", 8)), "qcow2"},
      {"qcow version 1", header(0, std::string_view("QFI\xfb\0\0\0\1", 8)), "qcow"},
      {"vmdk sparse extent", header(0, "KDMV\1\0\0\0"), "vmdk"},
      {"vmdk ESX extent", header(0, "COWD"), "vmdk"},
      {"vmdk descriptor", header(0, "# Disk DescriptorFile\nversion=1\n"), "vmdk", "disk.vmdk"},
      {"vmdk descriptor, the name in capitals", header(0, "# Disk DescriptorFile\n"), "vmdk", "/x/DISK.VMDK"},
      // A guest may write that text into its own disk: only the name says VMDK.
      {"vmdk descriptor text in a raw image", header(0, "# Disk DescriptorFile\nversion=1\n"), ""},
      {"vmdk descriptor text named almost so", header(0, "# Disk DescriptorFile\n"), "", "disk.vmdk.img"},
      {"a binary magic whatever the name", header(0, "KDMV\1\0\0\0"), "vmdk", "disk.img"},
      {"vhdx", header(0, "vhdxfile"), "vhdx"},
      {"vpc", header(0, "conectix"), "vpc"},
      {"qed", header(0, std::string_view("QED\0", 4)), "qed"},
      {"vdi signature at 40h", header(0x40, "\x7f\x10\xda\xbe"), "vdi"},
      {"vdi signature elsewhere", header(0, "\x7f\x10\xda\xbe"), ""},
      {"boot sector", mbr, ""},
      {"zeros", Bytes(kImageHeaderBytes, 0), ""},
      {"a prefix of a signature", header(0, "vhdxfil"), ""},
      {"a file shorter than the signature", Bytes{'Q', 'F', 'I'}, ""},
      {"nothing", Bytes{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageFormatOf(c.bytes, c.name), c.format) << c.what;
}

// This probe gets no file name, so the descriptor text alone is enough for vmdk, where
// ImageFormatOf also wants the name to end in .vmdk. Comment lines and lines of spaces may come
// first, then an ended line with version 1, 2 or 3.
TEST(ImageFormat, ProbesABackingFileAsQemuDoes) {
  // Unlike the header helper above, this adds no padding. The rows about an unended comment or
  // version line depend on the data stopping right there.
  auto text = [](std::string_view bytes) { return Bytes(bytes.begin(), bytes.end()); };
  struct Case {
    const char* what;
    Bytes bytes;
    const char* format;
  } cases[] = {
      {"qcow2 magic", text(std::string_view("QFI\xfb\0\0\0\3", 8)), "qcow2"},
      {"descriptor", text("# Disk DescriptorFile\nversion=1\nCID=fffffffe\n"), "vmdk"},
      {"no comment at all", text("version=2\n"), "vmdk"},
      {"blank lines of spaces and CRLF", text("# x\r\n   \r\n \nversion=3\r\n"), "vmdk"},
      {"an empty line", text("# x\n\nversion=1\n"), ""},
      {"version 4", text("# x\nversion=4\n"), ""},
      {"no line end after the version", text("# x\nversion=1"), ""},
      {"a comment never ended", text("# x"), ""},
      {"text", text("hello\n"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProbedImageFormat(c.bytes), c.format) << c.what;
}

TEST(ImageFormat, KnowsTheImagesQemuImgMakes) {
  GLIM2_NEED_TOOLS("qemu-img");
  TempDir dir;
  dir.WriteFile("raw.img", PatternBytes(1 << 20, 3));
  // Each string does three jobs: qemu-img's output format, the file's extension and the expected
  // answer. The extension also lets a vmdk be known if it begins with a text descriptor.
  for (const char* format : {"qcow2", "vmdk", "vhdx", "vdi", "vpc", "qed"}) {
    std::string name = std::string("disk.") + format;
    dir.Must(std::string("qemu-img convert -f raw -O ") + format + " raw.img " + name);
    EXPECT_EQ(ImageFormatOfFile(dir.File(name)), format);
  }
  // A raw file and one that cannot be opened give the same empty answer, so an empty format does
  // not prove that the file was readable.
  EXPECT_EQ(ImageFormatOfFile(dir.File("raw.img")), "");
  EXPECT_EQ(ImageFormatOfFile(dir.File("missing.img")), "");
  // A device is raw whatever it holds.
  EXPECT_EQ(ImageFormatOfFile("/dev/zero"), "");
}

TEST(NbdDrive, ChoosesTheBackendByNameAndHeader) {
  GLIM2_NEED_TOOLS("qemu-img");
  TempDir dir;
  dir.WriteFile("raw.img", PatternBytes(1 << 16, 5));
  dir.Must("qemu-img convert -f raw -O qcow2 raw.img vm.qcow2");
  // Lookups go to this map instead of the process environment. The lambda holds it by reference,
  // so changes made further down are seen by the next call. A returned pointer lasts only until
  // its entry is changed or erased.
  std::map<std::string, std::string> variables;
  EnvironmentLookup environment = [&](const char* name) -> const char* {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
  // A source names either a URI or an image with its format, and the other fields stay empty.
  // Where nbd is false there is no source at all, so the remaining fields are not looked at. The
  // row "nbd.img" shows that the letters nbd without a full scheme are just a file name.
  struct Case {
    std::string path;
    bool nbd;
    std::string uri, image, format;
  } cases[] = {
      {"nbd://server/disk", true, "nbd://server/disk", "", ""},
      {"nbd+unix:///disk?socket=/run/n.sock", true, "nbd+unix:///disk?socket=/run/n.sock", "", ""},
      {"nbds://server:10810/", true, "nbds://server:10810/", "", ""},
      {"nbds+unix:///?socket=s", true, "nbds+unix:///?socket=s", "", ""},
      {dir.File("vm.qcow2"), true, "", dir.File("vm.qcow2"), "qcow2"},
      {dir.File("raw.img"), false, "", "", ""},
      {"/dev/zero", false, "", "", ""},
      {"nbd.img", false, "", "", ""},
      {"http://server/disk", false, "", "", ""},
  };
  for (const Case& c : cases) {
    std::optional<NbdSource> source = NbdSourceFor(c.path, false, environment);
    // This has to be an assertion that stops the test: the lines below dereference the source, and
    // an empty optional must not get there.
    ASSERT_EQ(source.has_value(), c.nbd) << c.path;
    if (!source) continue;
    EXPECT_EQ(source->uri, c.uri) << c.path;
    EXPECT_EQ(source->image, c.image) << c.path;
    EXPECT_EQ(source->imageFormat, c.format) << c.path;
    EXPECT_FALSE(source->readOnly) << c.path;
  }
  // The second argument is the caller's wish for read-only access, and it must arrive in the
  // source unchanged.
  EXPECT_TRUE(NbdSourceFor(dir.File("vm.qcow2"), true, environment)->readOnly);

  // The variable counts seconds and may have a fraction, so "0.25" gives 250 ms. Unset, empty,
  // zero, negative, not finite or followed by other text, as in "5s", it falls back to 30 seconds.
  struct Timeout {
    const char* value;
    std::chrono::milliseconds expected;
  } timeouts[] = {{nullptr, 30s}, {"", 30s}, {"5", 5s}, {"0.25", 250ms}, {"0", 30s}, {"-3", 30s},
                  {"ten", 30s},   {"5s", 30s}, {"inf", 30s}, {"nan", 30s}};
  for (const Timeout& t : timeouts) {
    // Each row starts from an unset variable, so a null value tests its absence and not what the
    // row before left behind.
    variables.erase("GLIM2_NBD_TIMEOUT");
    if (t.value != nullptr) variables["GLIM2_NBD_TIMEOUT"] = t.value;
    EXPECT_EQ(NbdTimeout(environment), t.expected) << (t.value ? t.value : "(unset)");
  }
}

TEST(NbdDisk, ReadsAndWritesAnExportOfNbdkitFile) {
  GLIM2_NEED_TOOLS("nbdkit");
  TempDir dir;
  // 2 MiB and a tail of 100 bytes that no sector reaches.
  Bytes original = PatternBytes(4096 * kSectorSize + 100, 11);
  dir.WriteFile("disk.img", original);
  NbdkitServer server(dir.File("nbd.sock"), {"file", dir.File("disk.img")});
  ASSERT_TRUE(server.ready());
  NbdDisk disk(UriSource(server.Uri()));
  ASSERT_TRUE(disk.ExtensionsPresent()) << disk.error();
  EXPECT_TRUE(disk.writable());
  EXPECT_TRUE(disk.fua());
  // nbdkit allows several connections to one export; reads use them all.
  EXPECT_GT(disk.connections(), 1u);
  DriveParameters parameters;
  ASSERT_TRUE(disk.GetDeviceInfo(parameters));
  // The file has 4096 * 512 + 100 = 2097252 bytes. The division rounds down, so the tail adds no
  // sector.
  EXPECT_EQ(parameters.sectorCount, 4096u);
  EXPECT_EQ(parameters.physSectorsPerTrack, 63u);

  Bytes buffer(kMaxBlockSectors * kSectorSize);
  // The rows cover both ends of the drive and the largest packet: 4032 + 64 = 4096, so the last
  // read ends exactly on sector 4095.
  struct Case {
    std::uint64_t sector;
    int count;
  } reads[] = {{0, 1}, {1234, 1}, {4095, 1}, {63, 63}, {4032, 64}};
  for (const Case& r : reads) {
    ASSERT_EQ(Read(disk, r.sector, r.count, buffer.data()), kStatusOk) << r.sector;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + r.count * kSectorSize), Slice(original, r.sector, r.count))
        << r.sector;
  }
  // A range over several requests comes back in one piece, in order.
  Bytes range(3000 * kSectorSize);
  // The count is far above what one packet may carry, and the start is on no block boundary, so a
  // piece put at the wrong place in the buffer would show in the comparison.
  ASSERT_EQ(disk.ReadSectors(17, 3000, range.data()), kStatusOk);
  EXPECT_EQ(range, Slice(original, 17, 3000));
  // Sector 4096 is the first one past the end. The next read starts inside, but 4090 + 7 = 4097
  // goes one sector too far, and it is refused as a whole although six of its sectors exist. The
  // third asks for one sector more than a packet allows, which is a bad command and not a bad
  // address.
  EXPECT_EQ(Read(disk, 4096, 1, buffer.data()), kStatusSectorNotFound);
  EXPECT_EQ(Read(disk, 4090, 7, buffer.data()), kStatusSectorNotFound);
  EXPECT_EQ(Read(disk, 0, 65, buffer.data()), kStatusBadCommand);

  Bytes sector = PatternBytes(kSectorSize, 99);
  ASSERT_EQ(Write(disk, 777, sector), kStatusOk);
  ASSERT_EQ(Write(disk, 4095, sector), kStatusOk);
  EXPECT_EQ(Write(disk, 4096, sector), kStatusSectorNotFound);
  // The server's file has it now, while the connection is still open.
  Bytes expected = original;
  Put(expected, 777, sector);
  Put(expected, 4095, sector);
  // The comparison includes the 100 bytes of the tail. Sector 4096 would begin right there, so
  // this also shows that the refused write left nothing behind.
  EXPECT_EQ(ReadFileBytes(dir.File("disk.img")), expected);
  ASSERT_EQ(Read(disk, 777, 1, buffer.data()), kStatusOk);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + kSectorSize), sector);
}

TEST(NbdDisk, TheSizeIsTheWholeExportInSectors) {
  GLIM2_NEED_TOOLS("nbdkit");
  TempDir dir;
  // Sizes are divided by 512 and rounded down: 1048676 is 2048 sectors and 100 bytes, and 511
  // bytes give a drive that opens with no sectors. 1T is 2^40 bytes, so 2^31 sectors, the first
  // count that a signed 32-bit number cannot hold.
  struct Case {
    const char* size;
    std::uint64_t sectors;
  } cases[] = {{"1048676", 2048}, {"511", 0}, {"1T", std::uint64_t{1} << 31}, {"3T", std::uint64_t{3} << 31}};
  for (const Case& c : cases) {
    NbdkitServer server(dir.File("nbd.sock"), {"memory", std::string("size=") + c.size});
    ASSERT_TRUE(server.ready()) << c.size;
    // Declared after the server, the disk is destroyed before it, so the connection closes first
    // and the next row can use the same socket name.
    NbdDisk disk(UriSource(server.Uri()));
    ASSERT_TRUE(disk.ExtensionsPresent()) << disk.error();
    DriveParameters parameters;
    ASSERT_TRUE(disk.GetDeviceInfo(parameters));
    EXPECT_EQ(parameters.sectorCount, c.sectors) << c.size;
    // With no sectors, the subtraction below would wrap to the largest unsigned value, and there
    // is no last sector to test.
    if (c.sectors == 0) continue;
    // The last sector of a drive past 2^31 sectors is as reachable as the first.
    auto last = static_cast<SectorNumber>(c.sectors - 1);
    Bytes sector = PatternBytes(kSectorSize, 21), back(kSectorSize);
    // The memory plugin stores only what has been written, so even the 3T export costs little
    // memory.
    ASSERT_EQ(Write(disk, static_cast<std::uint64_t>(last), sector), kStatusOk) << c.size;
    ASSERT_EQ(disk.ReadSectors(last, 1, back.data()), kStatusOk) << c.size;
    EXPECT_EQ(back, sector) << c.size;
    EXPECT_EQ(disk.ReadSectors(last + 1, 1, back.data()), kStatusSectorNotFound) << c.size;
    // Sector numbers are signed here. A negative one must be refused as such and not turn into a
    // huge unsigned offset.
    EXPECT_EQ(disk.ReadSectors(-1, 1, back.data()), kStatusSectorNotFound) << c.size;
  }
}

TEST(NbdDisk, AWriteIsOnTheServersStorageBeforeItIsDone) {
  GLIM2_NEED_TOOLS("nbdkit");
  TempDir dir;
  Bytes original = PatternBytes(64 * kSectorSize, 1);
  dir.WriteFile("disk.img", original);
  std::string file = dir.File("disk.img");
  // The eval plugin offers flush but no FUA, as some servers do.
  std::vector<std::string> noFua{
      "eval",
      "get_size=stat -c %s " + file,
      "pread=dd if=" + file + " iflag=skip_bytes,count_bytes skip=$4 count=$3 status=none",
      "pwrite=dd of=" + file + " oflag=seek_bytes conv=notrunc seek=$4 status=none",
      "flush=sync " + file,
      "can_write=exit 0",
      "can_flush=exit 0",
      "can_fua=echo none"};
  // Both rows make the same write. Where the server offers FUA, the flag on the write is enough;
  // where it does not, a flush has to follow the write, since one sent earlier would not cover it.
  struct Case {
    const char* what;
    std::vector<std::string> plugin;
    bool fua;
    const char* logged;  // what the server saw for the write, in order
  } cases[] = {
      {"FUA offered", {"file", file}, true, "Write fua=1|"},
      {"no FUA", noFua, false, "Write fua=0|Flush|"},
  };
  for (const Case& c : cases) {
    // nbdkit wants its own options before the plugin's name and the parameters, logfile among
    // them, after it. The vector is therefore put together in this order.
    std::vector<std::string> arguments{"--filter=log"};
    arguments.insert(arguments.end(), c.plugin.begin(), c.plugin.end());
    arguments.push_back("logfile=" + dir.File("log.txt"));
    // Both rows log to the same path. Without this, lines from the first server could be counted
    // for the second.
    std::remove(dir.File("log.txt").c_str());
    NbdkitServer server(dir.File("nbd.sock"), arguments);
    ASSERT_TRUE(server.ready()) << c.what;
    NbdDisk disk(UriSource(server.Uri()));
    ASSERT_TRUE(disk.ExtensionsPresent()) << disk.error();
    EXPECT_EQ(disk.fua(), c.fua) << c.what;
    Bytes sector(kSectorSize, 0xA5);
    ASSERT_EQ(Write(disk, 9, sector), kStatusOk) << c.what;
    // Once the write is done, the log already holds all of it.
    std::istringstream log(ReadText(dir.File("log.txt")));
    std::string line, seen;
    while (std::getline(log, line)) {
      // The space in front matters: the log filter reports the end of a request as "...Write",
      // which must not be counted as a second write.
      if (line.find(" Write ") != std::string::npos)
        seen += line.find("fua=1") != std::string::npos ? "Write fua=1|" : "Write fua=0|";
      if (line.find(" Flush ") != std::string::npos) seen += "Flush|";
    }
    EXPECT_EQ(seen, c.logged) << c.what;
    Bytes expected = original;
    Put(expected, 9, sector);
    EXPECT_EQ(ReadFileBytes(file), expected) << c.what;
    // The next row compares against original again, so the sector written here has to be undone.
    dir.WriteFile("disk.img", original);
  }
}

TEST(NbdDisk, AReadOnlyExportRefusesWritesAndKeepsItsBytes) {
  GLIM2_NEED_TOOLS("nbdkit");
  TempDir dir;
  Bytes original = PatternBytes(64 * kSectorSize, 2);
  dir.WriteFile("disk.img", original);
  // Write protection can come from either side: the server announces it, or the caller asks for it
  // on an export that would accept writes. The disk must behave the same in both cases.
  struct Case {
    const char* what;
    bool serverReadOnly, askReadOnly;
  } cases[] = {{"served read-only", true, false}, {"opened read-only", false, true}};
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"file", dir.File("disk.img")};
    // The switch belongs to nbdkit itself, so it goes in front of the plugin's name.
    if (c.serverReadOnly) arguments.insert(arguments.begin(), "-r");
    NbdkitServer server(dir.File("nbd.sock"), arguments);
    ASSERT_TRUE(server.ready());
    NbdDisk disk(UriSource(server.Uri(), 10s, c.askReadOnly));
    ASSERT_TRUE(disk.ExtensionsPresent()) << disk.error();
    EXPECT_FALSE(disk.writable()) << c.what;
    // Refused before any undo record is made for it.
    EXPECT_EQ(disk.WriteRefusal(), kStatusWriteProtected) << c.what;
    EXPECT_EQ(Write(disk, 3, Bytes(kSectorSize, 0xEE)), kStatusWriteProtected) << c.what;
    Bytes buffer(kSectorSize);
    ASSERT_EQ(Read(disk, 3, 1, buffer.data()), kStatusOk) << c.what;
    EXPECT_EQ(buffer, Slice(original, 3, 1)) << c.what;
    EXPECT_EQ(ReadFileBytes(dir.File("disk.img")), original) << c.what;
  }
}

TEST(NbdDisk, ReachesAnExportOverTls) {
  GLIM2_NEED_TOOLS("nbdkit");
  TempDir dir;
  Bytes original = PatternBytes(64 * kSectorSize, 14);
  dir.WriteFile("disk.img", original);
  // Makes a key file with one line, a user name and 32 random bytes in hexadecimal. The key is new
  // in each run, and server and client read it from the same file.
  dir.Must("printf 'alice:%s\\n' \"$(od -An -tx1 -N32 /dev/urandom | tr -d ' \\n')\" >keys.psk && chmod 600 keys.psk");
  NbdkitServer server(dir.File("nbd.sock"),
                      {"--tls=require", "--tls-psk=" + dir.File("keys.psk"), "file", dir.File("disk.img")});
  ASSERT_TRUE(server.ready());
  // Without TLS the server turns the client away, and the message has to name TLS so that the user
  // can tell what is wanted.
  NbdDisk plain(UriSource(server.Uri()));
  EXPECT_FALSE(plain.ExtensionsPresent());
  EXPECT_NE(plain.error().find("TLS"), std::string::npos) << plain.error();
  // The user in the URI selects the line of the key file, so it must be the name written there.
  NbdDisk disk(UriSource("nbds+unix://alice@/?socket=" + dir.File("nbd.sock") + "&tls-psk-file=" + dir.File("keys.psk")));
  ASSERT_TRUE(disk.ExtensionsPresent()) << disk.error();
  Bytes buffer(kSectorSize);
  ASSERT_EQ(Read(disk, 33, 1, buffer.data()), kStatusOk);
  EXPECT_EQ(buffer, Slice(original, 33, 1));
}

// Reads answered in chunks by a server of the test's own: a read counts only
// when its chunks cover all of it once; one that falls short leaves not a
// byte of its answer in the caller's buffer.
TEST(NbdDisk, AReadCountsOnlyWhenItsChunksCoverAllOfIt) {
  GLIM2_NEED_TOOLS("python3");
  TempDir dir;
  constexpr std::uint64_t kWhole = 16;  // reads below this sector are answered whole
  Bytes original = PatternBytes(1024 * kSectorSize, 3);
  dir.WriteFile("disk.img", original);
  // The mode tells the server how to cut its answers, and whole says whether the pieces add up to
  // a complete read. An overlap fails too, because covering a byte twice is as wrong as leaving it
  // out.
  struct Case {
    const char* mode;
    bool whole;
  } cases[] = {
      {"half", false},    {"tail", false},  {"hole-half", false}, {"none", false},
      {"overlap", false}, {"pieces", true}, {"simple", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ChunkServer server(dir.File("nbd.sock"), dir.File("disk.img"), c.mode, kWhole * kSectorSize);
    ASSERT_TRUE(server.ready());
    NbdDisk disk(UriSource(server.Uri(), 10s, true));
    ASSERT_TRUE(disk.ExtensionsPresent()) << disk.error();
    for (std::uint32_t count : {1u, 64u, 600u}) {
      SCOPED_TRACE(count);
      // 600 sectors go as several requests, each answered in its own chunks.
      Bytes buffer(count * kSectorSize, 0x5A);
      // The range starts at sector 100, beyond the 16 that are answered whole, so the mode applies
      // to every request. The largest ends at 700, well inside the 1024 sectors of the file.
      std::uint8_t status = disk.ReadSectors(100, count, buffer.data());
      if (!c.whole) {
        // The status covers the whole range. With 600 sectors too, the buffer must keep its 5Ah
        // bytes throughout, so pieces that did arrive cannot be copied out ahead of the verdict.
        EXPECT_EQ(status, kStatusReadError);
        EXPECT_EQ(buffer, Bytes(count * kSectorSize, 0x5A));  // not a byte of the answer
        continue;
      }
      ASSERT_EQ(status, kStatusOk);
      Bytes expected = Slice(original, 100, count);
      // Each request's first half comes as a hole; a read of one request shows where.
      if (std::string(c.mode) == "pieces") {
        // With several requests the holes lie at the start of each one, not in the first half of
        // the range, so only the status is checked here.
        if (count > kMaxBlockSectors) continue;
        // A hole reads as zeros. For 64 sectors that is the first 16384 of 32768 bytes; for a
        // single sector, its first 256.
        std::fill_n(expected.begin(), expected.size() / 2, 0);
      }
      EXPECT_EQ(buffer, expected);
    }
    // The connection outlives a read that fell short.
    Bytes buffer(kSectorSize);
    // Sector 15 is the last one below the limit and is answered whole in each mode, so a failure
    // here would mean that the connection was lost.
    ASSERT_EQ(disk.ReadSectors(kWhole - 1, 1, buffer.data()), kStatusOk);
    EXPECT_EQ(buffer, Slice(original, kWhole - 1, 1));
  }
}

TEST(NbdDisk, StartUpFailuresSayWhyAndNeverHang) {
  GLIM2_NEED_TOOLS("nbdkit", "qemu-nbd");
  TempDir dir;
  dir.WriteFile("disk.img", PatternBytes(64 * kSectorSize, 4));
  // A qcow2 header with nothing sound behind it.
  Bytes broken(4096, 0xFF);
  // The length is needed because the text contains zero bytes. Magic and version are valid, so the
  // file passes for qcow2, and the FFh bytes behind them are left for qemu-nbd to reject.
  std::string magic("QFI\xfb\0\0\0\3", 8);
  std::copy(magic.begin(), magic.end(), broken.begin());
  dir.WriteFile("broken.qcow2", broken);
  // The strict setting makes the server refuse names other than "disk". Without it the row that
  // asks for "other" would open.
  NbdkitServer named(dir.File("named.sock"),
                     {"--filter=exportname", "file", dir.File("disk.img"), "exportname=disk", "exportname-strict=true"});
  ASSERT_TRUE(named.ready());
  // Clients can connect to this socket but get no greeting from it, so only the timeout, 500 ms in
  // its row, can end the attempt.
  UnixListener silent(dir.File("silent.sock"));
  ASSERT_GE(silent.fd, 0);
  struct Case {
    const char* what;
    NbdSource source;
  } cases[] = {
      {"no server at the socket", UriSource("nbd+unix:///?socket=" + dir.File("nobody.sock"))},
      {"an export that does not exist", UriSource("nbd+unix:///other?socket=" + dir.File("named.sock"))},
      {"not an NBD URI", UriSource("nbd+unix://")},
      {"a server that never answers", UriSource("nbd+unix:///?socket=" + dir.File("silent.sock"), 500ms)},
      {"an image qemu-nbd refuses", ImageSource(dir.File("broken.qcow2"), "qcow2")},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    // The constructor makes the whole attempt and does not throw when it fails; the outcome is
    // read from the object afterwards. The limit of 5 seconds is below the 10 that most rows
    // allow, so those faults must be noticed and not waited out.
    NbdDisk disk(c.source);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.what;
    EXPECT_FALSE(disk.ExtensionsPresent()) << c.what;
    EXPECT_FALSE(disk.error().empty()) << c.what;
    // Start-up writes it as one line: what was named, and libnbd's words.
    std::string name = c.source.uri.empty() ? c.source.image : c.source.uri;
    EXPECT_EQ(DriveFaultLine(disk.Fault()), "glim2: " + name + ": " + disk.error() + "\n") << c.what;
    EXPECT_EQ(disk.error().find('\n'), std::string::npos) << c.what << ": " << disk.error();
    DriveParameters parameters;
    EXPECT_FALSE(disk.GetDeviceInfo(parameters)) << c.what;
  }
  // The export that is there opens under its own name.
  NbdDisk disk(UriSource("nbd+unix:///disk?socket=" + dir.File("named.sock")));
  EXPECT_TRUE(disk.ExtensionsPresent()) << disk.error();
}

TEST(NbdDisk, FailuresDuringWorkAreFailedOperations) {
  GLIM2_NEED_TOOLS("nbdkit");
  TempDir dir;
  Bytes original = PatternBytes(256 * kSectorSize, 6);
  dir.WriteFile("disk.img", original);
  // The server fails reads or writes for as long as the file of that name exists, which lets the
  // test switch errors on and off without a restart.
  std::string readErrors = dir.File("fail-reads"), writeErrors = dir.File("fail-writes");
  NbdkitServer server(dir.File("nbd.sock"),
                      FileWithErrorSwitches(dir.File("disk.img"), readErrors, writeErrors));
  ASSERT_TRUE(server.ready());
  // The timeout is far above the 5 seconds allowed after the server is killed, so that limit can
  // be met only by noticing the lost connection.
  NbdDisk disk(UriSource(server.Uri(), 20s));
  ASSERT_TRUE(disk.ExtensionsPresent()) << disk.error();
  Bytes buffer(kMaxBlockSectors * kSectorSize);

  // The temporary stream closes at the end of this statement, so the file is in place before the
  // next request goes out.
  std::ofstream(readErrors).put('x');
  EXPECT_EQ(Read(disk, 5, 1, buffer.data()), kStatusReadError);
  EXPECT_EQ(Read(disk, 64, 64, buffer.data()), kStatusReadError);
  Bytes range(200 * kSectorSize);
  // A range of several requests has one status for all of them, and it must be the same read error
  // that a single packet gives.
  EXPECT_EQ(disk.ReadSectors(10, 200, range.data()), kStatusReadError);
  std::remove(readErrors.c_str());
  // The connection outlives a failed request.
  ASSERT_EQ(Read(disk, 5, 1, buffer.data()), kStatusOk);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + kSectorSize), Slice(original, 5, 1));

  std::ofstream(writeErrors).put('x');
  EXPECT_EQ(Write(disk, 7, Bytes(kSectorSize, 0x77)), kStatusWriteFault);
  // A failed write must leave the server's file as it was, not partly changed.
  EXPECT_EQ(ReadFileBytes(dir.File("disk.img")), original);
  std::remove(writeErrors.c_str());

  // A server that is gone fails every request at once, not after the timeout.
  server.Kill();
  auto start = std::chrono::steady_clock::now();
  EXPECT_NE(Read(disk, 5, 1, buffer.data()), kStatusOk);
  EXPECT_NE(Write(disk, 7, Bytes(kSectorSize, 0x77)), kStatusOk);
  EXPECT_NE(disk.ReadSectors(0, 256, range.data()), kStatusOk);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(ReadFileBytes(dir.File("disk.img")), original);
}

TEST(NbdDisk, ARequestWithoutAnAnswerInTimeFails) {
  GLIM2_NEED_TOOLS("nbdkit");
  TempDir dir;
  Bytes original = PatternBytes(64 * kSectorSize, 8);
  dir.WriteFile("disk.img", original);
  NbdkitServer server(dir.File("nbd.sock"),
                      {"--filter=delay", "file", dir.File("disk.img"), "delay-read=3", "delay-write=3"});
  ASSERT_TRUE(server.ready());
  // The server takes 3 seconds and the client waits half a second, so the first request is sure to
  // run out of time.
  NbdDisk disk(UriSource(server.Uri(), 500ms));
  ASSERT_TRUE(disk.ExtensionsPresent()) << disk.error();
  Bytes buffer(kMaxBlockSectors * kSectorSize, 0x5A);
  auto start = std::chrono::steady_clock::now();
  // Only this first request reports a timeout. Those after it find the connection given up and
  // return the ordinary write and read errors.
  EXPECT_EQ(Read(disk, 0, 64, buffer.data()), kStatusTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
  // A server that let a request time out is not waited for again.
  EXPECT_EQ(Write(disk, 2, Bytes(kSectorSize, 0x22)), kStatusWriteFault);
  EXPECT_EQ(Read(disk, 1, 1, buffer.data()), kStatusReadError);
  // The first request uses 500 ms. Two more waits of that length would reach 1500, so this limit
  // holds only if the later requests fail without waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  // The late answer does not land in the caller's buffer.
  std::this_thread::sleep_for(3s);
  // More than 3 seconds have passed since the read was sent, so its delayed answer has had time to
  // come. The 5Ah bytes show that it was not written into memory the caller already has back.
  EXPECT_EQ(buffer, Bytes(kMaxBlockSectors * kSectorSize, 0x5A));
  EXPECT_EQ(ReadFileBytes(dir.File("disk.img")), original);
}

TEST(NbdDisk, ManyThreadsReadAtOnce) {
  GLIM2_NEED_TOOLS("nbdkit");
  TempDir dir;
  Bytes original = PatternBytes(8192 * kSectorSize, 9);
  dir.WriteFile("disk.img", original);
  // 20 ms per read: eight readers finish together only when their reads are
  // in flight at the same time.
  NbdkitServer server(dir.File("nbd.sock"), {"--filter=delay", "memory", "size=4M", "delay-read=20ms"});
  NbdkitServer plain(dir.File("plain.sock"), {"file", dir.File("disk.img")});
  ASSERT_TRUE(server.ready() && plain.ready());
  NbdDisk delayed(UriSource(server.Uri()));
  NbdDisk disk(UriSource(plain.Uri()));
  ASSERT_TRUE(delayed.ExtensionsPresent() && disk.ExtensionsPresent());

  std::vector<std::thread> readers;
  // An array, because a vector of bool packs its values into shared bytes, and threads that set
  // neighbouring ones would race. Here each reader has an element of its own.
  std::array<bool, 8> sound{};
  auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < 8; ++t) {
    // The number t is captured by value, since the loop changes it while the threads run. The rest
    // is shared by reference and outlives them because of the joins below.
    readers.emplace_back([&, t] {
      Bytes block(64 * kSectorSize);
      bool ok = true;
      // Each reader gets five blocks of its own: reader 7 ends with block 39, which starts at
      // sector 2496. A failure stops further reads, as ok is tested first.
      for (int round = 0; round < 5; ++round) ok = ok && delayed.ReadSectors((t * 5 + round) * 64, 64, block.data()) == 0;
      // The step of 488 sectors and a different start for each reader give ranges that overlap
      // between threads. Comparing the contents shows whether an answer went to the wrong reader.
      for (std::uint64_t sector = t; sector + 64 <= 8192; sector += 8 * 61) {
        ok = ok && disk.ReadSectors(sector, 64, block.data()) == kStatusOk && block == Slice(original, sector, 64);
      }
      sound[t] = ok;
    });
  }
  // The results and the time may be used only after all joins, when no thread writes to them any
  // more.
  for (auto& reader : readers) reader.join();
  auto took = std::chrono::steady_clock::now() - start;
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(sound[t]) << "reader " << t;
  // 40 reads of 20 ms one after the other would take 800 ms.
  EXPECT_LT(took, 600ms);
}

TEST(NbdImage, ShowsWhatTheRawImageHoldsAndKeepsWhatIsWritten) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir;
  Bytes raw = PatternBytes(2048 * kSectorSize, 12);
  dir.WriteFile("raw.img", raw);
  // Each format starts again from the untouched raw.img, so one write does not carry over into the
  // next round.
  for (const char* format : {"qcow2", "vmdk", "vhdx"}) {
    std::string image = std::string("vm.") + format;
    dir.Must(std::string("qemu-img convert -f raw -O ") + format + " raw.img " + image);
    Bytes sector = PatternBytes(kSectorSize, 77);
    {
      // The format comes from the file's own header, and the disk lives in a block of its own
      // because the qemu-img commands below need the image after its server has ended.
      NbdDisk disk(ImageSource(dir.File(image), ImageFormatOfFile(dir.File(image))));
      ASSERT_TRUE(disk.ExtensionsPresent()) << format << ": " << disk.error();
      // An image is served over a single connection, in contrast to the nbdkit file export, where
      // several are expected.
      EXPECT_EQ(disk.connections(), 1u) << format;
      DriveParameters parameters;
      ASSERT_TRUE(disk.GetDeviceInfo(parameters));
      EXPECT_EQ(parameters.sectorCount, 2048u) << format;
      Bytes all(2048 * kSectorSize);
      ASSERT_EQ(disk.ReadSectors(0, 2048, all.data()), kStatusOk) << format;
      EXPECT_EQ(all, raw) << format;
      ASSERT_EQ(Write(disk, 1000, sector), kStatusOk) << format;
    }
    // qemu-nbd has ended with the connection: the image is closed and clean.
    dir.Must(std::string("qemu-img check -f ") + format + " " + image);
    // Converting back lets qemu-img judge the result independently of the NBD path: it must find
    // the old bytes everywhere except in sector 1000.
    dir.Must(std::string("qemu-img convert -f ") + format + " -O raw " + image + " back.img");
    Bytes expected = raw;
    Put(expected, 1000, sector);
    EXPECT_EQ(ReadFileBytes(dir.File("back.img")), expected) << format;
  }
}

TEST(NbdImage, ReadOnlyServesTheImageWithoutWriting) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir;
  dir.WriteFile("raw.img", PatternBytes(256 * kSectorSize, 13));
  dir.Must("qemu-img convert -f raw -O qcow2 raw.img vm.qcow2");
  // These are the bytes of the container, not of the disk inside it, so the comparison at the end
  // also catches changes to the qcow2 metadata.
  Bytes before = ReadFileBytes(dir.File("vm.qcow2"));
  {
    NbdDisk disk(ImageSource(dir.File("vm.qcow2"), "qcow2", true));
    ASSERT_TRUE(disk.ExtensionsPresent()) << disk.error();
    EXPECT_FALSE(disk.writable());
    EXPECT_EQ(Write(disk, 1, Bytes(kSectorSize, 1)), kStatusWriteProtected);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("vm.qcow2")), before);
}

}  // namespace
}  // namespace glim2::test

namespace glim2::test {
namespace {

// The qemu-nbd processes this test process started.
std::vector<pid_t> QemuNbdChildren() {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string stat = ReadText(entry.path().string() + "/stat");
    // A stat line reads "123 (qemu-nbd) S 77 ...". The name may itself contain a bracket, so the
    // last one marks its end.
    auto close = stat.rfind(')');
    if (stat.find("(qemu-nbd)") == std::string::npos || close == std::string::npos) continue;
    // Skipping the bracket and the space leaves "S 77 ...", from which the state and then the
    // parent's number are read.
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    // Only direct children count. A child that has ended but has not been waited for still has its
    // entry in /proc, so it is listed until it is collected.
    if (parent == ::getpid()) children.push_back(std::stoi(entry.path().filename().string()));
  }
  return children;
}

TEST(NbdImage, AQemuNbdThatStopsAnsweringEndsWithTheDrive) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir;
  dir.WriteFile("raw.img", PatternBytes(256 * kSectorSize, 15));
  dir.Must("qemu-img convert -f raw -O qcow2 raw.img vm.qcow2");
  NbdSource source = ImageSource(dir.File("vm.qcow2"), "qcow2");
  source.timeout = 500ms;
  // Held by pointer so that the destructor can be run, and timed, in the middle of the test.
  auto disk = std::make_unique<NbdDisk>(source);
  ASSERT_TRUE(disk->ExtensionsPresent()) << disk->error();
  std::vector<pid_t> children = QemuNbdChildren();
  // The test stops here unless there is exactly one child, because the signal goes to the first
  // element. It also shows that earlier tests left no server running.
  ASSERT_EQ(children.size(), 1u);
  ::kill(children[0], SIGSTOP);
  Bytes buffer(kSectorSize);
  // A stopped process keeps its socket open, so no lost connection is seen and only the timeout
  // reveals the fault. The write that follows then fails with the ordinary error.
  EXPECT_EQ(Read(*disk, 3, 1, buffer.data()), kStatusTimeout);
  EXPECT_EQ(Write(*disk, 3, Bytes(kSectorSize, 3)), kStatusWriteFault);
  auto start = std::chrono::steady_clock::now();
  // A stopped process does not act on SIGTERM until it is continued, so the destructor cannot
  // count on the server leaving by itself and must still finish within the limit.
  disk.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // An empty list means that the server was both ended and collected.
  EXPECT_TRUE(QemuNbdChildren().empty());
}

}  // namespace
}  // namespace glim2::test
